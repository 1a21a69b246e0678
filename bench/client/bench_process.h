#pragma once

#include "bench_stats.h"

// Shared pieces of the client benchmarks: a scratch profile (data folders, no session bus) that
// the benchmark and its child processes share, the platform simulator as a child process, the
// monotonic clock every process reads alike, and the peak resident memory of a process.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace taliro::bench {

// Milliseconds on CLOCK_MONOTONIC: the same clock in every process on the machine.
double monotonicMs();

// A throw-away profile: APPDATA, LOCALAPPDATA and the XDG folders under a temporary folder, and a
// session bus address that leads nowhere, so the sealing key goes to a key file there and the
// real profile and keyring stay untouched. apply() sets it on this process (before QApplication).
class ScratchProfile
{
public:
    ScratchProfile();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    void apply() const;
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_dir;
};

// taliro-platform-sim as a child process serving `documentFile`, with timed demo changes off
// (or one every `eventIntervalMs`).
class SimulatorProcess
{
public:
    ~SimulatorProcess();
    // Starts it and reads its address; false and `error` when it does not come up.
    bool start(const QString& documentFile, bool verbose, QString* error, int eventIntervalMs = 0);
    // With `verbose`: how many logged lines after the last markLog() hold `needle`.
    int countLogged(const QByteArray& needle);
    QString baseUrl() const { return m_baseUrl; }
    // With `verbose`: waits until the simulator has logged a request whose line holds `needle`
    // (method and path), counting only lines logged after the last call of markLog().
    bool waitForLogged(const QByteArray& needle, int timeoutMs);
    // From here on: what was logged before is forgotten.
    void markLog();
    // With `verbose`: the lines logged after the last markLog().
    QList<QByteArray> loggedLines();

private:
    QProcess m_process;
    QString m_baseUrl;
    // What it logged since the last markLog().
    QByteArray m_log;
};

// VmHWM (peak resident set) and VmRSS of a process in KiB, from /proc/<pid>/status; 0 = self.
struct ResidentMemory
{
    long peakKb = 0;
    long currentKb = 0;
};
std::optional<ResidentMemory> residentMemory(qint64 pid = 0);
// The peak resident set (VmHWM) of a process counted from now on (through /proc/<pid>/clear_refs);
// 0 = self.
void resetPeakMemory(qint64 pid = 0);

// Where a process's resident memory lies (from /proc/<pid>/smaps), in KiB: anonymous memory
// (the heap, malloc's arenas, thread stacks, pixel buffers), shared libraries, font files and
// other mapped files.
struct ResidentBreakdown
{
    long anonymousKb = 0;
    long librariesKb = 0;
    long fontsKb = 0;
    long otherFilesKb = 0;
};
std::optional<ResidentBreakdown> residentBreakdown(qint64 pid = 0);

// The CPU time a process has had so far, in ms, as the scheduler counts it
// (/proc/<pid>/task/*/schedstat): its main (UI) thread's, and all of its threads' together.
struct ProcessCpu
{
    double uiThreadMs = 0;
    double allThreadsMs = 0;
};
std::optional<ProcessCpu> processCpu(qint64 pid);

}  // namespace taliro::bench
