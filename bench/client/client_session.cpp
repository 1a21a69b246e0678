#include "client_session.h"

#include "bootstrap_generator.h"

#include "app/app_root_view.h"
#include "app/module_page_switch.h"
#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/storage/secure_session_store.h"
#include "features/chat/chat_workspace_page.h"
#include "platform/sodium_data_protector.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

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

QCoro::Task<void> signInForCookie(QString baseUrl, QString* cookie, QString* error, bool* done)
{
    try {
        ApiClient api(baseUrl);
        JsonObject credentials;
        credentials["account"] = fromQString(benchAccount());
        credentials["password"] = fromQString(benchPassword());
        co_await api.post(QStringLiteral("/api/login"), credentials);
        *cookie = api.cookie();
        co_await SecureSessionStore::save(baseUrl, api.cookie(), platformDataProtector());
    } catch (const AppException& failure) {
        *error = failure.message();
    }
    *done = true;
}

QCoro::Task<void> signIn(ApiClient* api, bool* ok, bool* done)
{
    try {
        JsonObject credentials;
        credentials["account"] = fromQString(benchAccount());
        credentials["password"] = fromQString(benchPassword());
        co_await api->post(QStringLiteral("/api/login"), credentials);
        *ok = true;
    } catch (const AppException&) {
        *ok = false;
    }
    *done = true;
}

QCoro::Task<void> markNotification(ApiClient* api, bool read, bool* ok, bool* done)
{
    try {
        JsonObject body;
        body["read"] = read;
        co_await api->put(QStringLiteral("/api/notifications/n-7000"), body);
        *ok = true;
    } catch (const AppException&) {
        *ok = false;
    }
    *done = true;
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

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool writeDocument(const QString& path, const std::string& json)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(json.data(), static_cast<qint64>(json.size()))
        == static_cast<qint64>(json.size());
}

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
    auto* page = qobject_cast<chat::ChatWorkspacePage*>(shown);
    if (!page && shown)
        page = shown->findChild<chat::ChatWorkspacePage*>();
    return page ? page->controller() : nullptr;
}

QString realClientExecutable()
{
    return QStringLiteral(TALIRO_CLIENT_EXECUTABLE);
}

void startRealClient(QProcess& process)
{
    QStringList command
        = QProcess::splitCommand(qEnvironmentVariable("TALIRO_BENCH_CLIENT_WRAPPER"));
    command << realClientExecutable();
    const QString program = command.takeFirst();
    process.start(program, command);
}

bool prepareRealClient(const QString& work, const QString& baseUrl)
{
    QString cookie, error;
    bool done = false;
    signInForCookie(baseUrl, &cookie, &error, &done);
    if (!runUntil([&] { return done; }) || !error.isEmpty()) {
        std::fprintf(stderr, "%s: cannot store a session for the client: %s\n",
                     programName().constData(), qPrintable(error));
        return false;
    }
    QDir().mkpath(work);
    QFile brand(work + QStringLiteral("/app_brand.json"));
    brand.open(QIODevice::WriteOnly);
    brand.write(QStringLiteral("{\"tenantName\":\"星河教育科技\",\"serverUrl\":\"%1\"}")
                    .arg(baseUrl)
                    .toUtf8());
    return true;
}

bool startRealClientSignedIn(QProcess& client, const ScratchProfile& profile, const QString& work,
                             SimulatorProcess& simulator)
{
    client.setProcessEnvironment(profile.environment());
    client.setWorkingDirectory(work);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.markLog();
    startRealClient(client);
    if (!client.waitForStarted(10000)) {
        std::fprintf(stderr, "%s: cannot start %s\n", programName().constData(),
                     TALIRO_CLIENT_EXECUTABLE);
        return false;
    }
    return simulator.waitForLogged("/api/events", 60000);
}

void stopClient(QProcess& client)
{
    client.terminate();
    if (!client.waitForFinished(5000))
        client.kill();
}

}  // namespace taliro::bench

namespace taliro::bench {

WorkspaceChanger::WorkspaceChanger(const QString& baseUrl)
    : m_api(std::make_unique<ApiClient>(baseUrl))
{ }

WorkspaceChanger::~WorkspaceChanger() = default;

bool WorkspaceChanger::change()
{
    bool ok = false;
    bool done = false;
    if (!m_signedIn) {
        signIn(m_api.get(), &ok, &done);
        if (!runUntil([&] { return done; }, 30000) || !ok) {
            std::fprintf(stderr, "%s: the changing device could not sign in\n",
                         programName().constData());
            return false;
        }
        m_signedIn = true;
    }
    m_read = !m_read;
    ok = done = false;
    markNotification(m_api.get(), m_read, &ok, &done);
    return runUntil([&] { return done; }, 60000) && ok;
}

}  // namespace taliro::bench
