#pragma once

// The loaded messages of one conversation, indexed by id and kept in creation order, so that a
// page merges in time proportional to the page (plus one block move) and a view learns exactly
// which rows came or changed. The order is the one mergeWorkspaceMessages gives: the messages
// without id first, then the others by "createdAt".

#include "core/json/json.h"

#include <QHash>
#include <QString>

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
    void rebuildIndex();
    std::optional<std::size_t> indexOf(const QString& key, qint64 micros) const;

    MessageList m_messages;  // [0, m_keyless) without id, then by time
    std::size_t m_keyless = 0;
    std::deque<qint64> m_times;          // creation time of each keyed message, parallel to m_messages
    QHash<QString, qint64> m_index;      // id -> creation time
    bool m_allTimed = true;              // every keyed message has a readable time
};

}  // namespace taliro
