#pragma once

// The loaded messages of one conversation, indexed by id and kept in creation order, so that a
// page merges in time proportional to the page (plus one block move) and a view learns exactly
// which rows came or changed. The order is the one mergeWorkspaceMessages gives: the messages
// without id first, then the others by "createdAt", those of one time in the order they came.
// Each keyed message carries a stamp (its time and when it came) that is unique and increases
// along the list, so the index finds any message by binary search however many share its time.

#include "core/json/json.h"

#include <QHash>
#include <QString>

#include <compare>

#include <deque>
#include <optional>
#include <vector>

namespace taliro {

// Messages in the order they are shown; a double-ended queue so that a page lands at either end
// without moving the rest.
using MessageList = std::deque<JsonObject>;

class ConversationMessageStore
{
public:
    struct Change
    {
        // Rows [insertedFirst, insertedFirst + insertedCount) are new.
        int insertedFirst = -1;
        int insertedCount = 0;
        // Rows replaced in place (after the insertion, in the new numbering).
        std::vector<int> replacedRows;
        // Anything else: the rows moved about.
        bool reset = false;

        bool empty() const { return insertedCount == 0 && replacedRows.empty() && !reset; }
    };

    // The later copy of an id wins whole; a page whose messages all carry readable times merges
    // in place, anything else through a full merge (reported as a reset).
    Change merge(const std::vector<JsonObject>& page);

    const MessageList& messages() const { return m_messages; }
    std::size_t size() const { return m_messages.size(); }

private:
    // A keyed message's place in the order: its creation time, then when it came.
    struct Stamp
    {
        qint64 micros = 0;
        quint64 arrival = 0;
        friend auto operator<=>(const Stamp&, const Stamp&) = default;
    };

    void rebuildIndex();
    std::optional<std::size_t> indexOf(const Stamp& stamp) const;

    MessageList m_messages;  // [0, m_keyless) without id, then by stamp
    std::size_t m_keyless = 0;
    std::deque<Stamp> m_stamps;  // parallel to m_messages (the keyless hold empty ones)
    QHash<QString, Stamp> m_index;  // id -> stamp
    quint64 m_nextArrival = 0;
    bool m_allTimed = true;  // every keyed message has a readable time
};

}  // namespace taliro
