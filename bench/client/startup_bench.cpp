// Time from process start to the sign-in window shown, measured from outside: the benchmark
// notes CLOCK_MONOTONIC just before it starts a child, and the child's first flushed paint of its
// window ends the measurement: (a) the first paint of the window, and (b) the first paint that
// shows the sign-in card (the same paint when the card is built with the window, a later one when
// it is built after the first paint), each against the empty window of the same run. Each round
// launches, alternating:
//  - the real `taliro` executable, unchanged: the end is the line Qt's own painting log
//    (QT_LOGGING_RULES=qt.widgets.painting=true) writes when it flushes the first full paint of
//    the window, read from the child's stderr;
//  - empty_window_probe under the same rule: the baseline of that row (the log and the pipe
//    cost both alike);
//  - startup_probe, the client's own start-up (runTaliroClient, all that main.cpp does) with an
//    event filter that prints the CLOCK_MONOTONIC time once the window's first paint has been
//    flushed (no logging cost, no pipe latency) and when each start-up step ended, then the time
//    once the card's first paint has been flushed; it also reports the time since its fork read
//    from /proc/self/stat (10 ms resolution);
//  - empty_window_probe, an empty Qt window and nothing of the client, with the same filter: the
//    baseline of that row;
//  - empty_window_probe --chinese-text, the same window showing one line of Chinese text, for the
//    share of Qt's font system (fontconfig, the CJK face, shaping, glyphs) in any first paint
//    that shows Chinese; not a baseline of the target, a reading aid.
// The probes also report the CPU time their process has used by then (from the fork, all threads):
// on a machine busy with other work it is steadier than the wall times.
// All run offscreen (or on the display the environment names) in a scratch profile with no
// stored session, so the sign-in screen shows.
// With --callgrind (valgrind installed) it then runs startup_probe and empty_window_probe once
// each under callgrind and prints the instructions executed up to each end: counts that the
// machine's load does not change.
//
// Run: build/bench/client/startup_bench [rounds] [--callgrind]

#include "bench_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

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

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

// A child until Qt logs the flush of the first full paint of its window (of class `window`).
std::optional<double> launchLogged(const ScratchProfile& profile, const QString& work,
                                   const QString& program, const QByteArray& window)
{
    QProcessEnvironment env = profile.environment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work);
    process.setReadChannel(QProcess::StandardError);  // waitForReadyRead watches this one
    process.setStandardOutputFile(QProcess::nullDevice());
    const double start = monotonicMs();
    process.start(program, {});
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
            if (line.contains("Flushing QRegion(") && line.contains(window)) {
                const double at = monotonicMs();
                stop(process);
                return at - start;
            }
        }
    }
    stop(process);
    return std::nullopt;
}

struct ProbeTimes
{
    // The "first-paint" line's times (see launchProbe).
    std::vector<double> firstPaint;
    // From the "card-paint" line: the time from the launch and the CPU time.
    double cardPaint = 0;
    double cardCpu = 0;
};

// A probe child until it prints its "first-paint ..." line (and with `card`, its "card-paint"
// line): the line's times, less the launch time (all but the fields at `duration` and the last,
// the CPU time, durations already).
std::optional<ProbeTimes> launchProbe(const ScratchProfile& profile, const QString& work,
                                      const QString& program, qsizetype fields,
                                      qsizetype duration = -1, const QStringList& arguments = {},
                                      bool card = false)
{
    QProcess process;
    process.setProcessEnvironment(profile.environment());
    process.setWorkingDirectory(work);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double start = monotonicMs();
    process.start(program, arguments);
    QElapsedTimer timer;
    timer.start();
    ProbeTimes times;
    bool cardSeen = false;
    while (timer.elapsed() < 20000 && (times.firstPaint.empty() || (card && !cardSeen))) {
        if (!process.canReadLine()) {
            if (!process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        const QList<QByteArray> line = process.readLine().trimmed().split(' ');
        if (line[0] == "first-paint" && line.size() >= fields + 1) {
            for (qsizetype i = 1; i <= fields; ++i)
                times.firstPaint.push_back(line[i].toDouble()
                                           - (i - 1 == duration || i == fields ? 0.0 : start));
        } else if (line[0] == "card-paint" && line.size() >= 3) {
            times.cardPaint = line[1].toDouble() - start;
            times.cardCpu = line[2].toDouble();
            cardSeen = true;
        }
    }
    stop(process);
    if (times.firstPaint.empty() || (card && !cardSeen))
        return std::nullopt;
    return times;
}

// The instructions a probe executes up to each end it reports, under callgrind: one count per
// dump, in the order of the dumps (each counts from the one before).
std::optional<std::vector<double>> callgrindCounts(const ScratchProfile& profile,
                                                   const QString& work, const QString& valgrind,
                                                   const QString& program, int dumps)
{
    QTemporaryDir out;
    if (!out.isValid())
        return std::nullopt;
    QProcess process;
    process.setProcessEnvironment(profile.environment());
    process.setWorkingDirectory(work);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(valgrind,
                  {QStringLiteral("--tool=callgrind"),
                   QStringLiteral("--callgrind-out-file=") + out.filePath(QStringLiteral("run.%p")),
                   program});
    if (!process.waitForFinished(600000)) {
        stop(process);
        return std::nullopt;
    }
    std::vector<double> counts;
    for (int dump = 1; dump <= dumps; ++dump) {
        QDirIterator files(out.path(), {QStringLiteral("run.*.%1").arg(dump)}, QDir::Files);
        if (!files.hasNext())
            return std::nullopt;
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::optional<double> total;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.startsWith("totals:"))
                total = line.mid(7).trimmed().toDouble();
        }
        if (!total)
            return std::nullopt;
        counts.push_back(*total);
    }
    return counts;
}

// The client's probe: the first paint, its own figure since the fork, then main() and each step,
// then its CPU time.
constexpr qsizetype kClientProbeFields = 9;
// The empty window's probe: the first paint, then main(), the application made, the window
// shown, then its CPU time.
constexpr qsizetype kEmptyProbeFields = 5;

struct Column
{
    std::vector<double> values;
    double median() const
    {
        std::vector<double> copy = values;
        return taliro::bench::median(copy);
    }
    double best() const { return *std::min_element(values.begin(), values.end()); }
};

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int rounds = 15;
    bool callgrind = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--callgrind") == 0)
            callgrind = true;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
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

    const QString client = QStringLiteral(TALIRO_CLIENT_EXECUTABLE);
    const QString clientProbe = QStringLiteral(TALIRO_STARTUP_PROBE);
    const QString empty = QStringLiteral(TALIRO_EMPTY_WINDOW_PROBE);
    struct Columns
    {
        Column clientLogged, emptyLogged, textWindow, textWindowCpu, card, cardCpu;
        std::vector<Column> clientSteps = std::vector<Column>(kClientProbeFields);
        std::vector<Column> emptySteps = std::vector<Column>(kEmptyProbeFields);
    };
    const auto round = [&](Columns& columns) {
        const auto a = launchLogged(profile, work, client, "TaliroNativeApp");
        const auto b = launchLogged(profile, work, empty, "QMainWindow");
        const auto c = launchProbe(profile, work, clientProbe, kClientProbeFields, 1, {}, true);
        const auto d = launchProbe(profile, work, empty, kEmptyProbeFields);
        const auto e = launchProbe(profile, work, empty, kEmptyProbeFields, -1,
                                   {QStringLiteral("--chinese-text")});
        if (!a || !b || !c || !d || !e)
            return false;
        columns.textWindow.values.push_back(e->firstPaint.front());
        columns.textWindowCpu.values.push_back(e->firstPaint.back());
        columns.clientLogged.values.push_back(*a);
        columns.emptyLogged.values.push_back(*b);
        for (std::size_t i = 0; i < c->firstPaint.size(); ++i)
            columns.clientSteps[i].values.push_back(c->firstPaint[i]);
        columns.card.values.push_back(c->cardPaint);
        columns.cardCpu.values.push_back(c->cardCpu);
        for (std::size_t i = 0; i < d->firstPaint.size(); ++i)
            columns.emptySteps[i].values.push_back(d->firstPaint[i]);
        return true;
    };
    // One of each first, so the libraries and fonts are in the page cache for every round.
    {
        Columns warmUp;
        if (!round(warmUp)) {
            std::fprintf(stderr, "startup_bench: a child did not show its window (or its card)\n");
            return 1;
        }
    }
    Columns columns;
    for (int i = 0; i < rounds; ++i) {
        if (!round(columns)) {
            std::fprintf(stderr, "startup_bench: a child did not show its window (or its card)\n");
            return 1;
        }
    }
    const Column& clientLogged = columns.clientLogged;
    const Column& emptyLogged = columns.emptyLogged;
    const Column& textWindow = columns.textWindow;
    const Column& textWindowCpu = columns.textWindowCpu;
    const std::vector<Column>& clientSteps = columns.clientSteps;
    const std::vector<Column>& emptySteps = columns.emptySteps;
    const Column& probe = clientSteps[0];
    const Column& emptyProbe = emptySteps[0];
    const QByteArray platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        ? QByteArrayLiteral("offscreen")
        : qgetenv("QT_QPA_PLATFORM");
    std::printf("startup_bench: process start to the sign-in window shown (%s), %d rounds\n",
                platform.constData(), rounds);
    std::printf("  %-62s %8s %8s\n", "", "median", "best");
    const auto row = [](const char* name, const Column& column) {
        std::printf("  %-62s %6.1f ms %6.1f ms\n", name, column.median(), column.best());
    };
    row("taliro (launch .. Qt logs the first flush)", clientLogged);
    row("empty Qt window (launch .. Qt logs the first flush)", emptyLogged);
    row("(a) startup_probe (launch .. first paint flushed)", probe);
    row("(b) startup_probe (launch .. first paint with the card flushed)", columns.card);
    row("empty_window_probe (launch .. first paint flushed)", emptyProbe);
    row("  the same window with one line of Chinese text (reading aid)", textWindow);
    std::printf("  %-62s %6.1f ms\n",
                "startup_probe, its own figure from /proc/self/stat (10 ms ticks)",
                clientSteps[1].median());
    std::printf(
        "  taliro / empty window (Qt log)  = %.2f (median), %.2f (best)   (target <= 1.2)\n",
        clientLogged.median() / emptyLogged.median(), clientLogged.best() / emptyLogged.best());
    std::printf(
        "  (a) startup_probe / empty_window_probe = %.2f (median), %.2f (best)   (target <= 1.2)\n",
        probe.median() / emptyProbe.median(), probe.best() / emptyProbe.best());
    std::printf("  (b) with the card / empty_window_probe = %.2f (median), %.2f (best)\n",
                columns.card.median() / emptyProbe.median(),
                columns.card.best() / emptyProbe.best());
    std::printf("  CPU time to the first paint (all threads, from the fork; steadier on a loaded "
                "machine):\n");
    row("  (a) startup_probe, first paint", clientSteps[8]);
    row("  (b) startup_probe, first paint with the card", columns.cardCpu);
    row("  empty_window_probe", emptySteps[4]);
    row("  the same window with one line of Chinese text (reading aid)", textWindowCpu);
    std::printf("  (a) startup_probe / empty_window_probe, CPU time = %.2f (median), %.2f (best)\n",
                clientSteps[8].median() / emptySteps[4].median(),
                clientSteps[8].best() / emptySteps[4].best());
    std::printf("  (b) with the card / empty_window_probe, CPU time = %.2f (median), %.2f (best)\n",
                columns.cardCpu.median() / emptySteps[4].median(),
                columns.cardCpu.best() / emptySteps[4].best());
    std::printf("  startup_probe from the launch (medians): main() %.1f, QApplication %.1f, locale "
                "%.1f, theme %.1f,\n"
                "    window made %.1f, shown %.1f, first paint flushed %.1f ms\n",
                clientSteps[2].median(), clientSteps[3].median(), clientSteps[4].median(),
                clientSteps[5].median(), clientSteps[6].median(), clientSteps[7].median(),
                probe.median());
    std::printf("  empty_window_probe from the launch (medians): main() %.1f, QApplication %.1f, "
                "shown %.1f,\n"
                "    first paint flushed %.1f ms\n",
                emptySteps[1].median(), emptySteps[2].median(), emptySteps[3].median(),
                emptyProbe.median());

    if (callgrind) {
        const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
        if (valgrind.isEmpty()) {
            std::fprintf(stderr, "startup_bench: --callgrind needs valgrind\n");
            return 1;
        }
        // The client's probe dumps at the first paint and at the card's (an empty count when
        // they are the same paint); the empty window at its first paint.
        const auto clientCounts = callgrindCounts(profile, work, valgrind, clientProbe, 2);
        const auto emptyCounts = callgrindCounts(profile, work, valgrind, empty, 1);
        if (!clientCounts || !emptyCounts) {
            std::fprintf(stderr, "startup_bench: callgrind gave no counts\n");
            return 1;
        }
        const double first = (*clientCounts)[0];
        const double withCard = first + (*clientCounts)[1];
        const double baseline = (*emptyCounts)[0];
        std::printf("  instructions from the start (callgrind, one run each):\n");
        std::printf("    (a) startup_probe to the first paint            %8.1f M  = %.2f x the "
                    "empty window\n",
                    first / 1e6, first / baseline);
        std::printf("    (b) startup_probe to the first paint with the card %5.1f M  = %.2f x the "
                    "empty window\n",
                    withCard / 1e6, withCard / baseline);
        std::printf("    empty_window_probe to the first paint           %8.1f M\n",
                    baseline / 1e6);
    }
    return 0;
}
