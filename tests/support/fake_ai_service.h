#pragma once

// A scripted AiService for page and canvas tests: every call is logged, answers come from the
// fields the test sets (or a failure it names), and each reply stream is fed by the test.
//
//   auto service = std::make_shared<FakeAiService>();
//   service->snapshot.agents = {...};
//   ... page sends ...
//   service->lastStream()->feed({AiStreamEventType::content, "你好", {}});
//   service->lastStream()->end();

#include "core/ai/ai_reply_stream.h"
#include "core/ai/ai_service.h"

#include <QPointer>
#include <QTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace taliro::testing {

class FakeAiReplyStream final : public AiReplyStream
{
    Q_OBJECT
public:
    struct Request
    {
        QString agentId, content, conversationId, modelId, requestId;
        bool toolsEnabled = false;
        QStringList attachmentIds;
    };

    explicit FakeAiReplyStream(Request request) : m_request(std::move(request)) { }

    const Request& request() const { return m_request; }
    // Hands on an event (started is not sent for the test); false once the stream stopped.
    bool feed(const AiStreamEvent& event) { return deliver(event); }
    void end() { finish(); }
    void failWith(const QString& message) { fail(std::make_shared<TextException>(message)); }
    bool wasHalted() const { return m_halted; }

protected:
    void begin() override { }
    void halt() override { m_halted = true; }

private:
    Request m_request;
    bool m_halted = false;
};

class FakeAiService final : public AiService
{
public:
    // What the calls answer.
    AiWorkspaceSnapshot snapshot;
    AiConversation conversation;  // create, get, rename and state changes answer this
    // get answers these by id before falling back to `conversation`.
    std::map<QString, AiConversation> loaded;
    std::vector<AiAttachment> attachments;
    // What an upload reports into its progress before it answers (bytes sent, total); nothing
    // while the total is 0.
    std::pair<qint64, qint64> uploadReport{0, 0};
    // When set, the next call fails with this message (and the text is cleared).
    QString failNext;
    // When set, connect() answers only once this timer times out (the test starts it): a
    // connection still on its way.
    QTimer* connectHold = nullptr;

    // What management() hands out (null: this service offers no management calls).
    std::shared_ptr<AiManagementService> managementCalls;

    // One line per call: "connect", "create agent-1 model-1 新会话", "get c1", ...
    QStringList calls;
    const std::vector<QPointer<FakeAiReplyStream>>& streams() const { return m_streams; }
    FakeAiReplyStream* lastStream() const
    {
        return m_streams.empty() ? nullptr : m_streams.back().data();
    }

    QCoro::Task<AiWorkspaceSnapshot> connect() override;
    QCoro::Task<AiConversation> createConversation(QString agentId, QString modelId,
                                                   QString title) override;
    QCoro::Task<AiConversation> getConversation(QString conversationId) override;
    QCoro::Task<AiConversation> renameConversation(QString conversationId, QString title) override;
    QCoro::Task<AiConversation> updateConversationState(QString conversationId,
                                                        std::optional<bool> pinned,
                                                        std::optional<bool> archived) override;
    QCoro::Task<void> deleteConversation(QString conversationId) override;
    QCoro::Task<std::vector<AiAttachment>> uploadFiles(QString conversationId,
                                                       std::vector<PickedAttachment> files,
                                                       UploadProgress* progress = nullptr) override;
    std::unique_ptr<AiReplyStream> sendMessage(QString agentId, QString content,
                                               QString conversationId, QString modelId,
                                               QString requestId, bool toolsEnabled,
                                               QStringList attachmentIds = {}) override;
    std::shared_ptr<AiManagementService> management() override { return managementCalls; }

private:
    void takeFailure();
    std::vector<QPointer<FakeAiReplyStream>> m_streams;
};

}  // namespace taliro::testing
