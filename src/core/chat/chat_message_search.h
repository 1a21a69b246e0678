#pragma once

// The in-chat search: whether its panel is open, the query, the highlighted message, and the
// query's hits among the visible messages. The lower-cased haystacks of those messages are built
// once (and again after a new document or a list made anew), not per keystroke: rows added at
// either end or replaced only make or mend their own. The hits of the last query are kept until
// the query or a haystack changes, so asking again costs nothing.

#include "core/chat/chat_people.h"
#include "core/chat/conversation_message_store.h"
#include "core/json/json.h"
#include "core/text/search_haystacks.h"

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
    void invalidate();
    // Whether haystacks have been built (and so follow the changes told below).
    bool hasHaystacks() const { return m_haystacksValid; }
    // The visible messages are now `list`: `count` rows came before the first, after the last,
    // or rows first..last were replaced. Haystacks already built are kept and only those rows'
    // made (a list that does not match what was built is built again when asked).
    void insertedAtTop(const MessageList& list, int count, const ChatPeople& people);
    void insertedAtEnd(const MessageList& list, int count, const ChatPeople& people);
    void changed(const MessageList& list, int first, int last, const ChatPeople& people);
    // Indexes into `list` of the messages whose haystack holds the trimmed, lower-cased query
    // (none for a blank query); `people` names the senders.
    std::vector<int> hitIndices(const MessageList& list, const ChatPeople& people) const;

private:
    void forgetHits() const { m_hitsValid = false; }

    bool m_open = false;
    QString m_text;
    std::optional<QString> m_focusedMessageId;
    // Lower-cased search haystacks of the visible messages, index by index, while valid.
    mutable SearchHaystacks m_haystacks;
    mutable bool m_haystacksValid = false;
    // The hits of m_hitsNeedle over the haystacks as they are, while valid.
    mutable QString m_hitsNeedle;
    mutable std::vector<int> m_hits;
    mutable bool m_hitsValid = false;
};

}  // namespace taliro
