#pragma once

// Demo conversations of the chat: service groups of every kind, a long-running group with
// three weeks of messages (so older pages exist), parents among the contacts and direct chats
// with unread messages. Generated when the simulator starts, dated back from `now` (the moment
// the demo workspace describes).

#include "core/json/json.h"

#include <QDateTime>

namespace taliro::platformsim {

void addChatDemoData(JsonObject& document, const QDateTime& now);

}  // namespace taliro::platformsim
