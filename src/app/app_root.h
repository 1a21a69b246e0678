#pragma once

// The root state of the client: it owns the platform client, the shell's selection, the brand,
// the signed-in user, the workspace document and the live event stream. It restores the stored
// session at start, signs in and out, refetches the document on request, on live events and
// every minute, and reacts to an expired session. It has no widgets: the view renders it and
// redraws on changed().

#include "core/api/api_client.h"
#include "core/brand/app_brand.h"
#include "core/json/json.h"
#include "core/modules/app_module.h"
#include "core/realtime/realtime_client.h"
#include "core/storage/secure_session_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace taliro {

class RealtimeEvent;
class WorkspaceShellController;

// What the root needs of the protected session store (the real one, or a fake in tests).
class SessionPersistence
{
public:
    virtual ~SessionPersistence() = default;
    virtual QCoro::Task<std::optional<StoredSession>> load() = 0;
    virtual QCoro::Task<void> save(QString baseUrl, QString cookie) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

struct AppRootTimings
{
    std::chrono::milliseconds resync{60000};
    std::chrono::milliseconds debounce{250};
    // The live client's pauses and resume cursor (the production ones unless set).
    RealtimeClientOptions realtime;
};

class AppRoot : public QObject
{
    Q_OBJECT
public:
    AppRoot(AppBrand brand, std::shared_ptr<SessionPersistence> sessions,
            AppRootTimings timings = {}, QObject* parent = nullptr);
    ~AppRoot() override;

    // Starts the session restore (not awaited). Separate from construction so a view can
    // connect first.
    void start();

    ApiClient* api() const { return m_api; }
    WorkspaceShellController* shellController() const { return m_shellController; }
    const AppBrand& brand() const { return m_brand; }
    const std::optional<JsonObject>& user() const { return m_user; }
    WorkspaceDocument workspace() const { return m_workspace; }
    bool busy() const { return m_busy; }
    bool restoring() const { return m_restoring; }
    const std::optional<QString>& error() const { return m_error; }
    bool signedIn() const { return m_user.has_value() && m_workspace != nullptr; }
    int chatRevision() const { return m_chatRevision; }
    const std::optional<QString>& focusedDeliveryPlanId() const { return m_focusedDeliveryPlanId; }
    bool realtimeConnected() const { return m_realtimeConnected; }
    bool syncing() const { return m_syncing; }
    // A refetch is waiting for the burst of live events to end / the periodic resync ticks.
    bool debouncePending() const { return m_debounceTimer.isActive(); }
    bool resyncScheduled() const { return m_syncTimer.isActive(); }
    // Every module with its access state, resolved anew whenever the user or the sections of
    // the document they are read from change.
    const std::vector<ResolvedAppModule>& modules() const { return m_modules; }
    // Raised whenever modules(), brand() or user() change (what pages fed from them compare).
    quint64 modulesRevision() const { return m_modulesRevision; }
    quint64 brandRevision() const { return m_brandRevision; }
    quint64 userRevision() const { return m_userRevision; }
    // Raised by every document fetched (sign-in, refresh, resync, a live event's refetch).
    quint64 refetchRevision() const { return m_refetchRevision; }

    QCoro::Task<void> login(QString account, QString password);
    // Refetches the document; never fails (a failure becomes the error text).
    QCoro::Task<void> refresh();
    // The refresh for a page that needs the fresh document itself (the chat's reload): the
    // same fetch under the busy and error state, every page fed; gives the document kept (null
    // when signed out or the session changed meanwhile) and fails with the fetch's failure.
    QCoro::Task<WorkspaceDocument> refetchWorkspace();
    void logout();
    // Puts sections a page changed (a list with its new record, the user's favourites) into the
    // document, in place of those it held (not normalised again); every other section stays.
    void replaceSections(SectionedDocument changes);
    // Replaces "favorites" of the signed-in user map; no rebuild (the chat hands a new document
    // next).
    void replaceUserFavorites(JsonArray favorites);
    // Opens a plan in the delivery view.
    void openDelivery(QString planId);
    // What the chat's payment-order cards get to open a plan: empty unless the delivery module
    // is enabled for this user.
    std::function<void(QString)> deliveryOpener();

    // The live stream's events (public so the view layer and tests can feed it).
    void handleRealtimeEvent(const RealtimeEvent& event);

    static QString expiredSessionText();
    static QString sessionNotRememberedText();

Q_SIGNALS:
    // Any state the view renders changed.
    void changed();
    // Signed in, but the session could not be stored: the next start asks to sign in again.
    // Sent once per sign-in, after the shell is shown.
    void sessionNotRemembered();

private:
    QCoro::Task<void> restoreSession();
    // Both give whether the session was remembered.
    QCoro::Task<bool> loginWithFallback(QString account, QString password);
    QCoro::Task<bool> loginOnce(QString account, QString password);
    QCoro::Task<void> synchronizeRealtimeData();
    QCoro::Task<void> clearStoredSession();
    QCoro::Task<void> sendLogout();
    void handleUnauthorized();
    void startRealtime();
    void stopRealtime();
    void onDebounceElapsed();
    void onResyncTick();
    AppBrand rememberTenantBrand(const SectionedDocument& bootstrap);
    // The brand of a refetched document: remembered again only when its tenant settings changed.
    void adoptTenantBrand(const SectionedDocument& bootstrap);
    // Signed in (by sign-in or restore): brand, user, document, then the live stream. The caller
    // rebuilds.
    void beginSession(AppBrand brand, JsonObject user, SectionedDocument bootstrap);
    // The normalised document of an answer (read against the document held now).
    void setWorkspace(SectionedDocument bootstrap);
    bool isCurrentSession(quint64 signIns) const;
    void rebuild();
    // Returns the memory of a replaced document to the system once the event loop is idle.
    void scheduleMemoryRelease();

    std::shared_ptr<SessionPersistence> m_sessions;
    AppRootTimings m_timings;
    ApiClient* m_api;
    WorkspaceShellController* m_shellController;
    AppBrand m_brand;
    std::optional<JsonObject> m_user;
    WorkspaceDocument m_workspace;
    std::vector<ResolvedAppModule> m_modules;
    // The sections and the sign-in m_modules were resolved from.
    SectionStamp m_modulesSections{AppModuleResolver::documentSections()};
    quint64 m_modulesSignIns = 0;
    quint64 m_modulesRevision = 0;
    quint64 m_brandRevision = 0;
    quint64 m_userRevision = 0;
    quint64 m_refetchRevision = 0;
    const SectionedDocument* m_drawnDocument = nullptr;  // the document the last rebuild drew
    bool m_busy = false;
    bool m_restoring = true;
    std::optional<QString> m_error;
    std::unique_ptr<RealtimeClient> m_realtime;
    QTimer m_syncTimer;
    QTimer m_debounceTimer;
    bool m_syncing = false;
    bool m_syncAgain = false;
    int m_chatRevision = 0;
    std::optional<QString> m_focusedDeliveryPlanId;
    bool m_realtimeConnected = false;
    // Raised by every sign-in and restore: tells answers of an earlier session apart.
    quint64 m_signIns = 0;
    quint64 m_expiries = 0;  // 401 answers that ended a session
    bool m_memoryReleaseScheduled = false;
};

}  // namespace taliro
