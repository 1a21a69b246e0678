/*
 * Finds, starts and probes a local Python web service, sharing one start among its callers. ensure
 * probes first; when that fails it joins the start held in currentStart, or creates one and
 * launches runStart, which spawns a detached process and polls it. Waiting coroutines park in the
 * BridgeStart record until settle wakes them through the event loop. A failed start leaves the
 * shared slot so that a later call can try again, while a successful one stays there. This state
 * has no lock, so callers must share one thread.
 */
#include "core/ai/kestrova_local_bridge.h"

#include "core/ai/gateway_answer.h"
#include "core/ai/kestrova_ai_service.h"
#include "core/net/network.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>

#include <coroutine>
#include <memory>
#include <vector>

namespace taliro {

namespace {

// The one start of the process: pending while it runs, then settled with or without an error.
struct BridgeStart
{
    bool settled = false;
    QString error;  // empty after a success
    // Suspended callers, not owned. settle empties the list before walking it, so no handle is
    // resumed twice.
    std::vector<std::coroutine_handle<>> waiters;
};

std::shared_ptr<BridgeStart>& currentStart()
{
    static std::shared_ptr<BridgeStart> start;
    return start;
}

qint64& lastPid()
{
    static qint64 pid = 0;
    return pid;
}

// Resumes (queued) once the start has settled.
class StartSettled
{
public:
    explicit StartSettled(std::shared_ptr<BridgeStart> start) : m_start(std::move(start)) { }
    bool await_ready() const noexcept { return m_start->settled; }
    // On a single thread nothing can settle between await_ready and this line, so no wake-up is
    // missed.
    void await_suspend(std::coroutine_handle<> handle) { m_start->waiters.push_back(handle); }
    void await_resume() const noexcept { }

private:
    std::shared_ptr<BridgeStart> m_start;
};

void settle(const std::shared_ptr<BridgeStart>& start, QString error)
{
    // After resetForTests the slot may hold a newer start, which an old failure must not remove.
    // Clearing comes before the wake-ups, so a caller that retries gets a fresh start.
    if (!error.isEmpty() && currentStart() == start)
        currentStart().reset();
    // Woken callers read the error, so it is in place before they are queued.
    start->error = std::move(error);
    start->settled = true;
    // Queued calls resume the waiters from the event loop instead of inside runStart, so they need
    // a live application object and a running loop.
    for (const auto handle : std::exchange(start->waiters, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

// Appends to the URL's own path: a base path of "/api" is probed at "/api/health". The answer's
// body is not looked at.
QCoro::Task<bool> isHealthy(QNetworkAccessManager* network, QUrl url,
                            std::chrono::milliseconds timeout)
{
    QUrl health = url;
    health.setPath(url.path() + QStringLiteral("/health"));
    QNetworkRequest request(health);
    net::prepareRequest(request);
    const GatewayAnswer answer = co_await readGatewayAnswer(network->get(request), timeout);
    co_return answer.isSuccess();
}

// The interpreter, looked up once on the search path.
QString pythonProgram()
{
    // An empty result is kept as well, so an interpreter installed later is found only after a
    // restart.
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("python3"));
    return program;
}

// A detached process that has ended: gone from /proc, or a zombie no one reaped yet.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may hold spaces or ")" itself, so the last ")"
    // counts: "42 (a) b) S 1" gives the state "S".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

const QString kStartFailed = QStringLiteral("NuviAI本机服务启动失败。");

QCoro::Task<void> runStart(std::shared_ptr<BridgeStart> start, QUrl url,
                           KestrovaBridgeTimings timings)
{
    // None of these checks suspends, so a failure here settles the start before ensure awaits it.
    const QString folder = KestrovaLocalBridge::bridgeFolder();
    if (folder.isEmpty()) {
        settle(start, QStringLiteral("NuviAI本机服务文件不完整，请重新安装最新版。"));
        co_return;
    }
    const QString config = KestrovaLocalBridge::configFile();
    if (config.isEmpty()) {
        settle(start, QStringLiteral("NuviAI模型配置不存在。"));
        co_return;
    }
    const QString python = pythonProgram();
    if (python.isEmpty()) {
        settle(start, kStartFailed);
        co_return;
    }

    // Arguments as a list, no shell: nothing in the URL can change what runs.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    QProcess process;
    process.setProgram(python);
    // The port is always passed explicitly: a URL without one gives 443 for https and 80
    // otherwise.
    process.setArguments({QStringLiteral("-m"), QStringLiteral("uvicorn"),
                          QStringLiteral("app:app"), QStringLiteral("--host"), url.host(),
                          QStringLiteral("--port"), QString::number(port)});
    // "app:app" is imported from the working directory, so this must be the folder that holds
    // app.py.
    process.setWorkingDirectory(folder);
    // The child inherits the client's environment; the entries below replace inherited ones of the
    // same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTROVA_CONFIG_PATH"), config);
    environment.insert(QStringLiteral("BRIDGE_AUTO_GRANT_IMPORTED_AGENTS"), QStringLiteral("true"));
    environment.insert(QStringLiteral("BRIDGE_ALLOW_REMOTE_EXCHANGE"), QStringLiteral("false"));
    environment.insert(QStringLiteral("TALIRO_TLS_VERIFY"), QStringLiteral("true"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        settle(start, kStartFailed);
        co_return;
    }
    // Recorded before the probing, so a bridge that never becomes healthy can still be found by
    // its id.
    lastPid() = pid;

    std::unique_ptr<QNetworkAccessManager> network(net::createNetworkManager(nullptr));
    // With the default timings, 30 rounds take about 10.5 s of sleep, and up to about 34.5 s when
    // each probe runs into its timeout.
    for (int attempt = 0; attempt < timings.probeAttempts; ++attempt) {
        co_await QCoro::sleepFor(timings.probeInterval);
        // An early exit ends the wait at once instead of using up the remaining attempts.
        if (processGone(pid))
            break;
        if (co_await isHealthy(network.get(), url, timings.probeTimeout)) {
            settle(start, {});
            co_return;
        }
    }
    // Exited early, or never healthy: a bridge still starting is left running, and the next
    // attempt's probe finds it.
    settle(start, kStartFailed);
}

}  // namespace

QCoro::Task<void> KestrovaLocalBridge::ensure(QUrl url, KestrovaBridgeTimings timings)
{
    {
        std::unique_ptr<QNetworkAccessManager> network(net::createNetworkManager(nullptr));
        if (co_await isHealthy(network.get(), url, timings.probeTimeout))
            co_return;
    }
    // Read after the probe, so a start made by another caller meanwhile is joined. Nothing
    // suspends between this read and filling the slot, so two callers cannot both create one.
    std::shared_ptr<BridgeStart> start = currentStart();
    if (!start) {
        start = std::make_shared<BridgeStart>();
        // The slot is filled before runStart, which may fail at once; settle then finds the start
        // there and removes it.
        currentStart() = start;
        runStart(start, url, timings);
    }
    co_await StartSettled(start);
    if (!start->error.isEmpty())
        throw KestrovaConnectionException(start->error);
}

QStringList KestrovaLocalBridge::candidateFolders()
{
    // Nearest folder first: an executable in /opt/app/bin gives /opt/app/bin, /opt/app, /opt and
    // /, where cdUp fails and ends the loop.
    QStringList folders;
    QDir dir(QCoreApplication::applicationDirPath());
    for (int level = 0; level <= 6; ++level) {
        folders.push_back(dir.absolutePath());
        if (!dir.cdUp())
            break;
    }
    return folders;
}

QString KestrovaLocalBridge::bridgeFolder()
{
    for (const QString& base : candidateFolders()) {
        const QString folder = base + QStringLiteral("/integration-lab/kestrova_bridge");
        if (QFileInfo(folder + QStringLiteral("/app.py")).isFile())
            return folder;
    }
    return {};
}

QString KestrovaLocalBridge::configFile()
{
    const QString configured = qEnvironmentVariable("KESTROVA_CONFIG_PATH");
    // Made absolute because the bridge runs in another working directory, where a relative path
    // would name a different file.
    if (!configured.isEmpty() && QFileInfo(configured).isFile())
        return QFileInfo(configured).absoluteFilePath();
    const QString fallback = QDir::homePath() + QStringLiteral("/.config/Kestrova/local.yaml");
    if (QFileInfo(fallback).isFile())
        return fallback;
    return {};
}

qint64 KestrovaLocalBridge::lastStartedProcessId()
{
    return lastPid();
}

void KestrovaLocalBridge::resetForTests()
{
    // A start still running keeps its own reference and wakes its waiters as usual; the last
    // process id stays.
    currentStart().reset();
}

}  // namespace taliro
