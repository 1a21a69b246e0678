#pragma once

// The agent platform's gateway and local bridge, played in-process on 127.0.0.1 (tests and the
// platform simulator): the token exchange, "/health", bearer-checked "/v1/" operations on
// conversations kept in memory, multipart uploads and replies streamed in timed chunks (held
// open, cut short or with any bytes the test wants).
//
//   FakeKestrovaGateway gateway;
//   gateway.setReplyScript({{0, "data: {\"event\":\"content\",\"delta\":\"hi\"}\n"}});
//   ... service.sendMessage(...) ...
//   QCOMPARE(gateway.requestsTo("POST", "/v1/token-exchange").size(), 1);

#include "fake_platform_server.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>

#include <optional>

namespace taliro::testing {

class FakeKestrovaGateway : public FakePlatformServer
{
    Q_OBJECT
public:
    struct ReplyChunk
    {
        int delayMs = 0;  // after the previous chunk
        QByteArray bytes;
    };
    enum class ReplyEnd { Close, HoldOpen, CutShort };
    struct UploadedPart
    {
        QByteArray disposition;  // the Content-Disposition header as sent
        QByteArray contentType;
        QByteArray bytes;
    };

    explicit FakeKestrovaGateway(quint16 port = 0, QObject* parent = nullptr);

    QString token() const { return m_token; }
    void setToken(const QString& token) { m_token = token; }
    // Another token the gateway takes (one handed out elsewhere, by the platform's exchange).
    void acceptToken(const QString& token) { m_accepted.insert(token); }
    // The expiry the exchange answers (none by default).
    void setExpiresAt(std::optional<QDateTime> expiresAt) { m_expiresAt = std::move(expiresAt); }
    // The gateway the exchange names (this server by default; empty: none named).
    void setExchangeGateway(const QString& url) { m_exchangeGateway = url; }
    // Requests that carry a Cookie header are refused with 400 (a cookie never belongs here).
    void setRejectCookies(bool reject) { m_rejectCookies = reject; }

    // The answer of GET /v1/workspace/bootstrap.
    JsonObject& workspace() { return m_workspace; }
    // Conversations in memory, newest first as listed.
    JsonArray& conversations() { return m_conversations; }
    JsonObject* conversation(const QString& id);

    // The next replies: these chunks, then the end. Without a script a reply is made up from
    // the message (route, a few deltas, usage, done) and stored with it.
    void setReplyScript(std::vector<ReplyChunk> chunks, ReplyEnd end = ReplyEnd::Close);
    void clearReplyScript() { m_script.reset(); }
    // How a made-up reply reads; the simulator gives longer ones.
    void setReplyMaker(
        std::function<std::vector<ReplyChunk>(const JsonObject& request, JsonObject* answer)> maker)
    {
        m_replyMaker = std::move(maker);
    }

    // ---- Administration ("/v1/admin/") and platform operation ("/v1/platform/") ----
    // The answer of GET /v1/admin/bootstrap; the writes change it (grants, policies, the
    // wallet, recharge requests, supplements).
    JsonObject& admin() { return m_admin; }
    // Audited conversations with their "messages"; the directory lists them without.
    JsonArray& auditedConversations() { return m_audited; }
    JsonArray& platformAgents() { return m_platformAgents; }
    JsonArray& platformProviders() { return m_platformProviders; }
    JsonArray& platformRechargeRequests() { return m_platformRecharges; }
    // While on, every administration or platform GET is answered (with the state of its
    // arrival) only when releaseHeld() lets it go, oldest first.
    void setHoldLoads(bool hold) { m_holdLoads = hold; }
    int heldCount() const { return int(m_held.size()); }
    // Answers the oldest held load, or the one at `index`; false when there is none.
    bool releaseHeld(int index = 0);

    const std::vector<UploadedPart>& uploads() const { return m_uploads; }
    // How often a reply's connection was closed by the client before the reply ended.
    int repliesClosedByClient() const { return m_closedByClient; }

Q_SIGNALS:
    void replyClosedByClient();

protected:
    bool answerDirectly(const RecordedRequest& request, QTcpSocket* socket) override;

private:
    FakeResponse exchange(const RecordedRequest& request);
    FakeResponse adminOperation(const RecordedRequest& request);
    FakeResponse platformOperation(const RecordedRequest& request);
    JsonArray& adminList(const char* key);
    FakeResponse conversationOperation(const RecordedRequest& request);
    FakeResponse upload(const QString& id, const RecordedRequest& request);
    void streamReply(const QString& id, const RecordedRequest& request, QTcpSocket* socket);
    std::vector<ReplyChunk> madeUpReply(const JsonObject& request, JsonObject* answer) const;

    QString m_token = QStringLiteral("gw-token-1");
    QSet<QString> m_accepted;
    std::optional<QDateTime> m_expiresAt;
    std::optional<QString> m_exchangeGateway;
    bool m_rejectCookies = true;
    JsonObject m_workspace;
    JsonArray m_conversations;
    std::optional<std::pair<std::vector<ReplyChunk>, ReplyEnd>> m_script;
    std::function<std::vector<ReplyChunk>(const JsonObject&, JsonObject*)> m_replyMaker;
    std::vector<UploadedPart> m_uploads;
    int m_closedByClient = 0;
    JsonObject m_admin;
    JsonArray m_audited;
    JsonArray m_platformAgents;
    JsonArray m_platformProviders;
    JsonArray m_platformRecharges;
    bool m_holdLoads = false;
    std::vector<std::pair<QPointer<QTcpSocket>, FakeResponse>> m_held;
    int m_nextId = 1;
};

// One reply event as a "data:" line.
QByteArray replyEventLine(const JsonValue& event);

}  // namespace taliro::testing
