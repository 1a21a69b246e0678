#pragma once

// The administration side of the agent platform: the enterprise's wallet, grants and policies
// ("/v1/admin/"), and for platform operators the recharge review, model providers and platform
// agents ("/v1/platform/"). The AI management dialog talks to it. Every operation fails with an
// AppException whose message is the text to show.

#include "core/ai/ai_admin_snapshot.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

namespace taliro {

class AiManagementService
{
public:
    virtual ~AiManagementService() = default;

    // Loads.
    // `recordBlocks` (AiAdminSnapshot::recordBlocks) lets successive loads share their memory.
    virtual QCoro::Task<AiAdminSnapshot> loadAdmin(boost::json::storage_ptr recordBlocks = {}) = 0;
    virtual QCoro::Task<std::vector<JsonObject>> loadAuditedConversations() = 0;
    // {"conversation": the conversation without "messages", "messages": its messages}.
    virtual QCoro::Task<JsonObject> loadAuditedConversation(QString conversationId) = 0;
    virtual QCoro::Task<std::vector<JsonObject>> loadPlatformAgents() = 0;
    virtual QCoro::Task<std::vector<JsonObject>> loadPlatformProviders() = 0;
    virtual QCoro::Task<std::vector<JsonObject>> loadPlatformRechargeRequests() = 0;
    // Enterprise writes.
    virtual QCoro::Task<void> setUserAgentGrant(QString userId, QString agentId, bool enabled) = 0;
    virtual QCoro::Task<void> setUserAiPolicy(QString userId, bool enabled, qint64 dailyLimit,
                                              qint64 monthlyLimit, bool toolsEnabled,
                                              bool computerEnabled, bool filesEnabled)
        = 0;
    virtual QCoro::Task<void> setSubjectAgentGrant(QString subjectType, QString subjectId,
                                                   QString agentId, bool enabled)
        = 0;
    virtual QCoro::Task<void> setEnterpriseAgentSupplement(QString agentId,
                                                           QString supplementPrompt)
        = 0;
    virtual QCoro::Task<void> setEnterpriseAgentGrant(QString agentId, bool enabled,
                                                      double creditMultiplier)
        = 0;
    virtual QCoro::Task<JsonObject> requestCreditRecharge(qint64 amount, QString note) = 0;
    virtual QCoro::Task<JsonObject> topUpCredits(qint64 amount, QString note) = 0;
    // Platform writes. Creating sends the typed id (even ""); editing puts it only in the path.
    virtual QCoro::Task<JsonObject> savePlatformAgent(bool create, QString id, QString name,
                                                      QString description, QString rolePrompt,
                                                      QStringList knowledge, QStringList tools,
                                                      JsonObject modelStrategy, QString category)
        = 0;
    virtual QCoro::Task<void> rollbackPlatformAgent(QString agentId, qint64 version) = 0;
    virtual QCoro::Task<void> disablePlatformAgent(QString agentId) = 0;
    virtual QCoro::Task<void> publishPlatformAgent(QString agentId) = 0;
    virtual QCoro::Task<JsonObject> testPlatformAgent(QString agentId, QString prompt) = 0;
    // The key goes out as given, "" too: the gateway then keeps the stored one.
    virtual QCoro::Task<JsonObject>
    savePlatformProvider(QString id, QString providerName, QString baseUrl, QStringList modelIds,
                         QString apiKey, bool enabled, JsonObject pricing)
        = 0;
    virtual QCoro::Task<JsonObject> testPlatformProvider(QString providerId) = 0;
    virtual QCoro::Task<void> reviewRechargeRequest(QString requestId, bool approved, QString note)
        = 0;
};

}  // namespace taliro
