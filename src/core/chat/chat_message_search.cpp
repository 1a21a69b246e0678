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
    const bool changed = m_open || !m_text.isEmpty() || m_focusedMessageId;
    m_open = false;
    m_text.clear();
    m_focusedMessageId.reset();
    return changed;
}

bool ChatMessageSearch::setText(const QString& text)
{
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
    m_focusedMessageId = id;
    return row;
}

std::vector<int> ChatMessageSearch::hitIndices(const MessageList& list, const ChatPeople& people) const
{
    std::vector<int> out;
    const QString needle = m_text.trimmed().toLower();
    if (needle.isEmpty())
        return out;
    if (!m_haystacksValid || m_haystacks.size() != list.size()) {
        m_haystacks.clear();
        m_haystacks.reserve(list.size());
        for (const JsonObject& message : list)
            m_haystacks.push_back(chatSearchHaystack(message, people));
        m_haystacksValid = true;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (m_haystacks[i].contains(needle))
            out.push_back(int(i));
    }
    return out;
}

}  // namespace taliro
