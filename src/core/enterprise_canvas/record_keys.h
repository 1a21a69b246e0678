#pragma once

// Keys for the records of one list that stay with their record while others are inserted or
// removed before it. An index over the list holds keys instead of list indices, which every
// insert or removal near the front would shift all through the index; a key's current index is
// a binary search away. A key is never handed out twice, so a removed record's key answers -1.
//
// Each record has a rank, ascending with the list, that the search runs over. A record appended
// at the end ranks by its key; one inserted before others takes a rank between its neighbours,
// and when there is none left there every rank is numbered again (the keys stay).

#include "core/enterprise_canvas/block_vector.h"

#include <QHash>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace taliro::canvas {

using RecordKey = quint64;

class RecordKeys
{
public:
    // Keys for a new list of `size` records (none of them used before).
    void reset(std::size_t size);
    // A record inserted at `index` (at most size()); its key.
    RecordKey insert(std::size_t index);
    void erase(std::size_t index);
    // Records removed from `indices`, ascending, without repeats, each below size().
    void erase(const std::vector<int>& indices);

    std::size_t size() const { return m_ranks.size(); }
    // 0 (no record's key) past the end.
    RecordKey keyAt(std::size_t index) const;
    // The record's index; -1 once it is removed, or for a key never handed out.
    int indexOf(RecordKey key) const;

private:
    static constexpr RecordKey kGap = RecordKey(1) << 20;
    void renumber();
    void forget(RecordKey rank);

    // The rank of each record, ascending; in blocks, so that an insert or removal near the
    // front does not move every rank after it.
    BlockVector<RecordKey> m_ranks;
    // The records whose rank is not their key, both ways.
    QHash<RecordKey, RecordKey> m_rankOfKey;
    QHash<RecordKey, RecordKey> m_keyOfRank;
    RecordKey m_last = 0;  // the largest key handed out
};

}  // namespace taliro::canvas
