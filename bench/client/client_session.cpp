/*
 * Signs in to a simulator, starts or drives a client against it and waits for that client to come
 * to rest. Requests are coroutines wrapped by noteOutcome(), which records their end in a shared
 * Outcome while waitFor() keeps the event loop turning. Every wait for a condition goes through
 * runUntil(), so these functions belong on the thread that runs the event loop. For the separate
 * client process the order is prepareRealClient(), startRealClientSignedIn(), then stopClient(),
 * since the client restores the session stored by the first.
 */
#include "client_session.h"

#include "bootstrap_generator.h"

#include "app/app_root_view.h"
#include "app/module_page_switch.h"
#include "core/api/api_client.h"
#include "core/chat/chat_controller.h"
#include "core/json/json.h"
#include "core/storage/secure_session_store.h"
#include "features/chat/chat_workspace_page.h"
#include "platform/sodium_data_protector.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <memory>

#ifndef TALIRO_CLIENT_EXECUTABLE
#error "TALIRO_CLIENT_EXECUTABLE must name the taliro executable"
#endif

namespace taliro::bench {

namespace {

// The benchmark's name on its messages.
QByteArray programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
}

// How a request of the benchmark's own ended. Shared with the coroutine that makes it: the
// caller's wait may give up before the answer comes, and the answer then lands here, not in a
// frame that is gone.
struct Outcome
{
    bool done = false;
    bool ok = false;
    QString error;  // the failure's message
};

// Runs `task` to its end and notes in `outcome` how it ended.
QCoro::Task<void> noteOutcome(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome)
{
    // An AppException is turned into a message here, so a refused request ends the wait as
    // promptly as a successful one instead of running into the time-out.
    try {
        co_await std::move(task);
        outcome->ok = true;
    } catch (const AppException& failure) {
        outcome->error = failure.message();
    }
    outcome->done = true;
}

// Runs the event loop until `outcome` is done, at most `timeoutMs`; whether it ended well.
bool waitFor(const std::shared_ptr<Outcome>& outcome, int timeoutMs)
{
    // A time-out and a failure both give false; after a time-out the outcome's error is still
    // empty, because the request has not ended yet.
    return runUntil([&outcome] { return outcome->done; }, timeoutMs) && outcome->ok;
}

// The demo account signed in through `api`.
QCoro::Task<void> logIn(ApiClient* api)
{
    JsonObject credentials;
    credentials["account"] = fromQString(benchAccount());
    credentials["password"] = fromQString(benchPassword());
    co_await api->post(QStringLiteral("/api/login"), credentials);
}

// Signs in to the platform at `baseUrl` and seals the session in the scratch profile.
QCoro::Task<void> storeSession(QString baseUrl)
{
    // The client object lives in the coroutine's frame, so it stays valid across both waits. The
    // cookie can be read only after the login has completed.
    ApiClient api(baseUrl);
    co_await logIn(&api);
    co_await SecureSessionStore::save(baseUrl, api.cookie(), platformDataProtector());
}

QCoro::Task<void> markNotification(ApiClient* api, bool read)
{
    JsonObject body;
    body["read"] = read;
    co_await api->put(QStringLiteral("/api/notifications/n-7000"), body);
}

}  // namespace

QString benchAccount()
{
    return QStringLiteral("admin");
}

QString benchPassword()
{
    return QStringLiteral("taliro-demo-2026");
}

// The condition is tested before the clock, so one that already holds returns true without
// handling an event, even with a time-out of 0. A single long event handler can overrun the limit,
// since the clock is read only between batches.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(50);  // wakes the wait so the time-out is seen
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Does not block when the queue is empty: it keeps polling until the full time has passed, each
// pass handling events for about 10 ms at most.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// An existing file is replaced. A write that takes fewer bytes than the document has counts as a
// failure.
bool writeDocument(const QString& path, const std::string& json)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(json.data(), static_cast<qint64>(json.size()))
        == static_cast<qint64>(json.size());
}

// The size returned is that of the text really generated, not the one asked for. For 2.5 the
// generator is asked for 2621440 bytes, and the length it delivers is divided by 1048576 again.
std::optional<double> writeGeneratedWorkspace(const QString& path, double megabytes)
{
    const std::string json
        = generateWorkspaceJson(static_cast<std::size_t>(megabytes * 1024 * 1024));
    if (!writeDocument(path, json))
        return std::nullopt;
    return static_cast<double>(json.size()) / 1048576.0;
}

ChatController* chatOf(AppRootView* view)
{
    QWidget* shown = view->pages()->page(QStringLiteral("messages"));
    // The page may be the chat itself or a widget that holds it, so the children are searched when
    // the cast fails.
    auto* page = qobject_cast<chat::ChatWorkspacePage*>(shown);
    if (!page && shown)
        page = shown->findChild<chat::ChatWorkspacePage*>();
    return page ? page->controller() : nullptr;
}

QPlainTextEdit* chatComposerOf(AppRootView* view)
{
    QWidget* page = view->pages()->page(QStringLiteral("messages"));
    return page ? page->findChild<QPlainTextEdit*>(QStringLiteral("chat-composer-field")) : nullptr;
}

bool chatQuiet(const ChatController* chat)
{
    return !chat->isDirectoryLoading() && !chat->isLoadingMessages()
        && !chat->isLoadingGroupContexts();
}

bool clientQuiet(AppRootView* view, const ChatController* chat)
{
    // Without a chat, only the pending feeds decide.
    return !view->pages()->feedsPending() && (!chat || chatQuiet(chat));
}

// Any activity restarts the quiet period. If the client is quiet at 1000 ms, loads at 1150 and is
// quiet again from 1300, the wait ends at about 1500 and reports 1300. The regular wake-up in
// runUntil() lets the 200 ms be noticed even when no other event arrives. After a time-out the
// reported moment is -1 if the client was busy at the last check.
bool waitUntilClientIdle(AppRootView* view, ChatController* chat, double* idleAtMs)
{
    double idleSince = -1;
    const bool idle = runUntil(
        [&] {
            if (!clientQuiet(view, chat)) {
                idleSince = -1;
                return false;
            }
            const double now = monotonicMs();
            if (idleSince < 0)
                idleSince = now;
            return now - idleSince >= 200;
        },
        30000);
    if (idleAtMs)
        *idleAtMs = idleSince;
    return idle;
}

QString realClientExecutable()
{
    return QStringLiteral(TALIRO_CLIENT_EXECUTABLE);
}

void startRealClient(QProcess& process)
{
    // With the variable unset the list starts empty, so the client itself becomes the program.
    // With "heaptrack -o /tmp/client" the program is heaptrack, and its arguments are "-o",
    // "/tmp/client" and the client's path.
    QStringList command
        = QProcess::splitCommand(qEnvironmentVariable("TALIRO_BENCH_CLIENT_WRAPPER"));
    command << realClientExecutable();
    const QString program = command.takeFirst();
    process.start(program, command);
}

void writeBrandFile(const QString& work, const QString& baseUrl)
{
    QDir().mkpath(work);
    QFile brand(work + QStringLiteral("/app_brand.json"));
    brand.open(QIODevice::WriteOnly);
    // The text is written as UTF-8 because the tenant name is not ASCII.
    brand.write(QStringLiteral("{\"tenantName\":\"星河教育科技\",\"serverUrl\":\"%1\"}")
                    .arg(baseUrl)
                    .toUtf8());
}

// The brand file is written only after the session has been stored, so a failed sign-in leaves the
// working directory as it was.
bool prepareRealClient(const QString& work, const QString& baseUrl)
{
    const auto outcome = std::make_shared<Outcome>();
    noteOutcome(storeSession(baseUrl), outcome);
    if (!waitFor(outcome, 60000)) {
        std::fprintf(stderr, "%s: cannot store a session for the client: %s\n",
                     programName().constData(), qPrintable(outcome->error));
        return false;
    }
    writeBrandFile(work, baseUrl);
    return true;
}

bool startRealClientSignedIn(QProcess& client, const ScratchProfile& profile, const QString& work,
                             SimulatorProcess& simulator)
{
    // Environment, directory and channel mode take effect when a process starts, so they are set
    // before that. The client's error output goes to the benchmark's own, while its standard
    // output stays with the QProcess.
    client.setProcessEnvironment(profile.environment());
    client.setWorkingDirectory(work);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Marked before the start, so that the client's requests cannot reach the log ahead of the
    // mark.
    simulator.markLog();
    startRealClient(client);
    if (!client.waitForStarted(10000)) {
        std::fprintf(stderr, "%s: cannot start %s\n", programName().constData(),
                     TALIRO_CLIENT_EXECUTABLE);
        return false;
    }
    return simulator.waitForLogged("/api/events", 60000);
}

// Asks the process to end and gives it five seconds to do so before killing it.
void stopClient(QProcess& client)
{
    client.terminate();
    if (!client.waitForFinished(5000))
        client.kill();
}

}  // namespace taliro::bench

namespace taliro::bench {

// Makes no request yet; signing in is left to the first change().
WorkspaceChanger::WorkspaceChanger(const QString& baseUrl)
    : m_api(std::make_unique<ApiClient>(baseUrl))
{ }

// Defined here because the header only declares ApiClient, and the unique_ptr needs the complete
// type to delete it.
WorkspaceChanger::~WorkspaceChanger() = default;

bool WorkspaceChanger::change()
{
    // The login is kept in m_api for later calls. A failed sign-in leaves the flag unset, so the
    // next call tries again.
    if (!m_signedIn) {
        const auto signedIn = std::make_shared<Outcome>();
        noteOutcome(logIn(m_api.get()), signedIn);
        if (!waitFor(signedIn, 30000)) {
            std::fprintf(stderr, "%s: the changing device could not sign in\n",
                         programName().constData());
            return false;
        }
        m_signedIn = true;
    }
    // The flag starts as true, so the first call sends false, the second true, and so on:
    // consecutive calls send different values.
    m_read = !m_read;
    const auto marked = std::make_shared<Outcome>();
    noteOutcome(markNotification(m_api.get(), m_read), marked);
    return waitFor(marked, 60000);
}

}  // namespace taliro::bench
