/*
 * Runs a simulator as a child process under a private profile and reads its log, memory and CPU
 * time through Linux's /proc. A caller starts the simulator, takes the address from its first
 * output line, then works with its standard error, which gathers in one shared buffer. Marking the
 * log empties that buffer, so counts, line lists and waits cover just what came after the mark.
 * The /proc readers keep no state between calls and return an empty optional when the process's
 * file cannot be opened.
 */
#include "bench_process.h"

#include <cctype>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <ctime>
#include <vector>

#ifndef TALIRO_SIM_EXECUTABLE
#error "TALIRO_SIM_EXECUTABLE must name the taliro-platform-sim executable"
#endif

namespace taliro::bench {

// Only differences between two readings mean anything, since the clock's zero is arbitrary;
// changes to the wall clock do not disturb it. For example, 2 s and 500000000 ns give 2000 + 500 =
// 2500 ms.
double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

ScratchProfile::ScratchProfile()
{
    for (const char* sub :
         {"appdata", "localappdata", "xdg/data", "xdg/config", "xdg/cache", "xdg/runtime"})
        QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
    // The XDG rules want the runtime directory open to its owner alone, and Qt checks this.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("xdg/runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment ScratchProfile::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), m_dir.filePath(QStringLiteral("appdata")));
    env.insert(QStringLiteral("LOCALAPPDATA"), m_dir.filePath(QStringLiteral("localappdata")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("xdg/data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("xdg/config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("xdg/cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("xdg/runtime")));
    // The constructor creates nothing at this path, so a connection to the session bus fails
    // instead of reaching the user's desktop.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-session-bus")));
    // A platform the caller has already chosen wins; offscreen is the fallback, which needs no
    // display.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Changes the environment of the calling process itself. Call it before the Qt application object
// is built, because the platform plugin is chosen then.
void ScratchProfile::apply() const
{
    const QProcessEnvironment env = environment();
    for (const QString& key : env.keys())
        qputenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit());
}

SimulatorProcess::~SimulatorProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        // After a kill this wait collects the child before m_process is destroyed.
        m_process.waitForFinished(3000);
    }
}

bool SimulatorProcess::start(const QString& documentFile, bool verbose, QString* error,
                             int eventIntervalMs)
{
    // Port 0 leaves the choice of port to the simulator's side, which is why the address has to be
    // read back from its output below.
    QStringList arguments{QStringLiteral("--port"),
                          QStringLiteral("0"),
                          QStringLiteral("--document"),
                          documentFile,
                          QStringLiteral("--event-interval-ms"),
                          QString::number(eventIntervalMs)};
    if (verbose)
        arguments << QStringLiteral("--verbose");
    // Connected before the start, so that error output arriving during the waits below is in m_log
    // when a failure message quotes it.
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_log += m_process.readAllStandardError(); });
    m_process.start(QStringLiteral(TALIRO_SIM_EXECUTABLE), arguments);
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start %1: %2")
                     .arg(QStringLiteral(TALIRO_SIM_EXECUTABLE), m_process.errorString());
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // A wake-up may bring only part of a line, hence the loop. All turns share one 30 s budget:
    // after 12000 ms, the next wait lasts at most 18000 ms.
    while (!m_process.canReadLine()) {
        if (timer.elapsed() > 30000
            || !m_process.waitForReadyRead(30000 - static_cast<int>(timer.elapsed()))) {
            *error = QStringLiteral("the simulator gave no address: ") + QString::fromUtf8(m_log);
            return false;
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    const QByteArray prefix = "listening on ";
    if (!line.startsWith(prefix)) {
        *error = QStringLiteral("unexpected first line from the simulator: ")
            + QString::fromUtf8(line);
        return false;
    }
    m_baseUrl = QString::fromUtf8(line.mid(prefix.size()));
    return true;
}

// Matches do not overlap, as each search resumes after the previous hit: "aa" is found twice in
// "aaaa". The log is not consumed, so a repeated call counts the same entries again.
int SimulatorProcess::countLogged(const QByteArray& needle)
{
    m_log += m_process.readAllStandardError();
    int count = 0;
    for (qsizetype at = m_log.indexOf(needle); at >= 0;
         at = m_log.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

void SimulatorProcess::markLog()
{
    // Nothing before the mark is read again: it is let go, so a simulator that logs for minutes
    // does not grow this process (whose own memory the benchmark reads).
    m_process.readAllStandardError();
    m_log.clear();
}

// Blank lines are dropped, so "a\n\nb" gives two entries. The last entry may be an unfinished line
// if the simulator is still writing it.
QList<QByteArray> SimulatorProcess::loggedLines()
{
    m_log += m_process.readAllStandardError();
    QList<QByteArray> lines = m_log.split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// Text already logged since the last mark satisfies the wait at once, so mark the log before
// triggering the event to wait for. Pumping events lets other work on this thread go on meanwhile.
bool SimulatorProcess::waitForLogged(const QByteArray& needle, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (m_log.contains(needle))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_log += m_process.readAllStandardError();
    }
    // Catches text that arrived in the final turn; with a timeout of 0 this is the only check.
    return m_log.contains(needle);
}

// A pid of 0 means the calling process. Success hangs on the VmHWM line, the peak.
std::optional<ResidentMemory> residentMemory(qint64 pid)
{
    QFile file(pid == 0 ? QStringLiteral("/proc/self/status")
                        : QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    ResidentMemory memory;
    bool found = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // From "VmHWM:   12345 kB" this takes what follows the colon, trims it and keeps the first
        // word, giving 12345.
        const auto valueOf = [&line] {
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
        };
        if (line.startsWith("VmHWM:")) {
            memory.peakKb = valueOf();
            found = true;
        } else if (line.startsWith("VmRSS:")) {
            memory.currentKb = valueOf();
        }
    }
    if (!found)
        return std::nullopt;
    return memory;
}

// Writing 5 makes the kernel lower the peak resident size to the current one, so a later
// residentMemory() reports the peak since this call. If the file cannot be opened, the old peak
// silently stays.
void resetPeakMemory(qint64 pid)
{
    QFile refs(pid == 0 ? QStringLiteral("/proc/self/clear_refs")
                        : QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

std::optional<ResidentBreakdown> residentBreakdown(qint64 pid)
{
    QFile file(pid == 0 ? QStringLiteral("/proc/self/smaps")
                        : QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    ResidentBreakdown breakdown;
    // Points at the total that the current mapping's Rss is added to; each header moves it.
    long* current = &breakdown.anonymousKb;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A mapping's header: "start-end perms offset dev inode [path]"; its fields follow.
        const QByteArray range = line.left(line.indexOf(' '));
        // "7f00-7f10" passes, while a field name such as "Rss:" fails for lack of a dash.
        const bool header
            = range.contains('-') && std::all_of(range.begin(), range.end(), [](char c) {
                  return c == '-' || std::isxdigit(static_cast<unsigned char>(c));
              });
        if (header) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            // The path starts at the sixth word; joining the rest keeps a path with spaces whole.
            const QByteArray path = parts.size() > 5 ? parts.mid(5).join(' ') : QByteArray();
            const QByteArray lower = path.toLower();
            if (path.isEmpty() || path.startsWith('['))
                current = &breakdown.anonymousKb;
            else if (lower.contains(".so"))
                current = &breakdown.librariesKb;
            else if (lower.endsWith(".ttf") || lower.endsWith(".ttc") || lower.endsWith(".otf")
                     || lower.endsWith(".otc"))
                current = &breakdown.fontsKb;
            else
                current = &breakdown.otherFilesKb;
            continue;
        }
        // Rss includes pages shared with other processes, and altered private pages of a file
        // count under that file, not as anonymous.
        if (line.startsWith("Rss:"))
            *current += line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return breakdown;
}

// Needs a real pid: 0 does not stand for the calling process here.
std::optional<ProcessCpu> processCpu(qint64 pid)
{
    // The first number of a task's schedstat is its time on a CPU, in nanoseconds. A thread that
    // ends between the listing and the read is left out.
    const auto onCpuMs = [](const QString& file) -> std::optional<double> {
        QFile stat(file);
        if (!stat.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool ok = false;
        // A first number of 5000000 gives 5 ms; an empty read clears ok and yields no value.
        const double ns = stat.readAll().split(' ').value(0).toDouble(&ok);
        return ok ? std::optional<double>(ns / 1e6) : std::nullopt;
    };
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // On Linux the main thread's id equals the process id, so this is the thread reported as the
    // UI thread.
    const auto main = onCpuMs(QStringLiteral("%1/%2/schedstat").arg(tasks).arg(pid));
    if (!main)
        return std::nullopt;
    ProcessCpu cpu;
    cpu.uiThreadMs = *main;
    // The listing includes the main thread too. Time of threads that have ended is missing, so the
    // total can fall between two samples.
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        cpu.allThreadsMs
            += onCpuMs(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat")).value_or(0);
    return cpu;
}

}  // namespace taliro::bench
