/*
 * Builds lookup tables over the chat messages, service groups and contacts of the bootstrap
 * document, so that chat reads need not scan the document each time. The constructor files each
 * message under its group or its pair of users, sorts every conversation newest first and counts
 * messages by sender; the other methods only read the result. The tables hold plain pointers into
 * the document, so the index must be dropped whenever the document changes, as PlatformSimulator
 * does in documentChanged().
 */
#include "simulated_conversation_index.h"

#include "core/json/lenient.h"

#include <algorithm>

namespace taliro::platformsim {

namespace {

QString text(const JsonObject& map, const char* key)
{
    return textValue(field(map, key));
}

// An entry that is not an object is kept as a null pointer, so positions here equal those in the
// JSON list. Users of the result have to check for null.
std::vector<const JsonObject*> entriesOf(const JsonValue& list)
{
    std::vector<const JsonObject*> out;
    if (const JsonArray* array = list.if_array()) {
        out.reserve(array->size());
        for (const JsonValue& value : *array)
            out.push_back(value.if_object());
    }
    return out;
}

// Holds the parsed time beside the message, so that sorting does not parse the date at every
// comparison.
struct Timed
{
    qint64 micros;
    const JsonObject* message;
};

void sortNewestFirst(QHash<QString, std::vector<Timed>>& timed,
                     QHash<QString, SimulatedConversationIndex::Conversation>& out,
                     const char* senderKey)
{
    for (auto it = timed.begin(); it != timed.end(); ++it) {
        std::vector<Timed>& list = it.value();
        // The sort is stable, so messages with the same time keep their document order: times 5,
        // 9, 9 come out as the first 9, the second 9, then 5.
        std::stable_sort(list.begin(), list.end(),
                         [](const Timed& a, const Timed& b) { return a.micros > b.micros; });
        SimulatedConversationIndex::Conversation& conversation = out[it.key()];
        conversation.messages.reserve(list.size());
        for (const Timed& entry : list) {
            conversation.messages.push_back(entry.message);
            // Counting the senders here lets unreadCount() answer without a walk through the
            // messages when there is no read mark.
            ++conversation.sentBy[text(*entry.message, senderKey)];
        }
    }
}

}  // namespace

SimulatedConversationIndex::SimulatedConversationIndex(const JsonObject& document)
{
    const auto micros = [](const JsonObject& message) {
        const auto created = parseAppDateTime(field(message, "createdAt"));
        // A message without a readable time counts as 0 and so sorts behind those with a
        // present-day date.
        return created ? created->microsecondsSinceEpoch : 0;
    };
    QHash<QString, std::vector<Timed>> groups;
    if (const JsonArray* list = field(document, "groupMessages").if_array()) {
        for (const JsonValue& value : *list) {
            if (const JsonObject* message = value.if_object())
                groups[text(*message, "groupId")].push_back(Timed{micros(*message), message});
        }
    }
    QHash<QString, std::vector<Timed>> directs;
    if (const JsonArray* list = field(document, "directMessages").if_array()) {
        for (const JsonValue& value : *list) {
            if (const JsonObject* message = value.if_object())
                directs[directKey(text(*message, "fromUserId"), text(*message, "toUserId"))]
                    .push_back(Timed{micros(*message), message});
        }
    }
    sortNewestFirst(groups, m_groups, "userId");
    sortNewestFirst(directs, m_directs, "fromUserId");

    m_groupEntries = entriesOf(field(document, "serviceGroups"));
    m_contactEntries = entriesOf(field(document, "contactUsers"));
    // Positions are added in rising order, which entry() relies on. A user listed more than once
    // gets several positions, and null entries are filed under the empty id.
    for (std::size_t i = 0; i < m_contactEntries.size(); ++i) {
        const QString id = m_contactEntries[i] ? text(*m_contactEntries[i], "id") : QString();
        m_contactPositions[id].push_back(static_cast<qint64>(i));
    }
}

QString SimulatedConversationIndex::directKey(const QString& a, const QString& b)
{
    // The smaller id goes first, so both directions of a chat share one key: (u1, u2) and (u2, u1)
    // both give "u1", a newline, "u2".
    return a < b ? a + u'\n' + b : b + u'\n' + a;
}

const SimulatedConversationIndex::Conversation*
SimulatedConversationIndex::group(const QString& groupId) const
{
    // Null means that the group has no messages, not that the group does not exist.
    const auto found = m_groups.constFind(groupId);
    return found == m_groups.cend() ? nullptr : &found.value();
}

const SimulatedConversationIndex::Conversation*
SimulatedConversationIndex::direct(const QString& userId, const QString& otherId) const
{
    const auto found = m_directs.constFind(directKey(userId, otherId));
    return found == m_directs.cend() ? nullptr : &found.value();
}

const std::vector<qint64>& SimulatedConversationIndex::ownPositions(const QString& userId) const
{
    // The function returns a reference, so the empty result must be an object that outlives the
    // call.
    static const std::vector<qint64> kNone;
    const auto found = m_contactPositions.constFind(userId);
    return found == m_contactPositions.cend() ? kNone : found.value();
}

qint64 SimulatedConversationIndex::entryCount(const QString& userId) const
{
    // Users do not see themselves as a contact: 2 groups and 4 contacts, one of them the user,
    // give 5 entries.
    return static_cast<qint64>(m_groupEntries.size() + m_contactEntries.size()
                               - ownPositions(userId).size());
}

SimulatedConversationIndex::Entry SimulatedConversationIndex::entry(const QString& userId,
                                                                    qint64 index) const
{
    // Groups come first, then contacts. `index` must lie between 0 and entryCount() - 1 for the
    // same user, as it is not checked here.
    const auto groups = static_cast<qint64>(m_groupEntries.size());
    if (index < groups)
        return Entry{true, m_groupEntries[static_cast<std::size_t>(index)]};
    // The contact at `index - groups` of the list without the user's own entries.
    qint64 position = index - groups;
    // Each own entry at or before the position pushes it one further. With contacts a, me, b, me,
    // c the own positions are 1 and 3: position 2 moves to 3 and then to 4, which is c, while
    // position 1 moves to 2, which is b.
    for (const qint64 own : ownPositions(userId)) {
        if (own <= position)
            ++position;
        else
            break;
    }
    return Entry{false, m_contactEntries[static_cast<std::size_t>(position)]};
}

qint64 SimulatedConversationIndex::unreadCount(const Conversation& conversation,
                                               const QString& userId, bool group,
                                               const std::optional<QDateTime>& readMark)
{
    // Without a read mark, whatever others sent is unread: 5 messages, 2 of them the user's own,
    // give 3.
    if (!readMark)
        return static_cast<qint64>(conversation.messages.size())
            - conversation.sentBy.value(userId);
    qint64 unread = 0;
    for (const JsonObject* message : conversation.messages) {
        // The sender's key depends on the kind of chat and must match the one the constructor
        // counted by.
        if (text(*message, group ? "userId" : "fromUserId") == userId)
            continue;
        const auto created = parseAppDateTime(field(*message, "createdAt"));
        // A message sent exactly at the read mark counts as read. One without a readable time is
        // not counted here, though it is when there is no mark.
        if (created && created->toQDateTime() > *readMark)
            ++unread;
    }
    return unread;
}

}  // namespace taliro::platformsim
