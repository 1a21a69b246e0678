/*
 * Answers AI calls from data the test has set, without a network. The coroutines share one order:
 * write a line to `calls`, throw the pending failure if there is one, then answer with a copy of a
 * field. A call that fails is therefore still in the log. sendMessage() stands apart: it returns a
 * stream at once, and the test drives the reply or its failure through that stream.
 */
#include "fake_ai_service.h"

#include "core/net/upload_progress.h"

#include <QCoro/QCoroSignal>

namespace taliro::testing {

// The text is taken out before the throw, so one setting of `failNext` fails one call and the next
// one answers again. An empty text means no failure.
void FakeAiService::takeFailure()
{
    if (failNext.isEmpty())
        return;
    const QString message = std::exchange(failNext, QString());
    throw TextException(message);
}

QCoro::Task<AiWorkspaceSnapshot> FakeAiService::connect()
{
    calls.push_back(QStringLiteral("connect"));
    // The call is logged before the wait, so a test can see that connect() has begun while it is
    // held. The failure is taken after the wait, so a `failNext` set meanwhile still applies.
    if (connectHold)
        co_await qCoro(connectHold, &QTimer::timeout);
    takeFailure();
    // co_return of a member would move it away (QCoro 0.8): answer a copy.
    AiWorkspaceSnapshot answer = snapshot;
    co_return answer;
}

QCoro::Task<AiConversation> FakeAiService::createConversation(QString agentId, QString modelId,
                                                              QString title)
{
    calls.push_back(QStringLiteral("create %1 %2 %3").arg(agentId, modelId, title));
    takeFailure();
    AiConversation answer = conversation;
    co_return answer;
}

QCoro::Task<AiConversation> FakeAiService::getConversation(QString conversationId)
{
    calls.push_back(QStringLiteral("get ") + conversationId);
    takeFailure();
    // An id without an entry gets `conversation` as it stands, whatever id that one carries.
    if (const auto it = loaded.find(conversationId); it != loaded.end()) {
        AiConversation answer = it->second;
        co_return answer;
    }
    AiConversation answer = conversation;
    co_return answer;
}

QCoro::Task<AiConversation> FakeAiService::renameConversation(QString conversationId, QString title)
{
    calls.push_back(QStringLiteral("rename %1 %2").arg(conversationId, title));
    takeFailure();
    AiConversation answer = conversation;
    co_return answer;
}

QCoro::Task<AiConversation> FakeAiService::updateConversationState(QString conversationId,
                                                                   std::optional<bool> pinned,
                                                                   std::optional<bool> archived)
{
    // Keeps "not given" apart from false in the log: pinning c1 alone gives "state c1 true -".
    const auto form = [](std::optional<bool> value) {
        return value ? QString::fromLatin1(*value ? "true" : "false") : QStringLiteral("-");
    };
    calls.push_back(
        QStringLiteral("state %1 %2 %3").arg(conversationId, form(pinned), form(archived)));
    takeFailure();
    AiConversation answer = conversation;
    co_return answer;
}

QCoro::Task<void> FakeAiService::deleteConversation(QString conversationId)
{
    calls.push_back(QStringLiteral("delete ") + conversationId);
    takeFailure();
    co_return;
}

QCoro::Task<std::vector<AiAttachment>>
FakeAiService::uploadFiles(QString conversationId, std::vector<PickedAttachment> files,
                           UploadProgress* progress)
{
    // Reported before the failure is taken, so an upload can show progress and then fail.
    if (progress && uploadReport.second > 0)
        progress->report(uploadReport.first, uploadReport.second);
    QStringList names;
    for (const PickedAttachment& file : files)
        names.push_back(file.name);
    calls.push_back(QStringLiteral("upload %1 %2").arg(conversationId, names.join(u',')));
    takeFailure();
    std::vector<AiAttachment> answer = attachments;
    co_return answer;
}

std::unique_ptr<AiReplyStream> FakeAiService::sendMessage(QString agentId, QString content,
                                                          QString conversationId, QString modelId,
                                                          QString requestId, bool toolsEnabled,
                                                          QStringList attachmentIds)
{
    // Leaves `failNext` for the next call that takes it. The arguments not logged here are kept in
    // the stream's request.
    calls.push_back(QStringLiteral("send %1 %2").arg(conversationId, content));
    auto stream = std::make_unique<FakeAiReplyStream>(FakeAiReplyStream::Request{
        agentId, content, conversationId, modelId, requestId, toolsEnabled, attachmentIds});
    // The caller owns the stream. This list only watches it, and the entry turns null when the
    // stream is destroyed.
    m_streams.emplace_back(stream.get());
    return stream;
}

}  // namespace taliro::testing
