#pragma once

// The entries of a stored message's action menu: favourite and speech-to-text under the chat's
// sending flag, and forward through the dialog that picks the target. Each reports in the chat's
// status line and reloads the chat afterwards.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <vector>

namespace taliro {

class ChatController;
class ChatDialogPort;
struct ChatForwardTarget;

enum class ChatMessageAction { favorite, transcribe, forward };

class ChatMessageActions : public QObject
{
public:
    // A child of `chat`, which outlives it.
    explicit ChatMessageActions(ChatController* chat);

    // The dialogs (the forward target); not owned. Without one a forward does nothing.
    void setDialogPort(ChatDialogPort* port) { m_dialogs = port; }
    // Favourite or speech-to-text under the sending flag, or the forward dialog and request.
    void handle(const JsonObject& message, ChatMessageAction action);
    // Every group, then every contact.
    std::vector<ChatForwardTarget> forwardTargets() const;

private:
    QCoro::Task<void> postMessageAction(JsonObject body, bool favorite);
    QCoro::Task<void> postForward(JsonObject body);
    void forwardMessage(const JsonObject& message, const QString& sourceKind);

    ChatController* m_chat;
    ChatDialogPort* m_dialogs = nullptr;
};

}  // namespace taliro
