#pragma once

// The dialogs the chat's logic asks for. The chat page opens them (never modally); tests script
// the answers. A port calls `done` at most once; a dialog that goes away unanswered may never call
// it.

#include "core/json/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace taliro {

// A conversation a message can be forwarded to.
struct ChatForwardTarget
{
    QString kind;  // "group" or "direct"
    QString id;
    QString title;
    QString subtitle;

    friend bool operator==(const ChatForwardTarget&, const ChatForwardTarget&) = default;
};

class ChatDialogPort
{
public:
    virtual ~ChatDialogPort() = default;

    // "转发到": the message (shown as its preview) and the targets; `done` gets the chosen
    // target, or nothing when the dialog was cancelled or dismissed.
    virtual void pickForwardTarget(JsonObject message, std::vector<ChatForwardTarget> targets,
                                   std::function<void(std::optional<ChatForwardTarget>)> done)
        = 0;
};

}  // namespace taliro
