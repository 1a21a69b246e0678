/*
 * Keeps the state of an AI administration page and turns its inputs into service calls. load()
 * fetches a snapshot plus the extra lists its scopes allow and publishes them in one step with
 * changed(). Actions that alter data go through change(), which sends one call with ask() and, if
 * that succeeds, runs load() again, so what is shown comes from the service and not from a local
 * edit. Tests and the audited conversation use ask() alone and hand their answer over in a signal.
 * Each wait may outlive the controller, so a QPointer is checked before members are touched again.
 */
#include "core/ai/ai_management_controller.h"

#include "core/ai/ai_management_service.h"
#include "core/app_exception.h"

#include <QPointer>

#include <exception>
#include <type_traits>

namespace taliro {

using namespace ai_admin;

namespace {

// Thrown as a TextException inside the try blocks of load() and ask(), so a null service takes the
// same path as a failed call.
const QString kNoService = QStringLiteral("NuviAI服务尚未启动。");

}  // namespace

AiManagementController::AiManagementController(std::shared_ptr<AiManagementService> service,
                                               WorkspaceDocument bootstrap, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_bootstrap(std::move(bootstrap))
{
    // A null bootstrap becomes an empty document, because the lines below dereference it.
    if (!m_bootstrap)
        m_bootstrap = std::make_shared<const SectionedDocument>();
    // Employees come first: both organizationSubjects() calls read them. load() does not rebuild
    // these three lists.
    m_employees = ai_admin::employees(*m_bootstrap);
    m_departments = organizationSubjects(*m_bootstrap, QStringLiteral("department"), m_employees);
    m_positions = organizationSubjects(*m_bootstrap, QStringLiteral("position"), m_employees);
}

AiManagementController::~AiManagementController() = default;

ScopeView AiManagementController::scopeView() const
{
    // Null stands for "no snapshot yet", which lasts until the first load() that succeeds. The
    // ai_admin:: prefix is needed, since the plain name would find this member instead.
    return ai_admin::scopeView(m_snapshot ? &m_snapshot->scopes : nullptr);
}

void AiManagementController::setError(const QString& text)
{
    m_error = text;
    Q_EMIT changed();
}

// Overlapping loads are allowed; the one started last decides what is shown. A failed load sets
// the error and keeps the data of the last successful one.
QCoro::Task<void> AiManagementController::load()
{
    QPointer<AiManagementController> self(this);
    // With two loads running, the first holds 1 and the second 2. When the first ends,
    // m_generation is 2, so it leaves without touching data, error or m_loading, which the second
    // still needs.
    const int generation = ++m_generation;
    // The copy lives in the coroutine frame and keeps the service alive through all the waits
    // below, even if the controller is destroyed meanwhile.
    const std::shared_ptr<AiManagementService> service = m_service;
    m_loading = true;
    m_error.clear();
    Q_EMIT changed();

    std::exception_ptr failure;
    // Results collect in locals first. If agents arrive and providers then throw, no member has
    // changed, so the page never mixes two loads.
    AiAdminSnapshot snapshot;
    std::vector<JsonObject> agents;
    std::vector<JsonObject> providers;
    std::vector<JsonObject> recharges;
    std::vector<JsonObject> audited;
    try {
        if (!service)
            throw TextException(kNoService);
        snapshot = co_await service->loadAdmin(m_recordBlocks);
        if (!self)
            co_return;
        // Without the scope these calls are not made and the lists stay empty; storing them below
        // then clears what an earlier load with wider scopes had left.
        if (snapshot.hasScope(QLatin1String(kPlatformManage))) {
            agents = co_await service->loadPlatformAgents();
            if (!self)
                co_return;
            providers = co_await service->loadPlatformProviders();
            if (!self)
                co_return;
            recharges = co_await service->loadPlatformRechargeRequests();
            if (!self)
                co_return;
        }
        if (snapshot.hasScope(QLatin1String(kConversationAudit))) {
            audited = co_await service->loadAuditedConversations();
            if (!self)
                co_return;
        }
    } catch (...) {
        // Only stored here, because co_await is not allowed in a handler and the checks for a gone
        // controller or a newer load must come before the error is shown.
        failure = std::current_exception();
    }
    // A newer load has started meanwhile: its outcome is the one to show.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        m_error = failureText(failure);
    } else {
        // The grant index and the assignable agents are built from the local snapshot, so both
        // must come before the line that moves it away.
        m_grants = GrantIndex(snapshot);
        m_assignable = enterpriseEnabledAgents(snapshot);
        m_snapshot = std::move(snapshot);
        m_platformAgents = std::move(agents);
        m_platformProviders = std::move(providers);
        m_platformRecharges = std::move(recharges);
        m_audited = std::move(audited);
        // Counts successful loads only; a failed one leaves the number as it was.
        ++m_revision;
    }
    m_loading = false;
    Q_EMIT changed();
}

// Runs one service call and returns its answer, or nullopt when it failed or the controller is
// gone. `call` is taken by value, so its captures stay in this frame until the wait ends.
template<typename Call>
QCoro::Task<std::optional<JsonObject>> AiManagementController::ask(Call call)
{
    QPointer<AiManagementController> self(this);
    std::exception_ptr failure;
    JsonObject answer;
    try {
        if (!m_service)
            throw TextException(kNoService);
        const std::shared_ptr<AiManagementService> service = m_service;
        auto task = call(service);
        // A task without a result leaves `answer` as an empty object. Success is then an optional
        // holding {}, which callers can still tell from the nullopt of a failure.
        if constexpr (std::is_void_v<typename decltype(task)::value_type>)
            co_await std::move(task);
        else
            answer = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the failure is looked at: setError() writes a member and emits, which needs a
    // live controller.
    if (!self)
        co_return std::nullopt;
    if (failure) {
        setError(failureText(failure));
        co_return std::nullopt;
    }
    co_return answer;
}

// Sends a change and reloads after it succeeded. On failure there is no reload, which matters
// because load() clears m_error and would wipe the message ask() has just set.
template<typename Call>
QCoro::Task<bool> AiManagementController::change(Call call)
{
    QPointer<AiManagementController> self(this);
    const std::optional<JsonObject> answer = co_await ask(std::move(call));
    if (!answer)
        co_return false;
    co_await load();
    // True means the change went through and the controller still exists. It does not vouch for
    // the reload, whose failure shows only in m_error.
    co_return bool(self);
}

QCoro::Task<void> AiManagementController::topUp(QString amountText)
{
    const auto amount = parseAmount(amountText);
    // Text that parseAmount() does not accept ends the action here: no call, no error text, no
    // reload.
    if (!amount)
        co_return;
    const qint64 value = *amount;
    auto call = [value](std::shared_ptr<AiManagementService> service) {
        return service->topUpCredits(value, QStringLiteral("Taliro平台人工充值"));
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::requestRecharge(QString amountText, QString note)
{
    const auto amount = parseAmount(amountText);
    if (!amount)
        co_return;
    const qint64 value = *amount;
    // A blank note does not stop the request; it goes out as an empty string.
    const QString trimmed = note.trimmed();
    auto call = [value, trimmed](std::shared_ptr<AiManagementService> service) {
        return service->requestCreditRecharge(value, trimmed);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::viewAuditedConversation(QString conversationId)
{
    // Checked against the scopes of the last successful load, before any request is made.
    if (conversationId.isEmpty() || !scopeView().sensitiveContent)
        co_return;
    auto call = [conversationId](std::shared_ptr<AiManagementService> service) {
        return service->loadAuditedConversation(conversationId);
    };
    const std::optional<JsonObject> answer = co_await ask(std::move(call));
    if (answer)
        Q_EMIT auditedConversationLoaded(*answer);
}

QCoro::Task<void> AiManagementController::toggleEnterpriseAgent(JsonObject agent, bool enabled)
{
    const QString id = textOf(field(agent, "id")).trimmed();
    const auto multiplier = creditMultiplier(agent);
    // Without a usable multiplier nothing is sent, even when the agent is being switched off,
    // since the grant call carries the value either way.
    if (!multiplier) {
        setError(kBadMultiplier);
        co_return;
    }
    const double value = *multiplier;
    auto call = [id, enabled, value](std::shared_ptr<AiManagementService> service) {
        return service->setEnterpriseAgentGrant(id, enabled, value);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::saveEnterpriseSupplement(QString agentId, QString text)
{
    // Only an empty id stops the call. A text that is blank after trimming is still sent, as an
    // empty supplement.
    if (agentId.isEmpty())
        co_return;
    const QString trimmed = text.trimmed();
    auto call = [agentId, trimmed](std::shared_ptr<AiManagementService> service) {
        return service->setEnterpriseAgentSupplement(agentId, trimmed);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::setSubjectGrant(QString type, QString subjectId,
                                                          QString agentId, bool enabled)
{
    auto call = [type, subjectId, agentId, enabled](std::shared_ptr<AiManagementService> service) {
        return service->setSubjectAgentGrant(type, subjectId, agentId, enabled);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::setUserGrant(QString userId, QString agentId,
                                                       bool enabled)
{
    auto call = [userId, agentId, enabled](std::shared_ptr<AiManagementService> service) {
        return service->setUserAgentGrant(userId, agentId, enabled);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::saveUserPolicy(QString userId, bool enabled,
                                                         QString dailyText, QString monthlyText,
                                                         bool tools, bool computer, bool files)
{
    const qint64 daily = parseLimit(dailyText);
    const qint64 monthly = parseLimit(monthlyText);
    // [=] copies just the names used in the body, all of them locals or parameters. Using a member
    // here would capture `this` as a raw pointer.
    auto call = [=](std::shared_ptr<AiManagementService> service) {
        return service->setUserAiPolicy(userId, enabled, daily, monthly, tools, computer, files);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::reviewRecharge(QString requestId, bool approved)
{
    // The note is fixed by the decision and not typed in by the user.
    const QString note
        = approved ? QStringLiteral("Taliro平台确认") : QStringLiteral("Taliro平台驳回");
    auto call = [requestId, approved, note](std::shared_ptr<AiManagementService> service) {
        return service->reviewRechargeRequest(requestId, approved, note);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::saveProvider(QString id, QString name, QString baseUrl,
                                                       QString modelIdsText, QString apiKey,
                                                       bool enabled, JsonObject pricing)
{
    const QStringList models = splitModelIds(modelIdsText);
    // Text fields are trimmed while being captured, so the service gets " a " as "a". The model
    // ids have already been split into a list.
    auto call = [id = id.trimmed(), name = name.trimmed(), baseUrl = baseUrl.trimmed(), models,
                 apiKey = apiKey.trimmed(), enabled,
                 pricing](std::shared_ptr<AiManagementService> service) {
        return service->savePlatformProvider(id, name, baseUrl, models, apiKey, enabled, pricing);
    };
    co_await change(std::move(call));
}

// Uses ask() and not change(): there is no reload, and the toast appears only when the call
// succeeded. A failed call shows as the error instead.
QCoro::Task<void> AiManagementController::testProvider(QString providerId)
{
    auto call = [providerId](std::shared_ptr<AiManagementService> service) {
        return service->testPlatformProvider(providerId);
    };
    const std::optional<JsonObject> answer = co_await ask(std::move(call));
    if (answer)
        Q_EMIT toastRequested(providerTestToast(*answer));
}

QCoro::Task<void> AiManagementController::saveAgent(bool create, QString id, QString name,
                                                    QString description, QString category,
                                                    QString rolePrompt, QString knowledgeText,
                                                    QString toolsText, JsonObject strategy)
{
    const QStringList knowledge = splitKnowledge(knowledgeText);
    const QStringList tools = splitTools(toolsText);
    // The id is trimmed only when creating. For an existing agent it goes out exactly as given, so
    // it still matches the stored one.
    auto call
        = [create, id = create ? id.trimmed() : id, name = name.trimmed(),
           description = description.trimmed(), rolePrompt = rolePrompt.trimmed(), knowledge, tools,
           strategy, category = category.trimmed()](std::shared_ptr<AiManagementService> service) {
              // The order differs from this method's own parameters: category is fifth there and
              // last here. Several neighbours are plain strings, so a swap would still compile.
              return service->savePlatformAgent(create, id, name, description, rolePrompt,
                                                knowledge, tools, strategy, category);
          };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::publishAgent(QString agentId)
{
    auto call = [agentId](std::shared_ptr<AiManagementService> service) {
        return service->publishPlatformAgent(agentId);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::disableAgent(QString agentId)
{
    auto call = [agentId](std::shared_ptr<AiManagementService> service) {
        return service->disablePlatformAgent(agentId);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::rollbackAgent(QString agentId, JsonValue version)
{
    // Needs the ai_admin:: prefix, because the variable being declared already hides the function
    // of the same name in its own initializer.
    const qint64 number = ai_admin::number(version);
    auto call = [agentId, number](std::shared_ptr<AiManagementService> service) {
        return service->rollbackPlatformAgent(agentId, number);
    };
    co_await change(std::move(call));
}

QCoro::Task<void> AiManagementController::testAgent(QString agentId, QString prompt)
{
    const QString trimmed = prompt.trimmed();
    // A prompt made only of spaces counts as empty, so no test run is started for it.
    if (agentId.isEmpty() || trimmed.isEmpty())
        co_return;
    auto call = [agentId, trimmed](std::shared_ptr<AiManagementService> service) {
        return service->testPlatformAgent(agentId, trimmed);
    };
    const std::optional<JsonObject> answer = co_await ask(std::move(call));
    if (answer)
        Q_EMIT agentTestFinished(agentTestText(*answer));
}

}  // namespace taliro
