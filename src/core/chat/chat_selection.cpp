/*
 * Works out which messages of the selected conversation are visible and signals how that list
 * changed. refresh() points m_visible either at the store's own list or at m_owned, a list made by
 * compute() when there is no store, a clear time is set or messages are pending. It then signals a
 * reset, or insertions and changed rows, judged against what the last call showed, which
 * m_shownKey and m_shownStore remember. m_visible is turned to the new list before each signal, so
 * a slot that reads it finds the new rows.
 */
#include "core/chat/chat_selection.h"

#include "core/chat/workspace_conversation.h"
#include "core/json/lenient.h"

#include <algorithm>
#include <string_view>

namespace taliro {

namespace {

// Stands in for an absent document, so compute() takes its usual path and finds no messages.
const SectionedDocument& emptyDocument()
{
    static const SectionedDocument kEmpty;
    return kEmpty;
}

}  // namespace

// ---- which messages belong to a conversation ----

bool ChatTextMatch::operator()(const JsonValue& value) const
{
    if (const boost::json::string* raw = value.if_string()) {
        // Settled first because front() and back() need at least one character.
        if (raw->empty())
            return m_text.isEmpty();
        // With printable ASCII at both ends there is nothing to trim, so the bytes are compared
        // without making a QString: "u1" is settled here, " u1" goes on to textValue(). Bytes
        // outside ASCII fail the test, as they could be part of a Unicode space.
        const auto plain = [](char c) { return c > 0x20 && c < 0x7F; };
        if (plain(raw->front()) && plain(raw->back()))
            return std::string_view(raw->data(), raw->size())
                == std::string_view(m_utf8.constData(), std::size_t(m_utf8.size()));
    }
    return textValue(value) == m_text;
}

ChatConversationMatch::ChatConversationMatch(const QString& kind, const QString& id,
                                             const QString& me)
    : m_group(kind == QLatin1String(chatkind::kGroup)), m_id(id), m_me(me)
{ }

bool ChatConversationMatch::operator()(const JsonObject& message) const
{
    // Any kind other than the group one is treated as direct.
    if (m_group)
        return m_id(field(message, messagekey::kGroupId));
    const JsonValue& from = field(message, messagekey::kFromUserId);
    const JsonValue& to = field(message, messagekey::kToUserId);
    // Both directions belong: with me u1 and id u2, u1 to u2 and u2 to u1 match, u1 to u3 does
    // not.
    return (m_me(from) && m_id(to)) || (m_id(from) && m_me(to));
}

// ---- the selection ----

QString ChatSelection::key() const
{
    return conversationKey(m_kind, m_id.value_or(QString()));
}

bool ChatSelection::setSection(ChatSection section)
{
    if (m_section == section)
        return false;
    m_section = section;
    return true;
}

// Only stores the choice; the visible list and its signals follow at the next refresh(), which
// notices the new key.
void ChatSelection::select(const QString& kind, const QString& id)
{
    m_kind = kind;
    m_id = id;
}

void ChatSelection::reset()
{
    m_section = ChatSection::groups;
    m_kind = QString::fromLatin1(chatkind::kGroup);
    m_id.reset();
}

// Pending messages are not in the store's list, so one for this conversation makes refresh() show
// a computed list instead.
bool ChatSelection::hasPendingFor(const Sources& sources) const
{
    if (!m_id || !sources.pending)
        return false;
    const ChatConversationMatch belongs(m_kind, *m_id, sources.userId);
    return std::any_of(sources.pending->begin(), sources.pending->end(),
                       [&](const PendingMessage& pending) { return belongs(pending.message); });
}

// ---- the visible messages ----

std::vector<JsonObject> ChatSelection::compute(const Sources& sources) const
{
    std::vector<JsonObject> out;
    if (!m_id)
        return out;
    const QString& kind = m_kind;
    const QString& id = *m_id;
    const SectionedDocument& document = sources.document ? *sources.document : emptyDocument();
    const ChatConversationMatch belongs(kind, id, sources.userId);
    // Empty when the clear time can't be parsed, and then nothing is hidden.
    const auto clear = parseAppDateTime(JsonValue(fromQString(sources.clearedAt)));
    const auto shown = [&](const JsonObject& message) {
        if (!clear)
            return true;
        const auto created = parseAppDateTime(field(message, messagekey::kCreatedAt));
        // A message made at the very instant of clearing is hidden, one made a microsecond later
        // is shown. A message without a readable time stays visible.
        return !created || created->microsecondsSinceEpoch > clear->microsecondsSinceEpoch;
    };
    std::vector<JsonObject> pending;
    if (sources.pending) {
        for (const PendingMessage& message : *sources.pending) {
            if (belongs(message.message))
                pending.push_back(message.message);
        }
    }
    // This branch returns before the sort and the limit below, so older pages already loaded are
    // not cut off.
    if (sources.store) {
        const MessageList& stored = sources.store->messages();
        std::vector<JsonObject> loaded(stored.begin(), stored.end());
        std::vector<JsonObject> merged
            = pending.empty() ? std::move(loaded) : mergeWorkspaceMessages(loaded, pending);
        if (!clear)
            return merged;
        for (JsonObject& message : merged) {
            if (shown(message))
                out.push_back(std::move(message));
        }
        return out;
    }
    // The conversation's own messages through the index when the sidebar has had it made for this
    // document; else (a hidden page makes none) or when it does not fit, the whole list.
    const std::optional<std::vector<const JsonObject*>> own
        = sources.index ? sources.index->messagesIn(document, kind, key()) : std::nullopt;
    // These rows are already the conversation's own, so only the clear time is checked.
    if (own) {
        for (const JsonObject* message : *own) {
            if (shown(*message))
                out.push_back(*message);
        }
    } else if (const JsonArray* array
               = field(document,
                       kind == QLatin1String(chatkind::kGroup) ? "groupMessages" : "directMessages")
                     .if_array()) {
        for (const JsonValue& entry : *array) {
            const JsonObject* message = entry.if_object();
            if (!message) {
                // A non-map entry reads as an empty map, which belongs to no conversation.
                continue;
            }
            if (belongs(*message) && shown(*message))
                out.push_back(*message);
        }
    }
    // Appended at the end first; the sort below puts them in their place by time.
    for (JsonObject& message : pending) {
        if (shown(message))
            out.push_back(std::move(message));
    }
    sortMessagesByCreatedAt(out);
    // Drops rows from the front and keeps the last kRecentMessageLimit: three rows over the limit
    // lose the first three. The size check keeps the subtraction from reaching before the
    // beginning.
    if (out.size() > std::size_t(kRecentMessageLimit))
        out.erase(out.begin(), out.end() - kRecentMessageLimit);
    return out;
}

void ChatSelection::refresh(const Sources& sources, bool reset,
                            const ConversationMessageStore::Change* change)
{
    const QString current = key();
    const bool sameConversation = current == m_shownKey;
    m_shownKey = current;
    // Read before m_visible is turned elsewhere: pointing at anything but m_owned means a store's
    // list was shown.
    const bool wasStore = m_visible != &m_owned;
    const std::shared_ptr<ConversationMessageStore> store = m_id ? sources.store : nullptr;
    // The store's list can be shown without a copy only when there is nothing to filter out and
    // nothing to add.
    const bool showStore = store && sources.clearedAt.isEmpty() && !hasPendingFor(sources);
    if (showStore) {
        const MessageList& next = store->messages();
        if (reset || !sameConversation) {
            m_visible = &next;
            // Holding the store keeps alive the list m_visible points into.
            m_shownStore = store;
            m_owned.clear();
            Q_EMIT messagesReset();
        } else if (wasStore && m_visible == &next) {
            // The store changed in place (or not at all): it says how.
            if (change)
                emitChange(*change, next.size());
        } else if (!wasStore) {
            // From an own list to the store's, as when the last pending message has gone. The old
            // rows are still in m_owned, so the difference can be told instead of a reset.
            m_visible = &next;
            m_shownStore = store;
            const MessageList previous = std::move(m_owned);
            m_owned.clear();
            emitDifference(previous, next);
        } else {
            // Another store object for the same conversation: its list is not compared with the
            // old one, so views start afresh.
            m_visible = &next;
            m_shownStore = store;
            Q_EMIT messagesReset();
        }
        return;
    }
    // Passes the local `store`, which is null when nothing is selected, in place of sources.store.
    std::vector<JsonObject> computed
        = compute(Sources{sources.document, sources.index, sources.userId, sources.clearedAt, store,
                          sources.pending});
    MessageList next(std::make_move_iterator(computed.begin()),
                     std::make_move_iterator(computed.end()));
    // A store shown until now that has just changed no longer holds the old rows.
    const bool previousKnown = !(wasStore && change && !change->empty());
    if (reset || !sameConversation || !previousKnown) {
        m_owned = std::move(next);
        m_visible = &m_owned;
        // Let go only after m_visible points at m_owned, since this may free the store.
        m_shownStore.reset();
        Q_EMIT messagesReset();
    } else if (wasStore) {
        // The store's list is compared with, so it is kept until then.
        const std::shared_ptr<ConversationMessageStore> shown = std::move(m_shownStore);
        // Bound to the store's list before m_visible turns to m_owned, so it goes on naming the
        // old rows.
        const MessageList& previous = *m_visible;
        m_owned = std::move(next);
        m_visible = &m_owned;
        emitDifference(previous, m_owned);
    } else {
        // Moved out first, because the next line overwrites the rows to compare with.
        const MessageList previous = std::move(m_owned);
        m_owned = std::move(next);
        m_visible = &m_owned;
        emitDifference(previous, m_owned);
    }
}

void ChatSelection::messageShownChanged(const QString& id)
{
    // Pending messages are the newest: looked for from the end.
    const MessageList& shown = *m_visible;
    // The index is tested and then lowered, so three rows are visited as 2, 1, 0 and an empty list
    // not at all. An unknown id signals nothing.
    for (std::size_t i = shown.size(); i-- > 0;) {
        if (textValue(field(shown[i], messagekey::kId)) == id) {
            Q_EMIT messagesChanged(int(i), int(i));
            return;
        }
    }
}

void ChatSelection::emitChange(const ConversationMessageStore::Change& change, std::size_t size)
{
    if (change.reset) {
        Q_EMIT messagesReset();
        return;
    }
    if (change.insertedCount > 0) {
        // The end is tested before the top, so rows put into an empty list (first 0, count 5, size
        // 5) count as added at the end. Rows in the middle have no signal of their own and cause a
        // reset, which covers replaced rows too.
        if (std::size_t(change.insertedFirst + change.insertedCount) == size) {
            Q_EMIT messagesInsertedAtEnd(change.insertedCount);
        } else if (change.insertedFirst == 0) {
            Q_EMIT messagesInsertedAtTop(change.insertedCount);
        } else {
            Q_EMIT messagesReset();
            return;
        }
    }
    // Sends one range from the front to the back entry: replaced rows 3 and 7 are told as 3 to 7.
    // This relies on the rows being in ascending order.
    if (!change.replacedRows.empty())
        Q_EMIT messagesChanged(change.replacedRows.front(), change.replacedRows.back());
}

void ChatSelection::emitDifference(const MessageList& previous, const MessageList& next)
{
    // Rows added above or below the old ones, the old ones in their order; else a reset.
    const auto sameId
        = [](const JsonObject& a, const JsonObject& b) { return messageKey(a) == messageKey(b); };
    const std::size_t oldSize = previous.size();
    const std::size_t newSize = next.size();
    // Also protects the comparisons below, which read as many rows from `next` as `previous` has.
    if (newSize < oldSize) {
        Q_EMIT messagesReset();
        return;
    }
    const std::size_t added = newSize - oldSize;
    std::size_t offset = 0;
    // The old rows are looked for at the bottom of the new list first, then at its top. From [b,
    // c] to [a, b, c] gives offset 1; to [b, c, d] fails here and passes the second test with
    // offset 0. Equal sizes also use the second test.
    if (std::equal(previous.begin(), previous.end(), next.begin() + std::ptrdiff_t(added), sameId)
        && added > 0)
        offset = added;
    else if (!std::equal(previous.begin(), previous.end(), next.begin(), sameId)) {
        Q_EMIT messagesReset();
        return;
    }
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < oldSize; ++i) {
        // Ids match by now, so this finds rows whose content differs. They are numbered in the new
        // list: old row 0 with two rows added above is row 2.
        if (previous[i] != next[i + offset]) {
            if (first < 0)
                first = int(i + offset);
            last = int(i + offset);
        }
    }
    // Insertions are told before changes because the changed rows' numbers count the inserted
    // ones.
    if (added > 0) {
        if (offset > 0)
            Q_EMIT messagesInsertedAtTop(int(added));
        else
            Q_EMIT messagesInsertedAtEnd(int(added));
    }
    if (first >= 0)
        Q_EMIT messagesChanged(first, last);
}

}  // namespace taliro
