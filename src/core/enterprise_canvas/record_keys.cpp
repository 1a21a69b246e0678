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
    m_keys.resize(size);
    for (RecordKey& key : m_keys)
        key = m_last += kGap;
    m_order = m_keys;
    m_ranks.clear();
}

RecordKey RecordKeys::insert(std::size_t index)
{
    index = std::min(index, m_keys.size());
    const RecordKey key = m_last += kGap;
    RecordKey rank = key;
    if (index < m_keys.size()) {
        if (m_order[index] - (index > 0 ? m_order[index - 1] : 0) < 2)
            renumber();
        const RecordKey below = index > 0 ? m_order[index - 1] : 0;
        rank = below + (m_order[index] - below) / 2;
        m_ranks.insert(key, rank);
    }
    m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(index), key);
    m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(index), rank);
    return key;
}

void RecordKeys::renumber()
{
    m_ranks.clear();
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        m_order[i] = (i + 1) * kGap;
        if (m_order[i] != m_keys[i])
            m_ranks.insert(m_keys[i], m_order[i]);
    }
}

void RecordKeys::erase(std::size_t index)
{
    if (index >= m_keys.size())
        return;
    if (!m_ranks.isEmpty())
        m_ranks.remove(m_keys[index]);
    m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(index));
    m_order.erase(m_order.begin() + static_cast<std::ptrdiff_t>(index));
}

void RecordKeys::erase(const std::vector<int>& indices)
{
    if (indices.empty())
        return;
    // The runs between removed records move down as blocks.
    auto write = static_cast<std::size_t>(indices.front());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const auto at = static_cast<std::size_t>(indices[i]);
        if (!m_ranks.isEmpty())
            m_ranks.remove(m_keys[at]);
        const std::size_t end = i + 1 < indices.size() ? static_cast<std::size_t>(indices[i + 1]) : m_keys.size();
        std::copy(m_keys.begin() + static_cast<std::ptrdiff_t>(at + 1), m_keys.begin() + static_cast<std::ptrdiff_t>(end),
                  m_keys.begin() + static_cast<std::ptrdiff_t>(write));
        std::copy(m_order.begin() + static_cast<std::ptrdiff_t>(at + 1), m_order.begin() + static_cast<std::ptrdiff_t>(end),
                  m_order.begin() + static_cast<std::ptrdiff_t>(write));
        write += end - at - 1;
    }
    m_keys.resize(write);
    m_order.resize(write);
}

int RecordKeys::indexOf(RecordKey key) const
{
    const RecordKey rank = rankOf(key);
    const auto at = std::lower_bound(m_order.begin(), m_order.end(), rank);
    if (at == m_order.end() || *at != rank)
        return -1;
    const auto index = static_cast<std::size_t>(at - m_order.begin());
    // A removed record's rank may since belong to another one.
    return m_keys[index] == key ? static_cast<int>(index) : -1;
}

}  // namespace taliro::canvas
