// Time from process start to the sign-in window shown, measured from outside: the benchmark
// notes CLOCK_MONOTONIC just before it starts a child, and the child's first flushed paint of
// the window ends the measurement. Two children, alternating, several rounds, medians:
//  - the real `taliro` executable, unchanged: the end is the line Qt's own painting log
//    (QT_LOGGING_RULES=qt.widgets.painting=true) writes when it flushes the first full paint of
//    the window, read from the child's stderr;
//  - startup_probe, which does exactly what main.cpp does and prints the CLOCK_MONOTONIC time of
//    its first flushed paint itself (no logging cost, no pipe latency); it also reports the time
//    since its fork read from /proc/self/stat (10 ms resolution).
//  - empty_window_probe, an empty Qt window and nothing of the client: the baseline the client's
//    start-up is measured against (same end rule as startup_probe).
// All run offscreen (or on the display the environment names) in a scratch profile with no
// stored session, so the sign-in screen shows.
//
// Run: build/bench/client/startup_bench [rounds]

#include "bench_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#ifndef TALIRO_CLIENT_EXECUTABLE
#error "TALIRO_CLIENT_EXECUTABLE must name the taliro executable"
#endif
#ifndef TALIRO_EMPTY_WINDOW_PROBE
#error "TALIRO_EMPTY_WINDOW_PROBE must name the empty_window_probe executable"
#endif
#ifndef TALIRO_STARTUP_PROBE
#error "TALIRO_STARTUP_PROBE must name the startup_probe executable"
#endif

using namespace taliro::bench;

namespace {

struct Launch
{
    double toWindowMs = 0;
    double sinceForkMs = -1;  // the probe's own figure
    // The probe's milestones, from the launch: main() entered, QApplication made, theme
    // applied, window made, window shown.
    std::vector<double> milestones;
};

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

// The real client until Qt logs the flush of the window's first full paint.
std::optional<Launch> launchClient(const ScratchProfile& profile, const QString& work)
{
    QProcessEnvironment env = profile.environment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work);
    process.setReadChannel(QProcess::StandardError);  // waitForReadyRead watches this one
    process.setStandardOutputFile(QProcess::nullDevice());
    const double start = monotonicMs();
    process.start(QStringLiteral(TALIRO_CLIENT_EXECUTABLE), {});
    QByteArray pending;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (!process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
            break;
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.contains("Flushing QRegion(") && line.contains("TaliroNativeApp")) {
                const double at = monotonicMs();
                stop(process);
                return Launch{at - start, -1, {}};
            }
        }
    }
    stop(process);
    return std::nullopt;
}

// A probe child until it prints its "first-paint ..." line: the line's fields and the launch time.
std::optional<std::pair<QList<QByteArray>, double>> launchReporting(const ScratchProfile& profile, const QString& work,
                                                                     const QString& program, qsizetype fields)
{
    QProcess process;
    process.setProcessEnvironment(profile.environment());
    process.setWorkingDirectory(work);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double start = monotonicMs();
    process.start(program, {});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && !process.canReadLine()) {
        if (!process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
            break;
    }
    const QList<QByteArray> line = process.readLine().trimmed().split(' ');
    stop(process);
    if (line.size() < fields || line[0] != "first-paint")
        return std::nullopt;
    return std::pair{line, start};
}

std::optional<Launch> launchProbe(const ScratchProfile& profile, const QString& work)
{
    const auto reported = launchReporting(profile, work, QStringLiteral(TALIRO_STARTUP_PROBE), 8);
    if (!reported)
        return std::nullopt;
    const auto& [fields, start] = *reported;
    Launch launch{fields[1].toDouble() - start, fields[2].toDouble(), {}};
    for (qsizetype i = 3; i < 8; ++i)
        launch.milestones.push_back(fields[i].toDouble() - start);
    return launch;
}

// The empty window until it reports its first flushed paint.
std::optional<double> launchEmptyWindow(const ScratchProfile& profile, const QString& work)
{
    const auto reported = launchReporting(profile, work, QStringLiteral(TALIRO_EMPTY_WINDOW_PROBE), 2);
    if (!reported)
        return std::nullopt;
    return reported->first[1].toDouble() - reported->second;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    ScratchProfile profile;
    if (!profile.isValid())
        return 1;
    // Like scripts/demo: a brand file in the working folder. Nothing is contacted before sign-in.
    const QString work = profile.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    {
        QFile brand(work + QStringLiteral("/app_brand.json"));
        if (!brand.open(QIODevice::WriteOnly))
            return 1;
        brand.write("{\"tenantName\":\"星河教育科技\",\"serverUrl\":\"http://127.0.0.1:9\"}");
    }

    // One of each first, so the libraries and fonts are in the page cache for every round.
    if (!launchClient(profile, work) || !launchProbe(profile, work) || !launchEmptyWindow(profile, work)) {
        std::fprintf(stderr, "startup_bench: a child did not show its window\n");
        return 1;
    }
    std::vector<double> client, probe, probeSinceFork, empty;
    std::vector<std::vector<double>> milestones(5);
    for (int round = 0; round < rounds; ++round) {
        const auto a = launchClient(profile, work);
        const auto b = launchProbe(profile, work);
        const auto c = launchEmptyWindow(profile, work);
        if (!a || !b || !c) {
            std::fprintf(stderr, "startup_bench: a child did not show its window\n");
            return 1;
        }
        client.push_back(a->toWindowMs);
        empty.push_back(*c);
        probe.push_back(b->toWindowMs);
        probeSinceFork.push_back(b->sinceForkMs);
        for (std::size_t i = 0; i < milestones.size(); ++i)
            milestones[i].push_back(b->milestones[i]);
    }
    const double clientMin = *std::min_element(client.begin(), client.end());
    const double probeMin = *std::min_element(probe.begin(), probe.end());
    const double emptyMin = *std::min_element(empty.begin(), empty.end());
    std::printf("startup_bench: process start to the sign-in window shown (offscreen), %d rounds\n", rounds);
    std::printf("  %-58s %8s %8s\n", "", "median", "best");
    std::printf("  %-58s %6.1f ms %6.1f ms\n", "taliro (launch .. Qt logs the first flush)", median(client), clientMin);
    std::printf("  %-58s %6.1f ms %6.1f ms\n", "startup_probe (launch .. first paint flushed)", median(probe), probeMin);
    std::printf("  %-58s %6.1f ms\n", "startup_probe, its own figure from /proc/self/stat (10 ms ticks)",
                median(probeSinceFork));
    std::printf("  %-58s %6.1f ms %6.1f ms\n", "empty Qt window (launch .. first paint flushed)", median(empty), emptyMin);
    std::printf("  startup_probe / empty window = %.2f (median), %.2f (best)   (target <= 1.2)\n",
                median(probe) / median(empty), probeMin / emptyMin);
    std::printf("  startup_probe milestones from the launch (medians): main() %.1f, QApplication %.1f, theme %.1f,\n"
                "    window made %.1f, shown %.1f, first paint flushed %.1f ms\n",
                median(milestones[0]), median(milestones[1]), median(milestones[2]), median(milestones[3]),
                median(milestones[4]), median(probe));
    return 0;
}
