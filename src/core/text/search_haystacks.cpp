#include "core/text/search_haystacks.h"

#include <algorithm>

namespace taliro {

namespace {

// Between two rows' texts (each row is searched on its own, so what it is does not matter).
constexpr QChar kSeparator = u'\n';

}  // namespace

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
    chunk.text += kSeparator;
    ++m_size;
}

void SearchHaystacks::pushFront(const QString& text)
{
    if (m_chunks.empty() || m_chunks.front().ends.size() >= kChunkRows)
        m_chunks.emplace_front();
    Chunk& chunk = m_chunks.front();
    const qsizetype shift = text.size() + 1;
    chunk.text.prepend(kSeparator);
    chunk.text.prepend(text);
    for (qsizetype& end : chunk.ends)
        end += shift;
    chunk.ends.insert(chunk.ends.begin(), text.size());
    ++m_size;
}

std::pair<SearchHaystacks::Chunk*, std::size_t> SearchHaystacks::find(std::size_t row)
{
    for (Chunk& chunk : m_chunks) {
        if (row < chunk.ends.size())
            return {&chunk, row};
        row -= chunk.ends.size();
    }
    return {nullptr, 0};
}

void SearchHaystacks::replace(std::size_t row, const QString& text)
{
    const auto [chunk, i] = find(row);
    if (!chunk)
        return;
    const qsizetype start = chunk->startOf(i);
    const qsizetype shift = text.size() - (chunk->ends[i] - start);
    chunk->text.replace(start, chunk->ends[i] - start, text);
    for (std::size_t j = i; j < chunk->ends.size(); ++j)
        chunk->ends[j] += shift;
}

QString SearchHaystacks::at(std::size_t row) const
{
    const auto [chunk, i] = const_cast<SearchHaystacks*>(this)->find(row);
    if (!chunk)
        return {};
    const qsizetype start = chunk->startOf(i);
    return chunk->text.mid(start, chunk->ends[i] - start);
}

std::vector<int> SearchHaystacks::rowsContaining(const QString& needle) const
{
    std::vector<int> rows;
    if (needle.isEmpty())
        return rows;
    int row = 0;
    for (const Chunk& chunk : m_chunks) {
        const QStringView text(chunk.text);
        qsizetype start = 0;
        for (const qsizetype end : chunk.ends) {
            if (end - start >= needle.size() && text.sliced(start, end - start).contains(needle))
                rows.push_back(row);
            start = end + 1;
            ++row;
        }
    }
    return rows;
}

}  // namespace taliro
