#pragma once

// Search texts of a long list, one per row, kept for finding a query among them many times:
// rows are added at either end or replaced in place, and a search tells which rows hold the
// query. The texts lie one after another in chunks of up to kChunkRows rows rather than in a
// block of their own each, so a search over a million rows reads its memory in order; each row's
// text is searched on its own (a match never runs from one row into the next).

#include <QString>

#include <cstddef>
#include <deque>
#include <vector>

namespace taliro {

class SearchHaystacks
{
public:
    static constexpr std::size_t kChunkRows = 1024;

    std::size_t size() const { return m_size; }
    void clear();
    void pushBack(const QString& text);
    void pushFront(const QString& text);
    void replace(std::size_t row, const QString& text);
    // The rows whose text contains `needle` (not empty), in order.
    std::vector<int> rowsContaining(const QString& needle) const;
    // One row's text (for tests and checks).
    QString at(std::size_t row) const;

private:
    struct Chunk
    {
        QString text;  // the rows' texts, one after another
        std::vector<qsizetype> ends;  // where each row's text ends in `text`
        qsizetype startOf(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
    };
    // The index of the chunk holding `row` (the number of chunks when there is none) and the
    // row's place in it.
    std::pair<std::size_t, std::size_t> locate(std::size_t row) const;

    std::deque<Chunk> m_chunks;
    std::size_t m_size = 0;
};

}  // namespace taliro
