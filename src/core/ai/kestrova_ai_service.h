#pragma once

// The client of the agent platform's gateway: token exchange (at the platform server or at the
// local bridge), bearer-token requests under "/v1/", streamed replies and file uploads.

#include "core/ai/ai_admin_snapshot.h"
#include "core/ai/ai_management_service.h"
#include "core/ai/ai_service.h"
#include "core/ai/ai_service_factory.h"
#include "core/ai/gateway_answer.h"
#include "core/ai/kestrova_local_bridge.h"
#include "core/app_exception.h"
#include "core/clock.h"

#include <QDateTime>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace taliro {

class ApiClient;

class KestrovaConnectionException : public AppException
{
public:
    explicit KestrovaConnectionException(QString message,
                                         std::optional<int> statusCode = std::nullopt)
        : m_message(std::move(message)), m_statusCode(statusCode)
    { }
    QString message() const override { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }

private:
    QString m_message;
    std::optional<int> m_statusCode;
};

struct KestrovaTimings
{
    std::chrono::milliseconds exchangeTimeout{15000};
    KestrovaBridgeTimings bridge;
    // "Now", for the token's renewal.
    Clock now;
};

// Held by std::shared_ptr (sendMessage needs it): a running call or reply stream keeps its
// service alive. One instance serves one user of it; instances share nothing but the
// process-wide bridge start. Nothing logs the cookie or the token.
class KestrovaAiService final : public AiService,
                                public AiManagementService,
                                public std::enable_shared_from_this<KestrovaAiService>
{
public:
    KestrovaAiService(WorkspaceDocument bootstrap, QString platformBaseUrl, QString cookie,
                      KestrovaTimings timings = {});
    ~KestrovaAiService() override;

    // Services made with the address `api` holds at each call, sending the cookie it holds at
    // each token exchange (none once it is gone).
    static AiServiceFactory factoryOf(ApiClient* api);
    // The session's cookie read at each token exchange, in place of the one given at making (a
    // service kept across refreshes then follows a cookie the server renewed).
    void setCookieSource(std::function<QString()> cookie) { m_cookieSource = std::move(cookie); }

    QCoro::Task<AiWorkspaceSnapshot> connect() override;
    QCoro::Task<AiConversation> createConversation(QString agentId, QString modelId = {},
                                                   QString title
                                                   = QStringLiteral("新会话")) override;
    QCoro::Task<AiConversation> getConversation(QString conversationId) override;
    QCoro::Task<AiConversation> renameConversation(QString conversationId, QString title) override;
    QCoro::Task<AiConversation>
    updateConversationState(QString conversationId, std::optional<bool> pinned = std::nullopt,
                            std::optional<bool> archived = std::nullopt) override;
    QCoro::Task<void> deleteConversation(QString conversationId) override;
    QCoro::Task<std::vector<AiAttachment>> uploadFiles(QString conversationId,
                                                       std::vector<PickedAttachment> files,
                                                       UploadProgress* progress = nullptr) override;
    std::unique_ptr<AiReplyStream> sendMessage(QString agentId, QString content,
                                               QString conversationId, QString modelId,
                                               QString requestId, bool toolsEnabled,
                                               QStringList attachmentIds = {}) override;

    // ---- AiManagementService: enterprise administration ("/v1/admin/") and platform operation
    // ("/v1/platform/") ----
    QCoro::Task<AiAdminSnapshot> loadAdmin(boost::json::storage_ptr recordBlocks = {}) override;
    QCoro::Task<std::vector<JsonObject>> loadAuditedConversations() override;
    QCoro::Task<JsonObject> loadAuditedConversation(QString conversationId) override;
    QCoro::Task<std::vector<JsonObject>> loadPlatformAgents() override;
    QCoro::Task<std::vector<JsonObject>> loadPlatformProviders() override;
    QCoro::Task<std::vector<JsonObject>> loadPlatformRechargeRequests() override;
    QCoro::Task<void> setUserAgentGrant(QString userId, QString agentId, bool enabled) override;
    QCoro::Task<void> setUserAiPolicy(QString userId, bool enabled, qint64 dailyLimit,
                                      qint64 monthlyLimit, bool toolsEnabled, bool computerEnabled,
                                      bool filesEnabled) override;
    QCoro::Task<void> setSubjectAgentGrant(QString subjectType, QString subjectId, QString agentId,
                                           bool enabled) override;
    QCoro::Task<void> setEnterpriseAgentSupplement(QString agentId,
                                                   QString supplementPrompt) override;
    QCoro::Task<void> setEnterpriseAgentGrant(QString agentId, bool enabled,
                                              double creditMultiplier) override;
    QCoro::Task<JsonObject> requestCreditRecharge(qint64 amount, QString note) override;
    QCoro::Task<JsonObject> topUpCredits(qint64 amount, QString note) override;
    QCoro::Task<JsonObject> savePlatformAgent(bool create, QString id, QString name,
                                              QString description, QString rolePrompt,
                                              QStringList knowledge, QStringList tools,
                                              JsonObject modelStrategy, QString category) override;
    QCoro::Task<void> rollbackPlatformAgent(QString agentId, qint64 version) override;
    QCoro::Task<void> disablePlatformAgent(QString agentId) override;
    QCoro::Task<void> publishPlatformAgent(QString agentId) override;
    QCoro::Task<JsonObject> testPlatformAgent(QString agentId, QString prompt) override;
    QCoro::Task<JsonObject> savePlatformProvider(QString id, QString providerName, QString baseUrl,
                                                 QStringList modelIds, QString apiKey, bool enabled,
                                                 JsonObject pricing) override;
    QCoro::Task<JsonObject> testPlatformProvider(QString providerId) override;
    QCoro::Task<void> reviewRechargeRequest(QString requestId, bool approved,
                                            QString note) override;

    // The management calls of this service: the same session and token.
    std::shared_ptr<AiManagementService> management() override;

    // The request frame: token first, bearer and JSON headers, answers decoded to an object.
    // `storage` holds the decoded answer (the default heap unless given).
    QCoro::Task<JsonObject> get(QString path, boost::json::storage_ptr storage = {});
    QCoro::Task<JsonObject> send(QByteArray method, QString path, JsonObject body);
    QCoro::Task<JsonObject> post(QString path, JsonObject body);
    QCoro::Task<JsonObject> put(QString path, JsonObject body);
    QCoro::Task<JsonObject> del(QString path);

    // Makes sure a usable token exists, exchanging when there is none or it expires within
    // two minutes.
    QCoro::Task<void> ensureToken();
    // One exchange; updates the gateway, the token and its expiry.
    QCoro::Task<void> exchangeToken();

    QString gatewayBaseUrl() const { return m_gatewayBaseUrl; }
    bool hasAccessToken() const { return !m_accessToken.isEmpty(); }
    std::optional<QDateTime> expiresAt() const { return m_expiresAt; }

    // The gateway URL of a path; the bearer and JSON headers.
    QUrl uri(const QString& path) const;
    QNetworkRequest gatewayRequest(const QString& path) const;
    QNetworkAccessManager* network() const { return m_network.get(); }

    // The integration settings of a bootstrap document.
    static JsonObject integrationConfig(const SectionedDocument& bootstrap);
    // Trimmed, one trailing "/" removed.
    static QString normalizeBaseUrl(const QString& text);
    static bool isLoopback(const QString& host);
    // scheme://host[:port] of a URL, the port only when it is not the scheme's own.
    static QString originOf(const QUrl& url);
    // The failure of a non-2xx answer: its message ?? detail ?? error, else the generic text.
    static KestrovaConnectionException requestFailure(int status, const QString& body);
    // A gateway answer decoded: no answer, bad UTF-8, non-2xx and non-JSON bodies fail.
    static JsonObject decode(const GatewayAnswer& answer, const QString& path,
                             boost::json::storage_ptr storage = {});
    // One id as one path segment; empty, "." and ".." are refused.
    static QString idSegment(const QString& id);
    // What the answers of the gateway are read as: the workspace bootstrap with the conversation
    // list, a conversation (alone or under "conversation"), the files of an upload.
    static AiWorkspaceSnapshot workspaceSnapshot(const JsonObject& workspace,
                                                 const JsonObject& list);
    static AiConversation conversationOf(const JsonObject& answer);
    static std::vector<AiAttachment> uploadedAttachments(const JsonObject& answer);

private:
    QCoro::Task<JsonObject> receive(QNetworkReply* reply, QString path,
                                    boost::json::storage_ptr storage = {});

    WorkspaceDocument m_bootstrap;
    QString m_platformBaseUrl;
    QString m_cookie;
    std::function<QString()> m_cookieSource;
    KestrovaTimings m_timings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QString m_gatewayBaseUrl;
    QString m_accessToken;
    std::optional<QDateTime> m_expiresAt;
};

}  // namespace taliro
