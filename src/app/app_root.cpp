#include "app/app_root.h"

#include "core/app_exception.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/lenient.h"
#include "core/realtime/realtime_client.h"
#include "core/realtime/realtime_event.h"
#include "shell/workspace_shell_controller.h"

#include <QDebug>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>

namespace taliro {

namespace {

// The workspace document: fetched here only, for every page.
const QString kBootstrapPath = QStringLiteral("/api/bootstrap");

void keepLargeBuffersOutOfTheHeap()
{
#ifdef __GLIBC__
    // A document's bytes and the other large buffers (several MB) are mapped on their own and
    // given back to the system the moment they are freed. Left to itself glibc raises this
    // threshold to the size of the first such buffer it frees, and every later document's bytes
    // then come from the heap, where they stay resident among the small blocks around them.
    static const bool once = [] { return mallopt(M_MMAP_THRESHOLD, 512 * 1024) == 1; }();
    (void)once;
#endif
}

}  // namespace

AppRoot::AppRoot(AppBrand brand, std::shared_ptr<SessionPersistence> sessions,
                 AppRootTimings timings, QObject* parent)
    : QObject(parent), m_sessions(std::move(sessions)), m_timings(timings),
      m_api(new ApiClient(ApiClient::normalizeBaseUrl(brand.serverUrl), this)),
      m_shellController(new WorkspaceShellController(this)), m_brand(std::move(brand))
{
    keepLargeBuffersOutOfTheHeap();
    m_api->setOnUnauthorized([this] { handleUnauthorized(); });
    m_syncTimer.setInterval(m_timings.resync);
    connect(&m_syncTimer, &QTimer::timeout, this, &AppRoot::onResyncTick);
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(m_timings.debounce);
    connect(&m_debounceTimer, &QTimer::timeout, this, &AppRoot::onDebounceElapsed);
}

AppRoot::~AppRoot()
{
    m_api->setOnUnauthorized(nullptr);
    stopRealtime();
}

QString AppRoot::expiredSessionText()
{
    return QStringLiteral("登录状态已失效，请重新登录。");
}

QString AppRoot::sessionNotRememberedText()
{
    return QStringLiteral("登录状态未能保存，下次启动需要重新登录。");
}

void AppRoot::start()
{
    restoreSession();
}

void AppRoot::rebuild()
{
    // The access states follow the user and a few sections of the document: resolved again
    // only when those change (a new session brings a new user).
    const WorkspaceDocument current = signedIn() ? m_workspace : nullptr;
    const std::vector<ResolvedAppModule> before = m_modules;
    if (!current) {
        m_modules.clear();
        m_modulesSections.clear();
    } else if (m_modulesSignIns != m_signIns || !m_modulesSections.matches(*current)) {
        const auto sections
            = std::make_shared<const SectionedDocument>(current->only(m_modulesSections.keys()));
        m_modules = AppModuleResolver(*m_user, sections).resolve();
        m_modulesSections.stamp(*current);
        m_modulesSignIns = m_signIns;
    }
    if (m_modules != before)
        ++m_modulesRevision;
    // Compared only to know whether a document was let go of (a reused address skips one trim).
    const bool newDocument = current.get() != m_drawnDocument;
    m_drawnDocument = current.get();
    Q_EMIT changed();
    if (newDocument)
        scheduleMemoryRelease();
}

void AppRoot::scheduleMemoryRelease()
{
#ifdef __GLIBC__
    // The pages have let go of the previous document by now; its many small blocks lie between
    // live ones, where the allocator keeps them unless told to hand free pages back. Once per
    // turn of the event loop, however many documents a burst brought.
    if (m_memoryReleaseScheduled)
        return;
    m_memoryReleaseScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_memoryReleaseScheduled = false;
        malloc_trim(0);
    });
#endif
}

AppBrand AppRoot::rememberTenantBrand(const SectionedDocument& bootstrap)
{
    AppBrand brand
        = AppBrand::fromTenantSettings(asMap(field(bootstrap, "tenantSettings")), m_api->baseUrl());
    QString error;
    if (!brand.remember(&error))
        throw TextException(QStringLiteral("品牌信息保存失败：") + error);
    return brand;
}

bool AppRoot::isCurrentSession(quint64 signIns) const
{
    // An answer to a request of an earlier session (signed out, expired, or another account
    // signed in meanwhile) must not bring that session's data back.
    return m_user.has_value() && m_signIns == signIns;
}

void AppRoot::adoptTenantBrand(const SectionedDocument& bootstrap)
{
    if (m_workspace
        && m_workspace->section("tenantSettings") == bootstrap.section("tenantSettings"))
        return;  // the same settings, the same brand (and no write of the file it is kept in)
    m_brand = rememberTenantBrand(bootstrap);
    ++m_brandRevision;
}

void AppRoot::setWorkspace(SectionedDocument bootstrap)
{
    ++m_refetchRevision;
    m_workspace = std::make_shared<const SectionedDocument>(
        normalizeWorkspaceSections(std::move(bootstrap), m_workspace.get()));
}

// ---- session restore ----

QCoro::Task<void> AppRoot::restoreSession()
{
    QPointer<AppRoot> self(this);
    std::optional<StoredSession> stored;
    try {
        stored = co_await m_sessions->load();
    } catch (...) {
        stored.reset();
    }
    if (!self)
        co_return;

    if (stored) {
        // Only an answer that says the session is no longer valid lets go of it: a 401 (the
        // client has ended the session by then) or a session answer without a user. A server
        // that cannot answer now (no connection, cut off, stalled, 5xx, not JSON) says nothing
        // about the session: it is kept for the next start and the failure is shown.
        bool refused = false;
        std::optional<QString> failure;
        const quint64 expiries = m_expiries;
        try {
            m_api->setBaseUrl(ApiClient::normalizeBaseUrl(stored->baseUrl));
            m_api->setCookie(stored->cookie);
            JsonObject session = co_await m_api->get(QStringLiteral("/api/session"));
            if (!self)
                co_return;
            const JsonObject* user = field(session, "user").if_object();
            if (!user || user->empty()) {
                refused = true;
            } else {
                SectionedDocument bootstrap = co_await m_api->getDocument(kBootstrapPath, {});
                if (!self)
                    co_return;
                AppBrand brand = rememberTenantBrand(bootstrap);
                m_error.reset();
                beginSession(std::move(brand), asMap(field(session, "user")), std::move(bootstrap));
            }
        } catch (...) {
            if (!self)
                co_return;
            if (m_expiries != expiries)
                refused = true;
            else
                failure = failureText(std::current_exception(), FailureWording::readable);
        }
        if (refused) {
            m_api->setCookie(QString());
            co_await clearStoredSession();
            if (!self)
                co_return;
        } else if (failure) {
            m_error = failure;
        }
    }
    m_restoring = false;
    rebuild();
}

// ---- sign-in ----

QCoro::Task<void> AppRoot::login(QString account, QString password)
{
    QPointer<AppRoot> self(this);
    m_busy = true;
    m_error.reset();
    rebuild();
    bool remembered = true;
    try {
        remembered = co_await loginWithFallback(account, password);
    } catch (...) {
        if (self)
            m_error = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!self)
        co_return;
    // The new session and the end of the sign-in are drawn at once: the pages are fed once.
    m_busy = false;
    rebuild();
    if (signedIn() && !remembered)
        Q_EMIT sessionNotRemembered();
}

QCoro::Task<bool> AppRoot::loginWithFallback(QString account, QString password)
{
    QPointer<AppRoot> self(this);
    const QString defaultUrl = ApiClient::normalizeBaseUrl(ApiClient::defaultServerUrl());
    try {
        const bool remembered = co_await loginOnce(account, password);
        co_return remembered;
    } catch (const ApiResponseFormatException&) {
        if (!self || m_api->baseUrl() == defaultUrl)
            throw;
    }
    // The answer was not the platform's: the default server is tried once (no co_await inside
    // the handler).
    m_api->setBaseUrl(defaultUrl);
    const bool remembered = co_await loginOnce(account, password);
    co_return remembered;
}

QCoro::Task<bool> AppRoot::loginOnce(QString account, QString password)
{
    QPointer<AppRoot> self(this);
    JsonObject credentials;
    credentials["account"] = fromQString(account.trimmed());
    credentials["password"] = fromQString(password);
    JsonObject answer = co_await m_api->post(QStringLiteral("/api/login"), credentials);
    if (!self)
        co_return false;
    SectionedDocument bootstrap = co_await m_api->getDocument(kBootstrapPath, {});
    if (!self)
        co_return false;
    // Entering the workspace never depends on remembering it: a brand or session that cannot be
    // written (a keyring that refuses, an unwritable data folder) only means signing in again
    // next time, which the shell says once.
    AppBrand brand
        = AppBrand::fromTenantSettings(asMap(field(bootstrap, "tenantSettings")), m_api->baseUrl());
    QString brandError;
    if (!brand.remember(&brandError))
        qWarning().noquote() << "tenant brand not remembered:" << brandError;
    bool remembered = true;
    try {
        co_await m_sessions->save(m_api->baseUrl(), m_api->cookie());
    } catch (...) {
        remembered = false;
        if (self)
            qWarning().noquote() << "session not remembered:"
                                 << failureText(std::current_exception(), FailureWording::readable);
    }
    if (!self)
        co_return false;
    beginSession(std::move(brand), asMap(field(answer, "user")), std::move(bootstrap));
    co_return remembered;
}

void AppRoot::beginSession(AppBrand brand, JsonObject user, SectionedDocument bootstrap)
{
    m_brand = std::move(brand);
    ++m_brandRevision;
    m_user = std::move(user);
    ++m_userRevision;
    ++m_signIns;
    m_workspace.reset();  // nothing of another session's document is taken over
    setWorkspace(std::move(bootstrap));
    startRealtime();
}

// ---- refresh ----

QCoro::Task<void> AppRoot::refresh()
{
    try {
        co_await refetchWorkspace();
    } catch (...) {
        // Kept as the error text already.
    }
}

QCoro::Task<WorkspaceDocument> AppRoot::refetchWorkspace()
{
    if (!m_user)
        co_return WorkspaceDocument();
    QPointer<AppRoot> self(this);
    const quint64 signIns = m_signIns;
    m_busy = true;
    m_error.reset();
    rebuild();
    std::exception_ptr failure;
    try {
        SectionedDocument bootstrap = co_await m_api->getDocument(kBootstrapPath, m_workspace);
        if (self && isCurrentSession(signIns)) {
            adoptTenantBrand(bootstrap);
            setWorkspace(std::move(bootstrap));
        }
    } catch (...) {
        failure = std::current_exception();
        if (self && m_signIns == signIns)
            m_error = failureText(failure, FailureWording::readable);
    }
    if (!self)
        co_return WorkspaceDocument();
    // The new document (or the failure) and the end of the refresh are drawn at once.
    m_busy = false;
    rebuild();
    if (failure)
        std::rethrow_exception(failure);
    co_return isCurrentSession(signIns) ? m_workspace : WorkspaceDocument();
}

// ---- sign-out and expiry ----

QCoro::Task<void> AppRoot::clearStoredSession()
{
    try {
        co_await m_sessions->clear();
    } catch (...) {
        // The next start finds the file again and the server refuses it; nothing to show now.
    }
}

QCoro::Task<void> AppRoot::sendLogout()
{
    try {
        JsonObject empty;
        co_await m_api->post(QStringLiteral("/api/logout"), empty);
    } catch (...) {
        // Signing out locally does not depend on the server's answer.
    }
}

void AppRoot::logout()
{
    stopRealtime();
    if (!m_api->cookie().isEmpty())
        sendLogout();  // the request is built (with the cookie) before this returns
    m_api->setCookie(QString());
    clearStoredSession();
    m_shellController->reset();
    m_user.reset();
    m_workspace.reset();
    m_error.reset();
    rebuild();
}

void AppRoot::handleUnauthorized()
{
    ++m_expiries;
    stopRealtime();
    m_api->setCookie(QString());
    clearStoredSession();
    if (m_user) {
        m_user.reset();
        m_workspace.reset();
        m_busy = false;
        m_error = expiredSessionText();
        rebuild();
    }
}

// ---- document callbacks ----

void AppRoot::replaceSections(SectionedDocument changes)
{
    if (!m_user || !m_workspace)
        return;
    m_workspace = std::make_shared<const SectionedDocument>(m_workspace->withSectionsOf(changes));
    rebuild();
}

void AppRoot::replaceUserFavorites(JsonArray favorites)
{
    if (m_user) {
        (*m_user)["favorites"] = std::move(favorites);
        ++m_userRevision;
    }
}

void AppRoot::openDelivery(QString planId)
{
    m_focusedDeliveryPlanId = std::move(planId);
    rebuild();
    m_shellController->select(QStringLiteral("subject_planning.delivery"));
}

std::function<void(QString)> AppRoot::deliveryOpener()
{
    const auto delivery
        = std::find_if(m_modules.begin(), m_modules.end(), [](const ResolvedAppModule& module) {
              return module.definition->id == QLatin1String("subject_planning.delivery");
          });
    if (delivery == m_modules.end() || delivery->state != ModuleAccessState::enabled)
        return {};
    QPointer<AppRoot> self(this);
    return [self](QString planId) {
        if (self)
            self->openDelivery(std::move(planId));
    };
}

// ---- live events ----

void AppRoot::startRealtime()
{
    stopRealtime();
    QPointer<AppRoot> self(this);
    QPointer<ApiClient> api(m_api);
    m_realtime
        = std::make_unique<RealtimeClient>([api] { return api ? api->baseUrl() : QString(); },
                                           [api] { return api ? api->cookie() : QString(); },
                                           [self](const RealtimeEvent& event) {
                                               if (self)
                                                   self->handleRealtimeEvent(event);
                                           },
                                           [self](bool connected) {
                                               if (self && self->m_realtimeConnected != connected) {
                                                   self->m_realtimeConnected = connected;
                                                   Q_EMIT self->changed();
                                               }
                                           },
                                           [](const AppException&) {
                                               // The client retries by itself; nothing to show.
                                           },
                                           m_timings.realtime);
    m_realtime->start();
    m_syncTimer.start();
}

void AppRoot::stopRealtime()
{
    m_syncTimer.stop();
    m_debounceTimer.stop();
    if (m_realtime) {
        m_realtime->stop();
        m_realtime.reset();
    }
    m_realtimeConnected = false;
}

void AppRoot::handleRealtimeEvent(const RealtimeEvent& event)
{
    if (!m_user)
        return;
    if (event.isChatMessageMutation()) {
        ++m_chatRevision;
        rebuild();
        return;
    }
    // Whatever scopes the event names, the refetch takes the whole document.
    m_debounceTimer.start();
}

void AppRoot::onDebounceElapsed()
{
    synchronizeRealtimeData();
}

void AppRoot::onResyncTick()
{
    if (m_user && !m_syncing)
        synchronizeRealtimeData();
}

QCoro::Task<void> AppRoot::synchronizeRealtimeData()
{
    if (!m_user)
        co_return;
    if (m_syncing) {
        m_syncAgain = true;
        co_return;
    }
    QPointer<AppRoot> self(this);
    const quint64 signIns = m_signIns;
    m_syncing = true;
    bool changedState = false;
    try {
        SectionedDocument bootstrap = co_await m_api->getDocument(kBootstrapPath, m_workspace);
        if (!self)
            co_return;
        if (isCurrentSession(signIns)) {
            setWorkspace(std::move(bootstrap));
            m_error.reset();
            changedState = true;
        }
    } catch (...) {
        if (self && m_signIns == signIns) {
            m_error = failureText(std::current_exception(), FailureWording::readable);
            changedState = true;
        }
    }
    if (!self)
        co_return;
    // The pages are fed once, with the resync over: nothing they show stays "syncing".
    m_syncing = false;
    if (changedState)
        rebuild();
    if (m_syncAgain) {
        m_syncAgain = false;
        synchronizeRealtimeData();
    }
}

}  // namespace taliro
