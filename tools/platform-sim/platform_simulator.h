#pragma once

// The local platform simulator: serves a demo workspace over 127.0.0.1 the way the platform
// server does (sign-in with a session cookie, session, bootstrap document, live event stream,
// writes, file downloads), on top of the fake server the tests use.

#include "demo_ai_gateway.h"
#include "demo_workspace.h"
#include "fake_platform_server.h"
#include "simulated_conversation_index.h"
#include "simulated_meeting_service.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>
#include <QDateTime>

#include <deque>
#include <memory>
#include <optional>

namespace taliro::platformsim {

class PlatformSimulator : public testing::FakePlatformServer
{
    Q_OBJECT
public:
    static constexpr const char* kSessionCookieName = "taliro_sid";
    // Events kept for streams that resume with Last-Event-ID.
    static constexpr int kEventHistory = 200;
    // Entries the timed demo changes add to one list before the oldest of them are dropped.
    static constexpr int kGeneratedEntriesKept = 20;
    static constexpr const char* kAiTokenExchangePath = "/api/integrations/kestrova/token-exchange";

    // Listens on 127.0.0.1 (`port` 0 picks a free one); port() is 0 when listening failed.
    explicit PlatformSimulator(DemoWorkspace workspace, quint16 port = 0,
                               QObject* parent = nullptr);
    ~PlatformSimulator() override;

    // How often a demo change is made and announced on the event stream; 0 stops it.
    void setEventInterval(int milliseconds);
    int eventInterval() const { return m_eventInterval; }
    // Logs one line per request (method, path, status) on stderr. Bodies and cookies never.
    void setVerbose(bool verbose) { m_verbose = verbose; }
    // Whether cloud recording is configured on the meeting service (it is unless told otherwise).
    void setRecordingReady(bool ready) { m_meetings->setRecordingReady(ready); }

    const JsonObject& document() const { return m_document; }
    int sessionCount() const { return static_cast<int>(m_sessions.size()); }
    int openStreamCount() const;
    qint64 lastEventId() const { return m_lastEventId; }
    // The agent platform's gateway, on a listener of its own.
    DemoAiGateway& aiGateway() { return *m_aiGateway; }

    // Sends one "business-update" event to every open stream and keeps it for resuming ones;
    // returns its id.
    qint64 publishEvent(const QString& businessType, const QString& eventType,
                        const QString& businessId, const QStringList& refreshScopes);
    // The scripted chat replies come after a random delay in this range (2-4 s unless told).
    void setChatReplyDelay(int minimumMs, int maximumMs);

    // The next timed demo change: adds a notification, a task, a group message or an approval
    // to the document (in turn) and announces it.
    void publishDemoChange();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct OpenStream
    {
        QPointer<testing::FakeStream> stream;
        QString sessionId;
    };
    struct SentEvent
    {
        qint64 id;
        QByteArray block;
    };

    testing::FakeResponse respondTo(const testing::RecordedRequest& request);
    testing::FakeResponse dispatch(const testing::RecordedRequest& request);
    testing::FakeResponse login(const testing::RecordedRequest& request);
    testing::FakeResponse logout(const testing::RecordedRequest& request);
    // The shared document, with "user" naming the signed-in account.
    testing::FakeResponse bootstrap(const QString& userId);
    testing::FakeResponse download(const QString& path) const;
    testing::FakeResponse markNotification(const QString& id, const JsonObject& body);
    testing::FakeResponse channelAction(const QString& runId, const JsonObject& body);
    testing::FakeResponse storeMessage(const QString& userId, bool group, const JsonObject& body);
    // A sent lesson feedback's draft, posted into the service group of its plan.
    void postFeedbackToGroup(const QString& userId, const QString& recordId);
    testing::FakeResponse markConversationRead(const QString& userId, const JsonObject& body);
    testing::FakeResponse conversations(const QString& userId, const QUrlQuery& query) const;
    testing::FakeResponse messages(const QString& userId, const QUrlQuery& query) const;
    testing::FakeResponse groupContext(const QUrlQuery& query) const;
    void addAiGateway();
    // The live chat: the departed contact, scripted replies, message actions.
    std::optional<testing::FakeResponse> refuseDepartedContact(const JsonObject& body) const;
    void scheduleChatReply(const QString& userId, bool group, const QString& target);
    void postChatReply(const QString& userId, bool group, const QString& target);
    testing::FakeResponse chatMessageAction(const QString& userId, const JsonObject& body);
    testing::FakeResponse aiTokenExchange();
    // The enterprise architecture: saves with an expected version, rollback to a kept version.
    testing::FakeResponse saveArchitecture(const JsonObject& body);
    testing::FakeResponse rollbackArchitecture(const QString& versionId, const JsonObject& body);
    void keepArchitectureVersion(const QString& summary);
    // AI drafts of the architecture: registered, then confirmed against the expected version or
    // discarded. Nothing for a path that is not theirs.
    std::optional<testing::FakeResponse>
    architecturePlanRoute(const QByteArray& method, const QString& rawPath, const JsonObject& body);

    void onStreamOpened(testing::FakeStream* stream);
    QString sessionIdOf(const QByteArray& cookieHeader) const;
    QString timesText() const;
    JsonObject userById(const QString& userId) const;
    // Built on the first chat read after a change of the document.
    const SimulatedConversationIndex& conversationIndex() const;
    const SimulatedConversationIndex::Conversation*
    conversationOf(const QString& userId, const QString& kind, const QString& id) const;
    JsonArray& listIn(const char* key);
    void keepGenerated(const char* key);
    void documentChanged()
    {
        m_bootstrapBytes.clear();
        m_conversationIndex.reset();
    }

    JsonObject m_document;
    std::vector<DemoAccount> m_accounts;
    QHash<QString, DemoFile> m_files;
    std::deque<QString> m_sentChatFiles;  // downloads of files sent from the client, oldest first
    QHash<QString, QString> m_sessions;  // session id -> user id
    QHash<QString, JsonObject> m_architectureVersions;  // version entry id -> stored document
    QHash<QString, JsonObject> m_architecturePlans;  // draft id -> draft with its "status"
    QHash<QString, QDateTime> m_readMarks;  // user id + " " + kind + ":" + id -> when read
    QByteArray m_bootstrapBytes;  // the document as served, until it changes
    mutable std::unique_ptr<SimulatedConversationIndex> m_conversationIndex;  // until it changes
    std::vector<OpenStream> m_streams;
    std::deque<SentEvent> m_history;
    qint64 m_lastEventId = 0;
    qint64 m_generated = 0;
    int m_demoStep = 0;
    int m_eventInterval = 0;
    int m_chatReplyMinMs = 2000;
    int m_chatReplyMaxMs = 4000;
    bool m_verbose = false;
    double m_requestArrivedMs = 0;  // of the request being answered
    QTimer m_eventTimer;
    std::unique_ptr<SimulatedMeetingService> m_meetings;
    std::unique_ptr<DemoAiGateway> m_aiGateway;
};

}  // namespace taliro::platformsim
