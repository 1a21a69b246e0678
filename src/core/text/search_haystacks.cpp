/*
 * Keeps the rows' texts end to end in chunks, where `ends` tells the rows apart. Each change to a
 * chunk's text must correct the ends from that row on, or later lookups and searches cut in the
 * wrong places. Additions touch the outermost chunk, while `at` and `replace` first go through
 * `locate`.
 */
#include "core/text/search_haystacks.h"

namespace taliro {

void SearchHaystacks::clear()
{
    m_chunks.clear();
    m_size = 0;
}

void SearchHaystacks::pushBack(const QString& text)
{
    if (m_chunks.empty() || m_chunks.back().ends.size() >= kChunkRows)
        m_chunks.emplace_back();
    Chunk& chunk = m_chunks.back();
    chunk.text += text;
    chunk.ends.push_back(chunk.text.size());
    ++m_size;
}

void SearchHaystacks::pushFront(const QString& text)
{
    if (m_chunks.empty() || m_chunks.front().ends.size() >= kChunkRows)
        m_chunks.emplace_front();
    Chunk& chunk = m_chunks.front();
    chunk.text.prepend(text);
    // The older rows move right by the new text's length: ends {3, 5} and a text of 2 units give
    // {2, 5, 7}.
    for (qsizetype& end : chunk.ends)
        end += text.size();
    chunk.ends.insert(chunk.ends.begin(), text.size());
    ++m_size;
}

std::pair<std::size_t, std::size_t> SearchHaystacks::locate(std::size_t row) const
{
    // Chunks at either end may be partly filled, so the row is counted down through them, not
    // divided by kChunkRows.
    std::size_t chunk = 0;
    for (; chunk < m_chunks.size() && row >= m_chunks[chunk].ends.size(); ++chunk)
        row -= m_chunks[chunk].ends.size();
    return {chunk, row};
}

void SearchHaystacks::replace(std::size_t row, const QString& text)
{
    const auto [c, i] = locate(row);
    if (c == m_chunks.size())
        return;
    Chunk& chunk = m_chunks[c];
    const qsizetype start = chunk.startOf(i);
    // With ends {2, 5, 7}, putting 1 unit in place of row 1's 3 gives a shift of -2 and ends {2,
    // 3, 5}.
    const qsizetype shift = text.size() - (chunk.ends[i] - start);
    chunk.text.replace(start, chunk.ends[i] - start, text);
    for (std::size_t j = i; j < chunk.ends.size(); ++j)
        chunk.ends[j] += shift;
}

QString SearchHaystacks::at(std::size_t row) const
{
    const auto [c, i] = locate(row);
    if (c == m_chunks.size())
        return {};
    const Chunk& chunk = m_chunks[c];
    const qsizetype start = chunk.startOf(i);
    return chunk.text.mid(start, chunk.ends[i] - start);
}

std::vector<int> SearchHaystacks::rowsContaining(const QString& needle) const
{
    std::vector<int> rows;
    // An empty needle would match every row.
    if (needle.isEmpty())
        return rows;
    int row = 0;
    for (const Chunk& chunk : m_chunks) {
        const QStringView text(chunk.text);
        qsizetype start = 0;
        for (const qsizetype end : chunk.ends) {
            if (end - start >= needle.size() && text.sliced(start, end - start).contains(needle))
                rows.push_back(row);
            start = end;
            ++row;
        }
    }
    return rows;
}

}  // namespace taliro
