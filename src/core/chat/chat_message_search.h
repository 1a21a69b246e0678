#pragma once

// The in-chat search: whether its panel is open, the query, the highlighted message, and the
// query's hits among the visible messages. The lower-cased haystacks of those messages are built
// once per change of them (or of the document), not per keystroke.

#include "core/chat/chat_people.h"
#include "core/chat/conversation_message_store.h"
#include "core/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace taliro {

class ChatMessageSearch
{
public:
    bool isOpen() const { return m_open; }
    const QString& text() const { return m_text; }
    const std::optional<QString>& focusedMessageId() const { return m_focusedMessageId; }

    // Each is false when nothing changed.
    bool open();
    // Clears the query and the highlighted message too.
    bool close();
    bool setText(const QString& text);
    bool clearFocusedMessage();
    // Highlights `message`; its row among `list`, or -1 when it is not there.
    int focus(const JsonObject& message, const MessageList& list);

    // The visible messages or the document changed: the haystacks are built again when asked.
    void invalidate() { m_haystacksValid = false; }
    // Indexes into `list` of the messages whose haystack holds the trimmed, lower-cased query
    // (none for a blank query); `people` names the senders.
    std::vector<int> hitIndices(const MessageList& list, const ChatPeople& people) const;

private:
    bool m_open = false;
    QString m_text;
    std::optional<QString> m_focusedMessageId;
    // Lower-cased search haystacks of the visible messages, index by index, while valid.
    mutable std::vector<QString> m_haystacks;
    mutable bool m_haystacksValid = false;
};

}  // namespace taliro
