/*
 * Turns a chosen message action into a request body and posts it, with the three actions told
 * apart by the body's "action" field on one shared path. Favourite and transcribe go from handle()
 * straight to a coroutine started through the chat's sends object; forward first waits for the
 * dialog's callback and then goes the same way. The coroutines work on the controller behind
 * m_chat, so after the post they ask a guarded pointer whether this object still exists before
 * they read a member.
 */
#include "core/chat/chat_message_actions.h"

#include "core/api/api_client.h"
#include "core/app_exception.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_dialog_port.h"

#include <QPointer>

namespace taliro {

namespace {

const QString kActionsPath = QStringLiteral("/api/chat-message-actions");

}  // namespace

ChatMessageActions::ChatMessageActions(ChatController* chat) : QObject(chat), m_chat(chat) { }

void ChatMessageActions::handle(const JsonObject& message, ChatMessageAction action)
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
    // The lambda holds copies of the body and the flag, so it doesn't depend on this method's
    // locals when it runs.
    m_chat->sends().startSending(
        [this, body, favorite] { return postMessageAction(body, favorite); });
}

QCoro::Task<void> ChatMessageActions::postMessageAction(JsonObject body, bool favorite)
{
    QPointer<ChatMessageActions> self(this);
    // A local copy of the operation stays usable across the co_await even if the controller's
    // inputs are replaced meanwhile.
    const PostOp post = m_chat->inputs().ops.post;
    // Thrown inside the coroutine, so it reaches whoever awaits the task, before any request is
    // made.
    if (!post)
        throw TextException(QStringLiteral("no server client"));
    const JsonObject reply = co_await post(kActionsPath, body);
    if (!self)
        co_return;
    if (favorite) {
        // The request reads the same whether the mark is being set or taken off; the reply tells
        // which. Anything but a boolean true, an absent field included, is reported as taken off.
        m_chat->sends().setStatusText(field(reply, "favorite") == JsonValue(true)
                                          ? QStringLiteral("已收藏消息")
                                          : QStringLiteral("已取消收藏"));
        m_chat->adoptFavorites(chatFavoritesOfReply(reply));
        // Adopting the favourites runs controller code that could end this object's life, and the
        // reload below reads m_chat, so the guard is asked again.
        if (!self)
            co_return;
    } else {
        m_chat->sends().setStatusText(QStringLiteral("语音已转文字"));
    }
    co_await m_chat->reload(false);
}

std::vector<ChatForwardTarget> ChatMessageActions::forwardTargets() const
{
    return chatForwardTargets(m_chat->groups(), m_chat->contacts());
}

void ChatMessageActions::forwardMessage(const JsonObject& message, const QString& sourceKind)
{
    if (!m_dialogs)
        return;
    QPointer<ChatMessageActions> self(this);
    // Copied out now because the callback may run after the caller's message is gone.
    const QString messageId = textValue(field(message, messagekey::kId));
    m_dialogs->pickForwardTarget(
        message, forwardTargets(),
        [self, sourceKind, messageId](std::optional<ChatForwardTarget> target) {
            // No target means none was picked: nothing is posted and the status line stays as it
            // was.
            if (!self || !target)
                return;
            JsonObject body;
            body["action"] = "forward";
            body["sourceKind"] = jsonText(sourceKind);
            body["messageId"] = jsonText(messageId);
            body["targetKind"] = jsonText(target->kind);
            body["targetId"] = jsonText(target->id);
            ChatMessageActions* actions = self.data();
            actions->m_chat->sends().startSending(
                [actions, body] { return actions->postForward(body); });
        });
}

QCoro::Task<void> ChatMessageActions::postForward(JsonObject body)
{
    QPointer<ChatMessageActions> self(this);
    const PostOp post = m_chat->inputs().ops.post;
    if (!post)
        throw TextException(QStringLiteral("no server client"));
    co_await post(kActionsPath, body);
    if (!self)
        co_return;
    m_chat->sends().setStatusText(QStringLiteral("已转发消息"));
    co_await m_chat->reload(false);
}

}  // namespace taliro
