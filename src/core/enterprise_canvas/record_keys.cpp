/*
 * Gives each record a key that survives shifts in its index, by searching an ascending list of
 * ranks. Appended records use their key as rank and need no hash entry; a record whose rank
 * differs is entered in both hashes, which must change together. Key to index goes through the
 * rank and a binary search, index to key through the reverse hash. Callers must mirror each list
 * insert and removal here, or the indices drift apart.
 */
#include "core/enterprise_canvas/record_keys.h"

#include <algorithm>
#include <limits>

namespace taliro::canvas {

void RecordKeys::reset(std::size_t size)
{
    // Keys go on from the last list's, so a key kept from it finds nothing; they start over
    // only when they would run out.
    const RecordKey room = std::numeric_limits<RecordKey>::max() - m_last;
    if (room / kGap <= size + 1)
        m_last = 0;
    m_ranks.clear();
    m_ranks.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        m_ranks.push_back(m_last += kGap);
    m_rankOfKey.clear();
    m_keyOfRank.clear();
}

RecordKey RecordKeys::keyAt(std::size_t index) const
{
    if (index >= m_ranks.size())
        return 0;
    const RecordKey rank = m_ranks[index];
    return m_keyOfRank.isEmpty() ? rank : m_keyOfRank.value(rank, rank);
}

RecordKey RecordKeys::insert(std::size_t index)
{
    index = std::min(index, m_ranks.size());
    const RecordKey key = m_last += kGap;
    RecordKey rank = key;
    if (index < m_ranks.size()) {
        if (m_ranks[index] - (index > 0 ? m_ranks[index - 1] : 0) < 2)
            renumber();
        const RecordKey below = index > 0 ? m_ranks[index - 1] : 0;
        // Halfway between the neighbours: ranks 1048576 and 2097152 give 1572864. The gap of at
        // least 2 keeps the result strictly between them, so never 0.
        rank = below + (m_ranks[index] - below) / 2;
        m_rankOfKey.insert(key, rank);
        m_keyOfRank.insert(rank, key);
    }
    m_ranks.insert(m_ranks.begin() + static_cast<std::ptrdiff_t>(index), rank);
    return key;
}

void RecordKeys::renumber()
{
    std::vector<RecordKey> keys(m_ranks.size());
    // Keys are collected first because keyAt needs the old ranks and hashes, which are overwritten
    // below.
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = keyAt(i);
    m_rankOfKey.clear();
    m_keyOfRank.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        m_ranks[i] = (i + 1) * kGap;
        if (m_ranks[i] != keys[i]) {
            m_rankOfKey.insert(keys[i], m_ranks[i]);
            m_keyOfRank.insert(m_ranks[i], keys[i]);
        }
    }
}

// Without this, a later record appended or placed at the same rank could be reported under the
// removed record's key.
void RecordKeys::forget(RecordKey rank)
{
    if (m_keyOfRank.isEmpty())
        return;
    const auto found = m_keyOfRank.constFind(rank);
    if (found == m_keyOfRank.cend())
        return;
    m_rankOfKey.remove(*found);
    m_keyOfRank.erase(found);
}

void RecordKeys::erase(std::size_t index)
{
    if (index >= m_ranks.size())
        return;
    forget(m_ranks[index]);
    m_ranks.erase(m_ranks.begin() + static_cast<std::ptrdiff_t>(index));
}

void RecordKeys::erase(const std::vector<int>& indices)
{
    m_ranks.erase(indices, [this](RecordKey rank) { forget(rank); });
}

int RecordKeys::indexOf(RecordKey key) const
{
    // A key without an entry is tried as its own rank, which also covers removed and unknown keys.
    const RecordKey rank = m_rankOfKey.isEmpty() ? key : m_rankOfKey.value(key, key);
    const auto at = std::lower_bound(m_ranks.begin(), m_ranks.end(), rank);
    if (at == m_ranks.end() || *at != rank)
        return -1;
    const auto index = static_cast<std::size_t>(at - m_ranks.begin());
    // A removed record's rank may since belong to another one.
    return keyAt(index) == key ? static_cast<int>(index) : -1;
}

}  // namespace taliro::canvas
