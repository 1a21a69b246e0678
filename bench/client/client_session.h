#pragma once

// What the client benchmarks share about the signed-in client: the demo account, an in-memory
// session store for windows of the benchmark's own process, the event loop run until a condition
// holds, and the real `taliro` executable started with a session stored for the simulator.

#include "bench_process.h"

#include "app/app_root.h"

#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPlainTextEdit;

namespace taliro {
class ApiClient;
class AppRootView;
class ChatController;
}  // namespace taliro

namespace taliro::bench {

// The simulator's demo account.
QString benchAccount();
QString benchPassword();

// The session kept in memory: the benchmark signs in and out many times.
class MemorySessions final : public SessionPersistence
{
public:
    QCoro::Task<std::optional<StoredSession>> load() override { co_return std::nullopt; }
    QCoro::Task<void> save(QString, QString) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
};

// Runs the event loop until `done()` holds (checked after every batch of events), at most
// `timeoutMs`; false on time-out.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Lets the client finish what it queued (deferred deletes, layouts, repaints) before the next
// measurement, so one phase's tail is not charged to the next.
void settle(int ms = 150);

// Writes a generated document for the simulator to serve; false when it cannot.
bool writeDocument(const QString& path, const std::string& json);
// A workspace of about `megabytes` from the bootstrap generator, written to `path`: its size in
// MB, or nothing when it cannot be written.
std::optional<double> writeGeneratedWorkspace(const QString& path, double megabytes);

// The chat of the signed-in client; null before it is made.
ChatController* chatOf(AppRootView* view);
// The text field of the chat's composer; null before the chat page is made.
QPlainTextEdit* chatComposerOf(AppRootView* view);

// Whether the chat has no load under way: its directory, the selection's messages, the service
// groups' contexts.
bool chatQuiet(const ChatController* chat);
// Whether every page's share of the document has been fed (the page switch feeds the pages off
// screen one per turn of the event loop) and the chat, when given, is quiet.
bool clientQuiet(AppRootView* view, const ChatController* chat);
// After a new document: until the client is quiet (the chat reloads its directory and the
// selection's messages when its sections changed), held for 200 ms so that a load started after a
// feed is seen. `chat` is taken before the refresh (asking the view for the page would feed it at
// once). `idleAtMs`, when given, receives the moment that lasted from. False on time-out.
bool waitUntilClientIdle(AppRootView* view, ChatController* chat, double* idleAtMs = nullptr);

// The real client executable; with TALIRO_BENCH_CLIENT_WRAPPER set (for example
// "heaptrack -o /tmp/client"), started under that command. The memory figures then read the
// wrapper's process.
void startRealClient(QProcess& process);
QString realClientExecutable();

// The brand file in `work` (made when missing) naming the platform at `baseUrl`: a client started
// there signs in to it.
void writeBrandFile(const QString& work, const QString& baseUrl);
// A session for the platform at `baseUrl` stored in the scratch profile, for the real client to
// restore, and the brand file in `work` naming that platform; false when the sign-in fails.
bool prepareRealClient(const QString& work, const QString& baseUrl);

// The real client started in `work`; true once the simulator has logged its event stream (the last
// step of signing in with the stored session).
bool startRealClientSignedIn(QProcess& client, const ScratchProfile& profile, const QString& work,
                             SimulatorProcess& simulator);

void stopClient(QProcess& client);

// Another device of the demo user changing the workspace at the simulator: the first generated
// notification ("n-7000") marked read and unread in turn. The simulator tells every signed-in
// client through its event stream, and each refetches the document (the notifications section
// changed, the notifications page is fed).
class WorkspaceChanger
{
public:
    explicit WorkspaceChanger(const QString& baseUrl);
    ~WorkspaceChanger();
    WorkspaceChanger(const WorkspaceChanger&) = delete;
    WorkspaceChanger& operator=(const WorkspaceChanger&) = delete;
    // Signs in the first time, then flips the notification; runs the event loop until the
    // simulator has answered. False when either failed.
    bool change();

private:
    std::unique_ptr<ApiClient> m_api;
    bool m_signedIn = false;
    bool m_read = true;
};

}  // namespace taliro::bench
