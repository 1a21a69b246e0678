/*
 * Records voice by running a separate helper program and steering it through files: start() gives
 * it the path of the WAV to write and of a stop file, and stop() writes "save" or "cancel" into
 * that stop file and waits for the helper to end. A set m_process means a recording exists, and
 * reset() brings the recorder back to idle. The methods are coroutines, so after each wait they
 * check through a QPointer that the recorder still lives before they touch a member. cancel() is
 * stop(false) with a kill as fallback.
 */
#include "platform/helper_voice_recorder.h"

#include "core/app_exception.h"
#include "core/net/reply_awaiter.h"
#include "core/storage/app_folders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>

namespace taliro {

namespace {

constexpr std::chrono::milliseconds kKillWait{2000};

// Resumes (through a queued call, never inside QProcess's own signal) once the process has
// ended, has gone, or `limit` has passed.
class ProcessEnded final : public net::QueuedWakeup
{
public:
    ProcessEnded(QPointer<QProcess> process, std::chrono::milliseconds limit)
        : m_process(std::move(process)), m_limit(limit)
    {
        // A process that is gone or has ended already leaves nothing to wait for.
        m_ready = !m_process || m_process->state() == QProcess::NotRunning;
    }

private:
    void connectSignals(const std::shared_ptr<State>& state) override
    {
        QProcess* process = m_process.data();
        if (!process) {
            wake(state);
            return;
        }
        state->connections.push_back(QObject::connect(
            process, &QProcess::finished, [state](int, QProcess::ExitStatus) { wake(state); }));
        // A wake-up does not prove the process has ended: an error or the time limit gives one
        // too. Callers therefore ask running() afterwards.
        state->connections.push_back(QObject::connect(
            process, &QProcess::errorOccurred, [state](QProcess::ProcessError) { wake(state); }));
        state->connections.push_back(
            QObject::connect(process, &QObject::destroyed, [state] { wake(state); }));
        // The process is the timer's context, so the timer dies with it; the destroyed connection
        // above covers that case.
        QTimer::singleShot(m_limit, process, [state] { wake(state); });
    }

    QPointer<QProcess> m_process;
    std::chrono::milliseconds m_limit;
};

bool running(const QPointer<QProcess>& process)
{
    return process && process->state() != QProcess::NotRunning;
}

// Waits two seconds at most and returns either way. The pointer is taken by value, so the
// coroutine keeps its own copy while suspended.
QCoro::Task<void> killAndWait(QPointer<QProcess> process)
{
    if (!running(process))
        co_return;
    process->kill();
    ProcessEnded ended(process, kKillWait);
    co_await ended;
}

}  // namespace

HelperVoiceRecorder::HelperVoiceRecorder(HelperVoiceRecorderOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{ }

HelperVoiceRecorder::~HelperVoiceRecorder()
{
    if (!m_process)
        return;
    // Disconnected first, so no output handler runs on a recorder being destroyed while
    // waitForFinished() blocks, for up to two seconds. Both files belong to an unfinished
    // recording; a saved WAV is no longer known here, because reset() cleared its path.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(int(kKillWait.count()));
    }
    QFile::remove(m_wavPath);
    QFile::remove(m_stopPath);
}

QString HelperVoiceRecorder::defaultProgram()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("taliro-voice-recorder"));
}

QString HelperVoiceRecorder::defaultCacheFolder()
{
    const QString data = storage::userDataFolder();
    if (data.isEmpty())
        return {};
    const QString folder = QDir(data).filePath(QStringLiteral("voice_cache"));
    // An empty result means there is no usable folder; start() turns it into an exception.
    return storage::ensurePrivateFolder(folder) ? folder : QString();
}

qint64 HelperVoiceRecorder::processId() const
{
    return m_process ? m_process->processId() : 0;
}

qint64 HelperVoiceRecorder::now() const
{
    // The clock counts microseconds: stop() divides by 1'000'000 to get seconds.
    return m_options.clock ? m_options.clock() : systemNow();
}

QCoro::Task<void> HelperVoiceRecorder::start()
{
    // A second start() during a recording returns quietly and leaves that recording running.
    if (m_process)
        co_return;
    QPointer<HelperVoiceRecorder> self(this);
    QString folder = m_options.cacheFolder;
    if (folder.isEmpty())
        folder = defaultCacheFolder();
    else if (!storage::ensurePrivateFolder(folder))
        folder.clear();
    if (folder.isEmpty())
        throw TextException(QStringLiteral("无法创建录音文件夹"));

    const QString stamp = QStringLiteral("voice_") + QString::number(now());
    const QString wavPath = QDir(folder).filePath(stamp + QStringLiteral(".wav"));
    const QString stopPath = QDir(folder).filePath(stamp + QStringLiteral(".stop"));
    // Leftovers of the same name go first, so the stop file appears only once stop() writes it.
    QFile::remove(wavPath);
    QFile::remove(stopPath);

    // The paths travel as arguments, never through a shell.
    auto* process = new QProcess(this);
    process->setProgram(m_options.program.isEmpty() ? defaultProgram() : m_options.program);
    process->setArguments({wavPath, stopPath});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALIRO_VOICE_PARENT_PID"),
                       QString::number(QCoreApplication::applicationPid()));
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // The helper's error stream is gathered as it arrives; it becomes the exception text if the
    // recording fails.
    connect(process, &QProcess::readyReadStandardError, this,
            [this, process] { m_errorOutput += process->readAllStandardError(); });
    process->start();
    // m_process is still unset here, so a failed launch leaves the recorder idle and ready for
    // another start().
    if (!process->waitForStarted()) {
        const QString reason = process->errorString();
        delete process;
        throw TextException(QStringLiteral("无法启动录音：") + reason);
    }
    m_process = process;
    m_startedAt = now();
    m_wavPath = wavPath;
    m_stopPath = stopPath;

    const QPointer<QProcess> watched = process;
    // A helper still running after the probe time counts as started. One that ended within it has
    // failed, and its error output says why.
    ProcessEnded probe(watched, m_options.startProbe);
    co_await probe;
    if (!self)
        co_return;
    // Cancelled (or stopped) while the microphone started: nothing more to do here.
    if (!watched || m_process != watched || m_stopping)
        co_return;
    if (running(watched))
        co_return;
    m_errorOutput += watched->readAllStandardError();
    // Taken before reset(), which clears the collected output.
    const QString error = takeErrorText();
    reset();
    QFile::remove(wavPath);
    QFile::remove(stopPath);
    throw TextException(error.isEmpty() ? voicetext::kStartFailed : error);
}

QCoro::Task<std::optional<VoiceRecordingResult>> HelperVoiceRecorder::stop(bool save)
{
    // Returns nothing when there is no recording or another stop() is already waiting, so a
    // recording is finished once.
    if (!m_process || m_wavPath.isEmpty() || m_stopPath.isEmpty() || m_stopping)
        co_return std::nullopt;
    QPointer<HelperVoiceRecorder> self(this);
    // Copies, because the members can be cleared while this coroutine is suspended.
    const QPointer<QProcess> process = m_process;
    const QString wavPath = m_wavPath;
    const QString stopPath = m_stopPath;
    m_stopping = true;

    // Written whole through a rename, so the helper never reads a half-written word.
    int exitCode = -1;
    const QByteArray word = save ? QByteArrayLiteral("save") : QByteArrayLiteral("cancel");
    if (storage::writeFileAtomically(stopPath, word)) {
        ProcessEnded ended(process, m_options.stopTimeout);
        co_await ended;
        if (!self)
            co_return std::nullopt;
        // A crashed, killed or vanished helper leaves exitCode at -1, which counts as a failed
        // save below.
        if (process && !running(process) && process->exitStatus() == QProcess::NormalExit)
            exitCode = process->exitCode();
    }
    // Not ended in time, or never told to stop: the helper is killed.
    if (running(process)) {
        co_await killAndWait(process);
        if (!self)
            co_return std::nullopt;
    }

    int seconds = 1;
    // Whole seconds, rounded down and kept within 1 and kMaxSeconds: 3,700,000 microseconds give
    // 3, and 400,000 give 0, raised to 1.
    if (m_startedAt)
        seconds = int(std::clamp<qint64>((now() - *m_startedAt) / 1'000'000, 1, kMaxSeconds));
    if (process)
        m_errorOutput += process->readAllStandardError();
    const QString error = takeErrorText();
    // From here the recorder is idle again, whatever the outcome; the rest works on the local
    // copies.
    reset();
    QFile::remove(stopPath);

    if (!save) {
        QFile::remove(wavPath);
        co_return std::nullopt;
    }
    if (exitCode != 0)
        throw TextException(error.isEmpty() ? voicetext::kSaveFailed : error);
    const QFileInfo wav(wavPath);
    // A missing file or one below the minimum size holds no usable sound, even if the helper
    // reported success.
    if (!wav.isFile() || wav.size() < kMinimumWavBytes) {
        QFile::remove(wavPath);
        throw TextException(voicetext::kNoSound);
    }
    // The file stays on disk and the recorder forgets it: from now on it is the caller's to use
    // and remove.
    co_return VoiceRecordingResult{wavPath, seconds};
}

QCoro::Task<void> HelperVoiceRecorder::cancel()
{
    if (!m_process)
        co_return;
    QPointer<HelperVoiceRecorder> self(this);
    const QPointer<QProcess> process = m_process;
    const QString wavPath = m_wavPath;
    bool failed = false;
    try {
        co_await stop(false);
    } catch (...) {
        // Only noted here, because co_await is not allowed inside a catch block; the kill follows
        // below.
        failed = true;
    }
    if (!self || !failed)
        co_return;
    co_await killAndWait(process);
    if (!self)
        co_return;
    // A new recording may have begun during the wait; only the one being cancelled is reset.
    if (m_process == process)
        reset();
    QFile::remove(wavPath);
}

QString HelperVoiceRecorder::takeErrorText()
{
    const QString text = QString::fromUtf8(m_errorOutput).trimmed();
    m_errorOutput.clear();
    return text;
}

void HelperVoiceRecorder::reset()
{
    if (m_process) {
        // Disconnected before deleteLater(), so late error output of the old helper cannot end up
        // in the next recording's text.
        m_process->disconnect(this);
        m_process->deleteLater();
    }
    m_process = nullptr;
    m_startedAt.reset();
    m_wavPath.clear();
    m_stopPath.clear();
    m_errorOutput.clear();
    m_stopping = false;
}

}  // namespace taliro
