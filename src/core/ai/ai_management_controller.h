#pragma once

// The state of the AI management dialog, without widgets: the administration snapshot, the
// platform lists and the audited directory, loaded together; every change is one call followed
// by a reload, and failures go to the banner. Loads may overlap (two quick switch changes):
// only the newest one's result or failure is applied.

#include "core/ai/ai_admin_snapshot.h"
#include "core/ai/ai_management_rules.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace taliro {

class AiManagementService;

class AiManagementController : public QObject
{
    Q_OBJECT
public:
    AiManagementController(std::shared_ptr<AiManagementService> service,
                           WorkspaceDocument bootstrap, QObject* parent = nullptr);
    ~AiManagementController() override;

    const std::optional<AiAdminSnapshot>& snapshot() const { return m_snapshot; }
    const std::vector<JsonObject>& platformAgents() const { return m_platformAgents; }
    const std::vector<JsonObject>& platformProviders() const { return m_platformProviders; }
    const std::vector<JsonObject>& platformRechargeRequests() const { return m_platformRecharges; }
    const std::vector<JsonObject>& auditedConversations() const { return m_audited; }
    const QString& error() const { return m_error; }
    bool loading() const { return m_loading; }
    // Increases with every applied snapshot.
    int revision() const { return m_revision; }
    ai_admin::ScopeView scopeView() const;
    const ai_admin::GrantIndex& grants() const { return m_grants; }
    const std::vector<JsonObject>& employees() const { return m_employees; }
    const std::vector<JsonObject>& departments() const { return m_departments; }
    const std::vector<JsonObject>& positions() const { return m_positions; }
    // Enterprise-enabled agents of the current snapshot.
    const std::vector<JsonObject>& assignableAgents() const { return m_assignable; }

    // Reloads everything; the banner clears at once.
    QCoro::Task<void> load();

    // Actions: call, then reload; a failure sets the banner only.
    QCoro::Task<void> topUp(QString amountText);
    QCoro::Task<void> requestRecharge(QString amountText, QString note);
    QCoro::Task<void> viewAuditedConversation(QString conversationId);
    QCoro::Task<void> toggleEnterpriseAgent(JsonObject agent, bool enabled);
    QCoro::Task<void> saveEnterpriseSupplement(QString agentId, QString text);
    QCoro::Task<void> setSubjectGrant(QString type, QString subjectId, QString agentId,
                                      bool enabled);
    QCoro::Task<void> setUserGrant(QString userId, QString agentId, bool enabled);
    QCoro::Task<void> saveUserPolicy(QString userId, bool enabled, QString dailyText,
                                     QString monthlyText, bool tools, bool computer, bool files);
    QCoro::Task<void> reviewRecharge(QString requestId, bool approved);
    QCoro::Task<void> saveProvider(QString id, QString name, QString baseUrl, QString modelIdsText,
                                   QString apiKey, bool enabled, JsonObject pricing);
    QCoro::Task<void> testProvider(QString providerId);
    QCoro::Task<void> saveAgent(bool create, QString id, QString name, QString description,
                                QString category, QString rolePrompt, QString knowledgeText,
                                QString toolsText, JsonObject strategy);
    QCoro::Task<void> publishAgent(QString agentId);
    QCoro::Task<void> disableAgent(QString agentId);
    QCoro::Task<void> rollbackAgent(QString agentId, JsonValue version);
    QCoro::Task<void> testAgent(QString agentId, QString prompt);

Q_SIGNALS:
    // Any field changed (snapshot, lists, banner, loading).
    void changed();
    void toastRequested(const QString& text);
    // {"conversation": ..., "messages": [...]}
    void auditedConversationLoaded(const taliro::JsonObject& result);
    void agentTestFinished(const QString& text);

private:
    // Runs one call of the service: its answer ({} for a call without one), or nothing when it
    // failed (the banner says why) or the controller is gone.
    template<typename Call>
    QCoro::Task<std::optional<JsonObject>> ask(Call call);
    // ask(), then a reload when it went through. False when it failed or the controller is gone.
    template<typename Call>
    QCoro::Task<bool> change(Call call);
    void setError(const QString& text);

    std::shared_ptr<AiManagementService> m_service;
    WorkspaceDocument m_bootstrap;
    std::optional<AiAdminSnapshot> m_snapshot;
    std::vector<JsonObject> m_platformAgents;
    std::vector<JsonObject> m_platformProviders;
    std::vector<JsonObject> m_platformRecharges;
    std::vector<JsonObject> m_audited;
    std::vector<JsonObject> m_employees;
    std::vector<JsonObject> m_departments;
    std::vector<JsonObject> m_positions;
    std::vector<JsonObject> m_assignable;
    ai_admin::GrantIndex m_grants;
    // The memory of successive snapshots (one reload writes into the blocks of the one before).
    boost::json::storage_ptr m_recordBlocks = AiAdminSnapshot::recordBlocks();
    QString m_error;
    bool m_loading = true;
    int m_generation = 0;
    int m_revision = 0;
};

}  // namespace taliro
