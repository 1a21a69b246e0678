#include "core/chat/chat_conversation_index.h"

#include "core/chat/chat_derived.h"
#include "core/chat/workspace_conversation.h"

#include <limits>

namespace taliro {

namespace {

constexpr qint64 kUnreadCap = 99;

QString text(const JsonObject& map, const char* key)
{
    return textValue(field(map, key));
}

}  // namespace

ChatConversationIndex::ChatConversationIndex(const SectionedDocument& document,
                                             const QString& currentUserId)
    : m_userId(currentUserId)
{
    build(document, std::numeric_limits<std::size_t>::max());
}

bool ChatConversationIndex::build(const SectionedDocument& document, std::size_t messages)
{
    static constexpr std::array<std::pair<const char*, const char*>, 2> kLists{
        std::pair{"groupMessages", chatkind::kGroup},
        std::pair{"directMessages", chatkind::kDirect}};
    while (m_buildingList < kLists.size()) {
        const auto& [listKey, kind] = kLists[m_buildingList];
        const JsonArray* list = field(document, listKey).if_array();
        const auto size = list ? std::uint32_t(list->size()) : 0;
        const QString kindText = QString::fromLatin1(kind);
        m_listSizes[listIndex(kindText)] = size;
        for (; m_buildingAt < size; ++m_buildingAt) {
            if (messages == 0)
                return false;
            --messages;
            if (const JsonObject* message = (*list)[m_buildingAt].if_object())
                add(kindText, *message, false, size - 1 - m_buildingAt);
        }
        ++m_buildingList;
        m_buildingAt = 0;
    }
    return true;
}

std::size_t ChatConversationIndex::listIndex(const QString& kind)
{
    return kind == QLatin1String(chatkind::kGroup) ? 0 : 1;
}

QString ChatConversationIndex::keyOf(const QString& kind, const JsonObject& message) const
{
    if (kind == QLatin1String(chatkind::kGroup))
        return conversationKey(kind, text(message, messagekey::kGroupId));
    const QString from = text(message, messagekey::kFromUserId);
    const QString to = text(message, messagekey::kToUserId);
    if (from == m_userId)
        return conversationKey(kind, to);
    if (to == m_userId)
        return conversationKey(kind, from);
    return QString();
}

void ChatConversationIndex::add(const QString& kind, const JsonObject& message, bool newest,
                                std::uint32_t fromEnd)
{
    const QString key = keyOf(kind, message);
    if (key.isEmpty())
        return;
    Conversation& conversation = m_conversations[key];
    if (newest)
        conversation.fromEnd.insert(conversation.fromEnd.begin(), fromEnd);
    else
        conversation.fromEnd.push_back(fromEnd);
    if (newest || !conversation.preview)
        conversation.preview = chatSidebarPreview(&message);
    const auto created = parseAppDateTime(field(message, messagekey::kCreatedAt));
    if (created && created->microsecondsSinceEpoch > 0
        && (!conversation.latest
            || created->microsecondsSinceEpoch > conversation.latest->microsecondsSinceEpoch))
        conversation.latest = created;
    const bool others = kind == QLatin1String(chatkind::kGroup)
        ? text(message, messagekey::kUserId) != m_userId
        : text(message, messagekey::kToUserId) == m_userId
            && text(message, messagekey::kFromUserId) != m_userId;
    if (others) {
        conversation.othersCreated.push_back(
            created ? std::optional<qint64>(created->microsecondsSinceEpoch) : std::nullopt);
        conversation.unread.reset();
    }
}

void ChatConversationIndex::addNewest(const QString& kind, const JsonObject& message)
{
    // It takes the front place: counted from the end, the list's old size.
    add(kind, message, true, m_listSizes[listIndex(kind)]++);
}

std::optional<std::vector<const JsonObject*>>
ChatConversationIndex::messagesIn(const SectionedDocument& document, const QString& kind,
                                  const QString& key) const
{
    const JsonArray* list
        = field(document,
                kind == QLatin1String(chatkind::kGroup) ? "groupMessages" : "directMessages")
              .if_array();
    const std::uint32_t size = list ? std::uint32_t(list->size()) : 0;
    if (size != m_listSizes[listIndex(kind)])
        return std::nullopt;
    std::vector<const JsonObject*> out;
    const auto found = m_conversations.constFind(key);
    if (found == m_conversations.cend())
        return out;
    out.reserve(found->fromEnd.size());
    for (const std::uint32_t fromEnd : found->fromEnd) {
        const JsonObject* message
            = fromEnd < size ? (*list)[size - 1 - fromEnd].if_object() : nullptr;
        // Each place is checked: a list changed otherwise than at its front does not fit.
        if (!message || keyOf(kind, *message) != key)
            return std::nullopt;
        out.push_back(message);
    }
    return out;
}

QString ChatConversationIndex::latestPreview(const QString& key) const
{
    const auto found = m_conversations.constFind(key);
    return found != m_conversations.cend() && found->preview ? *found->preview
                                                             : chatSidebarPreview(nullptr);
}

std::optional<AppDateTime> ChatConversationIndex::latestTime(const QString& key) const
{
    const auto found = m_conversations.constFind(key);
    return found == m_conversations.cend() ? std::nullopt : found->latest;
}

qint64 ChatConversationIndex::unreadAfter(const QString& key, const QString& readMark) const
{
    const auto found = m_conversations.constFind(key);
    if (found == m_conversations.cend())
        return 0;
    const Conversation& conversation = *found;
    if (conversation.unread && conversation.unread->first == readMark)
        return conversation.unread->second;
    const auto mark = parseAppDateTime(jsonText(readMark));
    qint64 count = 0;
    for (const std::optional<qint64>& created : conversation.othersCreated) {
        if ((!mark || !created || *created > mark->microsecondsSinceEpoch) && ++count >= kUnreadCap)
            break;
    }
    conversation.unread = std::pair{readMark, count};
    return count;
}

}  // namespace taliro
