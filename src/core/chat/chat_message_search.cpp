/*
 * Finds the query among the visible messages through two cached layers: one haystack per message
 * and the hit rows of the last needle. hitIndices() fills both on demand, while the methods for
 * inserted and changed rows mend the haystacks as long as the row counts agree and otherwise mark
 * them invalid for the next query. Any such change drops the hits, since row numbers or texts may
 * differ.
 */
#include "core/chat/chat_message_search.h"

#include "core/chat/chat_derived.h"
#include "core/chat/workspace_conversation.h"
#include "core/json/lenient.h"

namespace taliro {

bool ChatMessageSearch::open()
{
    if (m_open)
        return false;
    m_open = true;
    return true;
}

bool ChatMessageSearch::close()
{
    // Worked out before the fields are cleared; a closed panel with a query or highlight left over
    // still counts as changed.
    const bool changed = m_open || !m_text.isEmpty() || m_focusedMessageId;
    m_open = false;
    m_text.clear();
    m_focusedMessageId.reset();
    return changed;
}

bool ChatMessageSearch::setText(const QString& text)
{
    // Compares the raw text: going from "a" to "a " is a change here, yet hitIndices() trims both
    // to one needle and reuses its hits.
    if (m_text == text)
        return false;
    m_text = text;
    return true;
}

bool ChatMessageSearch::clearFocusedMessage()
{
    if (!m_focusedMessageId)
        return false;
    m_focusedMessageId.reset();
    return true;
}

int ChatMessageSearch::focus(const JsonObject& message, const MessageList& list)
{
    const QString id = textValue(field(message, messagekey::kId));
    int row = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (textValue(field(list[i], messagekey::kId)) == id) {
            row = int(i);
            break;
        }
    }
    // Set even when the row is -1, so the highlight doesn't depend on the message being in the
    // list.
    m_focusedMessageId = id;
    return row;
}

void ChatMessageSearch::invalidate()
{
    m_haystacksValid = false;
    forgetHits();
}

void ChatMessageSearch::insertedAtTop(const MessageList& list, int count, const ChatPeople& people)
{
    forgetHits();
    // `list` already holds the new rows: 50 haystacks and a count of 3 need a list of 53. A
    // negative count is ruled out before the cast, which would turn it into a huge number.
    if (!m_haystacksValid || count < 0 || m_haystacks.size() + std::size_t(count) != list.size()) {
        m_haystacksValid = false;
        return;
    }
    // Runs backwards because each push lands in front: rows 2, 1, 0 end up in the order 0, 1, 2.
    for (int i = count - 1; i >= 0; --i)
        m_haystacks.pushFront(chatSearchHaystack(list[std::size_t(i)], people));
}

void ChatMessageSearch::insertedAtEnd(const MessageList& list, int count, const ChatPeople& people)
{
    forgetHits();
    if (!m_haystacksValid || count < 0 || m_haystacks.size() + std::size_t(count) != list.size()) {
        m_haystacksValid = false;
        return;
    }
    for (std::size_t i = list.size() - std::size_t(count); i < list.size(); ++i)
        m_haystacks.pushBack(chatSearchHaystack(list[i], people));
}

void ChatMessageSearch::changed(const MessageList& list, int first, int last,
                                const ChatPeople& people)
{
    forgetHits();
    // Replacing keeps the row count, so another size means an insertion or removal was not told.
    if (!m_haystacksValid || m_haystacks.size() != list.size() || first < 0 || last < first
        || std::size_t(last) >= list.size()) {
        m_haystacksValid = false;
        return;
    }
    for (int i = first; i <= last; ++i)
        m_haystacks.replace(std::size_t(i), chatSearchHaystack(list[std::size_t(i)], people));
}

std::vector<int> ChatMessageSearch::hitIndices(const MessageList& list,
                                               const ChatPeople& people) const
{
    const QString needle = m_text.trimmed().toLower();
    // Returns before anything is built, so a blank query makes no haystacks.
    if (needle.isEmpty())
        return {};
    // Must come before the hits are looked at, as a rebuild drops them. Only the size is compared:
    // a list of equal length with other messages goes unnoticed unless invalidate() or changed()
    // was called.
    if (!m_haystacksValid || m_haystacks.size() != list.size()) {
        m_haystacks.clear();
        for (const JsonObject& message : list)
            m_haystacks.pushBack(chatSearchHaystack(message, people));
        m_haystacksValid = true;
        forgetHits();
    }
    if (m_hitsValid && m_hitsNeedle == needle)
        return m_hits;
    m_hits = m_haystacks.rowsContaining(needle);
    m_hitsNeedle = needle;
    m_hitsValid = true;
    return m_hits;
}

}  // namespace taliro
