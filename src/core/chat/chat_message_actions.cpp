// The chat controller's message actions (favourite, speech-to-text, forward), the runner of busy
// actions with its failure report, the snack bar, and the lookups that prefer a group's loaded
// contexts over the document.

#include "core/app_exception.h"
#include "core/api/api_client.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_dialog_port.h"

#include <QPointer>

namespace taliro {

namespace {

const QString kActionsPath = QStringLiteral("/api/chat-message-actions");

}  // namespace

void ChatController::snack(const QString& text)
{
    if (m_snack)
        m_snack(friendlyClientError(text));
}

QCoro::Task<void> ChatController::runSending(std::function<QCoro::Task<void>()> action)
{
    QPointer<ChatController> self(this);
    m_sending = true;
    m_statusText.clear();
    Q_EMIT sendingChanged();
    QString error;
    bool failed = false;
    try {
        co_await action();
    } catch (...) {
        failed = true;
        error = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!self)
        co_return;
    if (failed) {
        m_statusText = error;
        snack(error);
    }
    m_sending = false;
    Q_EMIT sendingChanged();
}

void ChatController::handleMessageAction(const JsonObject& message, ChatMessageAction action)
{
    const QString sourceKind = chatSourceKind(message);
    if (action == ChatMessageAction::forward) {
        forwardMessage(message, sourceKind);
        return;
    }
    const bool favorite = action == ChatMessageAction::favorite;
    JsonObject body;
    body["action"] = favorite ? "favorite" : "transcribe";
    body["sourceKind"] = jsonText(sourceKind);
    body["messageId"] = jsonText(textValue(field(message, messagekey::kId)));
    runSending([this, body, favorite] { return postMessageAction(body, favorite); });
}

QCoro::Task<void> ChatController::postMessageAction(JsonObject body, bool favorite)
{
    QPointer<ChatController> self(this);
    const PostOp post = m_inputs.ops.post;
    if (!post)
        throw TextException(QStringLiteral("no server client"));
    const JsonObject reply = co_await post(kActionsPath, body);
    if (!self)
        co_return;
    if (favorite) {
        m_statusText = field(reply, "favorite") == JsonValue(true) ? QStringLiteral("已收藏消息")
                                                                   : QStringLiteral("已取消收藏");
        Q_EMIT sendingChanged();
        adoptFavorites(chatFavoritesOfReply(reply));
        if (!self)
            co_return;
    } else {
        m_statusText = QStringLiteral("语音已转文字");
        Q_EMIT sendingChanged();
    }
    co_await reload(false);
}

void ChatController::adoptFavorites(const JsonArray& favorites)
{
    m_inputs.user["favorites"] = favorites;
    if (const auto onFavorites = m_inputs.onFavoritesChanged)
        onFavorites(favorites);
    JsonObject copy = m_inputs.workspace ? *m_inputs.workspace : JsonObject();
    JsonObject currentUser = asMap(field(copy, "currentUser"));
    currentUser["favorites"] = favorites;
    copy["currentUser"] = std::move(currentUser);
    if (const auto onChanged = m_inputs.onWorkspaceChanged)
        onChanged(std::move(copy));
}

std::vector<ChatForwardTarget> ChatController::forwardTargets() const
{
    return chatForwardTargets(groups(), contacts());
}

void ChatController::forwardMessage(const JsonObject& message, const QString& sourceKind)
{
    if (!m_dialogs)
        return;
    QPointer<ChatController> self(this);
    const QString messageId = textValue(field(message, messagekey::kId));
    m_dialogs->pickForwardTarget(
        message, forwardTargets(),
        [self, sourceKind, messageId](std::optional<ChatForwardTarget> target) {
            if (!self || !target)
                return;
            JsonObject body;
            body["action"] = "forward";
            body["sourceKind"] = jsonText(sourceKind);
            body["messageId"] = jsonText(messageId);
            body["targetKind"] = jsonText(target->kind);
            body["targetId"] = jsonText(target->id);
            ChatController* chat = self.data();
            chat->runSending([chat, body] { return chat->postForward(body); });
        });
}

QCoro::Task<void> ChatController::postForward(JsonObject body)
{
    QPointer<ChatController> self(this);
    const PostOp post = m_inputs.ops.post;
    if (!post)
        throw TextException(QStringLiteral("no server client"));
    co_await post(kActionsPath, body);
    if (!self)
        co_return;
    m_statusText = QStringLiteral("已转发消息");
    Q_EMIT sendingChanged();
    co_await reload(false);
}

// ---- group context lookups ----

std::vector<JsonObject> ChatController::groupMemberRequests(const JsonObject& group) const
{
    return chatGroupMemberRequests(
        group, document(), groupContext(ChatContextTab::members, textValue(field(group, "id"))));
}

std::optional<JsonObject> ChatController::planForGroup(const JsonObject& group) const
{
    return chatPlanForGroup(group, document(),
                            groupContext(ChatContextTab::student, textValue(field(group, "id"))));
}

std::vector<JsonObject> ChatController::feedbacksForPlan(const JsonObject* plan) const
{
    return chatFeedbacksForPlan(plan, document(), m_contexts.loaded(ChatContextTab::student));
}

}  // namespace taliro
