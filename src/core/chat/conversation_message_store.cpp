/*
 * Merges pages of messages into one ordered list and reports which rows changed. A page is first
 * reduced to one entry per id, then split into replacements, messages without id and new keyed
 * ones. When times allow, these are applied in that order to the list, its parallel stamps and the
 * index; otherwise the whole list is merged anew and rebuildIndex derives the rest from it. Since
 * the index maps an id to a stamp and not to a row, insertions leave its entries valid.
 */
#include "core/chat/conversation_message_store.h"

#include "core/chat/workspace_conversation.h"
#include "core/json/lenient.h"

#include <algorithm>

namespace taliro {

namespace {

// Points into the page handed to merge, so it must not outlive that call.
struct Incoming
{
    const JsonObject* message;
    QString key;
    qint64 micros;
};

}  // namespace

// Derives stamps, index and counters from m_messages alone, which must already be in final order
// with the messages without id in front.
void ConversationMessageStore::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(qsizetype(m_messages.size()));
    m_stamps.assign(m_messages.size(), Stamp{});
    m_keyless = 0;
    m_allTimed = true;
    // The list's own order is the arrival order from here on.
    m_nextArrival = 0;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        const QString key = messageKey(m_messages[i]);
        if (key.isEmpty()) {
            m_keyless = i + 1;
            continue;
        }
        const auto created = parseAppDateTime(field(m_messages[i], messagekey::kCreatedAt));
        if (!created)
            m_allTimed = false;
        // An unreadable time is stamped 0, which may break the rising order; m_allTimed is then
        // false and keeps merge away from the binary search.
        m_stamps[i] = Stamp{created ? created->microsecondsSinceEpoch : 0, m_nextArrival++};
        m_index.insert(key, m_stamps[i]);
    }
}

std::optional<std::size_t> ConversationMessageStore::indexOf(const Stamp& stamp) const
{
    // The search skips the leading empty stamps, which belong to messages without id.
    const auto begin = m_stamps.begin() + std::ptrdiff_t(m_keyless);
    const auto it = std::lower_bound(begin, m_stamps.end(), stamp);
    if (it == m_stamps.end() || *it != stamp)
        return std::nullopt;
    return std::size_t(it - m_stamps.begin());
}

ConversationMessageStore::Change
ConversationMessageStore::merge(const std::vector<JsonObject>& page)
{
    Change change;
    // The page's own duplicates: the later copy wins, at the place of the first.
    std::vector<Incoming> keyed;
    std::vector<const JsonObject*> keyless;
    QHash<QString, std::size_t> seen;
    // One unreadable time, stored or in the page, rules out the in-place path, because positions
    // could not be found by time.
    bool timed = m_allTimed;
    for (const JsonObject& message : page) {
        const QString key = messageKey(message);
        if (key.isEmpty()) {
            keyless.push_back(&message);
            continue;
        }
        const auto created = parseAppDateTime(field(message, messagekey::kCreatedAt));
        if (!created)
            timed = false;
        const qint64 micros = created ? created->microsecondsSinceEpoch : 0;
        // For a page of A at time 5, B at 6 and A again at 7, keyed ends up as A at 7, then B at
        // 6.
        if (const auto found = seen.constFind(key); found != seen.cend()) {
            keyed[*found].message = &message;
            keyed[*found].micros = micros;
        } else {
            seen.insert(key, keyed.size());
            keyed.push_back({&message, key, micros});
        }
    }

    // Replacements that keep their time stay where they are; a moved time needs the full merge.
    std::vector<Incoming> fresh;
    std::vector<std::pair<std::size_t, const JsonObject*>> replacements;
    // This pass only collects and changes no member, so falling back to the full merge can still
    // start from the untouched list.
    if (timed) {
        for (const Incoming& incoming : keyed) {
            const auto known = m_index.constFind(incoming.key);
            if (known == m_index.cend()) {
                fresh.push_back(incoming);
            } else if (known->micros == incoming.micros) {
                if (const auto at = indexOf(*known))
                    replacements.emplace_back(*at, incoming.message);
                else
                    timed = false;
            } else {
                timed = false;
            }
        }
    }
    if (!timed) {
        // Takes the original page, not the reduced one, and is followed by rebuildIndex because
        // the old stamps no longer match the rows.
        const std::vector<JsonObject> merged = mergeWorkspaceMessages(
            std::vector<JsonObject>(m_messages.begin(), m_messages.end()), page);
        m_messages.assign(merged.begin(), merged.end());
        rebuildIndex();
        change.reset = true;
        return change;
    }

    // Done before any insertion, since the positions found refer to the old numbering. A copy
    // equal to the stored one is not reported.
    for (const auto& [at, message] : replacements) {
        if (m_messages[at] != *message) {
            m_messages[at] = *message;
            change.replacedRows.push_back(int(at));
        }
    }
    if (!keyless.empty() && !fresh.empty()) {
        // Rows in two places at once: simpler told as a reset.
        change.reset = true;
    }

    if (!keyless.empty()) {
        std::vector<JsonObject> copies;
        copies.reserve(keyless.size());
        for (const JsonObject* message : keyless)
            copies.push_back(*message);
        // New messages without id go behind the stored ones of their kind, which keeps that block
        // in front of the keyed rows.
        const auto at = std::ptrdiff_t(m_keyless);
        m_messages.insert(m_messages.begin() + at, std::make_move_iterator(copies.begin()),
                          std::make_move_iterator(copies.end()));
        m_stamps.insert(m_stamps.begin() + at, keyless.size(), Stamp{});
        change.insertedFirst = int(m_keyless);
        change.insertedCount = int(keyless.size());
        m_keyless += keyless.size();
        // Replaced rows are all keyed and so lie behind the inserted block: with 2 messages
        // inserted, row 4 becomes row 6.
        for (int& row : change.replacedRows)
            row += int(keyless.size());
    }

    if (!fresh.empty()) {
        // By time; those of one time in the page's order, after every stored one of that time.
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const Incoming& a, const Incoming& b) { return a.micros < b.micros; });
        std::vector<JsonObject> copies;
        copies.reserve(fresh.size());
        std::vector<Stamp> stamps;
        stamps.reserve(fresh.size());
        for (const Incoming& incoming : fresh) {
            // The arrival number is higher than any given so far, so among equal times a new
            // message sorts after the stored ones.
            const Stamp stamp{incoming.micros, m_nextArrival++};
            m_index.insert(incoming.key, stamp);
            stamps.push_back(stamp);
            copies.push_back(*incoming.message);
        }

        // Tested first, because without keyed rows there is no newest or oldest stamp to compare
        // with.
        const bool noKeyed = m_stamps.size() == m_keyless;
        std::ptrdiff_t at = -1;
        // Both runs are sorted, so comparing their ends is enough. With stored times 10, 20, 30,
        // new ones at 30 and 40 are appended, 5 and 8 go before the oldest, and a single 10 is
        // interleaved, landing between 10 and 20.
        if (noKeyed || stamps.front() > m_stamps.back())
            at = std::ptrdiff_t(m_messages.size());  // after the newest
        else if (stamps.back() < m_stamps[m_keyless])
            at = std::ptrdiff_t(m_keyless);  // before the oldest
        if (at >= 0) {
            m_messages.insert(m_messages.begin() + at, std::make_move_iterator(copies.begin()),
                              std::make_move_iterator(copies.end()));
            m_stamps.insert(m_stamps.begin() + at, stamps.begin(), stamps.end());
            if (!change.reset) {
                change.insertedFirst = int(at);
                change.insertedCount = int(fresh.size());
                // Only rows at or behind the insertion point move: 3 messages put in at row 0 turn
                // row 4 into 7, while appending moves none.
                for (int& row : change.replacedRows) {
                    if (row >= at)
                        row += int(fresh.size());
                }
            }
        } else {
            // Interleaved: one merge of the two sorted runs.
            MessageList merged;
            std::deque<Stamp> mergedStamps;
            for (std::size_t i = 0; i < m_keyless; ++i) {
                merged.push_back(std::move(m_messages[i]));
                mergedStamps.push_back(Stamp{});
            }
            std::size_t i = m_keyless;
            std::size_t j = 0;
            while (i < m_messages.size() || j < copies.size()) {
                // The bounds are checked before either stamp is read. Stamps are unique, so no tie
                // needs deciding.
                const bool takeStored
                    = j == copies.size() || (i < m_messages.size() && m_stamps[i] < stamps[j]);
                if (takeStored) {
                    merged.push_back(std::move(m_messages[i]));
                    mergedStamps.push_back(m_stamps[i++]);
                } else {
                    merged.push_back(std::move(copies[j]));
                    mergedStamps.push_back(stamps[j++]);
                }
            }
            m_messages = std::move(merged);
            m_stamps = std::move(mergedStamps);
            change.reset = true;
        }
    }
    // A reset stands alone: row details gathered on the way would describe a numbering that no
    // longer holds.
    if (change.reset) {
        change.insertedFirst = -1;
        change.insertedCount = 0;
        change.replacedRows.clear();
    }
    // They were collected in the page's order, which need not be the list's.
    std::sort(change.replacedRows.begin(), change.replacedRows.end());
    return change;
}

}  // namespace taliro
