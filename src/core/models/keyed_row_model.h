#pragma once

// A list model over a vector of row values whose rows have identity: each row has a key (the
// record's id) and a new list is taken in place by key. Rows whose record left are removed,
// records that came are inserted where they now stand, records that moved are moved (a few one
// by one; many, as a new sort order brings, in one layout change), and kept rows that look
// different are reported with dataChanged (with the roles that changed, where the model names
// them in `changedRoles`). Views keep their current row, selection and scroll position on the
// record, and whatever was opened on a row (a menu, an editor) stays attached to its record
// across a refresh.
//
// The key of a row is its `key` member when it has one, else its `id`. Rows with equal keys
// (records without an id, or listed twice) are told apart by their order among themselves.
// Kept rows are compared with `looksLike` when the row type has it, else with ==. A list where
// no row has a key (records without ids) keeps the rows that look the same at its start and its
// end and changes, inserts or removes only the part between them.

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace taliro {

// More single-row moves than this and a new order is taken as one re-ordering (one layout
// change) instead. A few moves are what a refresh mostly brings (a record edited to the top, a
// couple re-sorted); views follow them row by row and keep everything else. But each move is a
// pass over the whole list, in the model and in every view and proxy attached (rows shifted,
// persistent indexes moved, a layout), so a new sort order of thousands of rows as moves would
// hold the window for seconds; one re-ordering is one pass, however many rows move.
inline constexpr int kMaxRowMoves = 12;

// The steps that turn a list with `oldKeys` into one with `newKeys`, to apply in this order:
// removals (first and last row, from the back), moves (one row each, from a row to before the
// row `destination` of the list as it stands before that move, as QAbstractItemModel counts),
// then insertions (first and last row of the new list, ascending). The fewest moves are used:
// the longest run of kept rows already in order stays. When that takes more than `maxMoves`
// moves, `moves` is empty and `reorder` holds the new order of the kept rows instead.
struct KeyedRowSteps
{
    struct Move
    {
        int from = 0;
        int destination = 0;
    };
    std::vector<std::pair<int, int>> removals;
    std::vector<Move> moves;
    // After the removals, the row `reorderFirst + i` goes to row `reorderFirst + reorder[i]`;
    // the rows before and after that stretch stay where they are.
    int reorderFirst = 0;
    std::vector<int> reorder;
    std::vector<std::pair<int, int>> insertions;
};

KeyedRowSteps keyedRowSteps(const std::vector<QString>& oldKeys,
                            const std::vector<QString>& newKeys, int maxMoves = kMaxRowMoves);

template<typename Row>
QString rowKey(const Row& row)
{
    if constexpr (requires { row.key; })
        return row.key;
    else
        return row.id;
}

// The row of a model that reads what it shows on demand from elsewhere (a controller's list):
// it keeps only the key of each row and finds the record by that key when asked for data, so
// every step of an update reads consistently. Such a model reports every kept row as changed.
struct KeyOnlyRow
{
    QString key;
    friend bool operator==(const KeyOnlyRow&, const KeyOnlyRow&) = default;
};

// The row of `rows` whose key is `key`, or null: how an action that outlived its moment finds
// its record in the current list.
template<typename Row>
const Row* findByKey(const std::vector<Row>& rows, const QString& key)
{
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&key](const Row& row) { return rowKey(row) == key; });
    return found == rows.end() ? nullptr : &*found;
}

template<typename Row>
class KeyedRowModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    const Row* rowAt(int row) const
    {
        return row >= 0 && row < int(m_rows.size()) ? &m_rows[row] : nullptr;
    }

    const std::vector<Row>& rows() const { return m_rows; }

    // The row of the record with `key` now; -1 when it is not listed.
    int rowOf(const QString& key) const
    {
        for (int i = 0; i < int(m_rows.size()); ++i) {
            if (rowKey(m_rows[i]) == key)
                return i;
        }
        return -1;
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

protected:
    // A list of other records altogether (another tab): a reset, no diff.
    void resetRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    // `everyRowChanged` reports every kept row as changed (something all rows show has changed).
    void replaceRows(std::vector<Row> rows, bool everyRowChanged = false)
    {
        std::vector<QString> oldKeys;
        oldKeys.reserve(m_rows.size());
        for (const Row& row : m_rows)
            oldKeys.push_back(rowKey(row));
        std::vector<QString> newKeys;
        newKeys.reserve(rows.size());
        for (const Row& row : rows)
            newKeys.push_back(rowKey(row));
        const auto empty = [](const QString& key) { return key.isEmpty(); };
        if (std::all_of(oldKeys.begin(), oldKeys.end(), empty)
            && std::all_of(newKeys.begin(), newKeys.end(), empty))
            keyByLooks(rows, oldKeys, newKeys);
        const KeyedRowSteps steps = keyedRowSteps(oldKeys, newKeys, m_maxRowMoves);

        for (const auto& [first, last] : steps.removals) {
            beginRemoveRows({}, first, last);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            endRemoveRows();
        }
        for (const KeyedRowSteps::Move& move : steps.moves) {
            beginMoveRows({}, move.from, move.from, {}, move.destination);
            const auto from = m_rows.begin() + move.from;
            if (move.destination > move.from)
                std::rotate(from, from + 1, m_rows.begin() + move.destination);
            else
                std::rotate(m_rows.begin() + move.destination, from, from + 1);
            endMoveRows();
        }
        if (!steps.reorder.empty())
            reorderRows(steps.reorderFirst, steps.reorder);
        for (const auto& [first, last] : steps.insertions) {
            beginInsertRows({}, first, last);
            m_rows.insert(m_rows.begin() + first, rows.begin() + first, rows.begin() + last + 1);
            endInsertRows();
        }

        // Every row takes its new value; only those that look different are announced, a run of
        // them at a time, with the roles that changed when the model can tell.
        struct Changed
        {
            int first = 0;
            int last = 0;
            QList<int> roles;
        };
        std::vector<Changed> changed;
        for (int i = 0; i < int(rows.size()); ++i) {
            if (!everyRowChanged && looksSame(m_rows[i], rows[i]))
                continue;
            const QList<int> roles
                = everyRowChanged ? QList<int>() : changedRoles(m_rows[i], rows[i]);
            if (!changed.empty() && changed.back().last == i - 1) {
                Changed& run = changed.back();
                run.last = i;
                if (run.roles.isEmpty() || roles.isEmpty()) {
                    run.roles.clear();
                } else {
                    for (int role : roles) {
                        if (!run.roles.contains(role))
                            run.roles.append(role);
                    }
                }
            } else {
                changed.push_back({i, i, roles});
            }
        }
        m_rows = std::move(rows);
        for (const Changed& run : changed)
            Q_EMIT dataChanged(index(run.first), index(run.last), run.roles);
    }

    // The roles whose data differs between `before` and `after`, two values of one record that
    // do not look the same; none names every role (what a model that cannot tell answers).
    virtual QList<int> changedRoles(const Row& before, const Row& after) const
    {
        Q_UNUSED(before);
        Q_UNUSED(after);
        return {};
    }

    // For comparisons only (a benchmark of the moves one by one): more moves than `moves` before
    // a new order is taken as one re-ordering (kMaxRowMoves).
    void setMaxRowMoves(int moves) { m_maxRowMoves = moves; }

private:
    // One layout change: the row `first + i` goes to `first + reorder[i]`, and every persistent
    // index (a view's current row and selection, a proxy's mapping) goes with its row.
    void reorderRows(int first, const std::vector<int>& reorder)
    {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> source(reorder.size());
        for (int i = 0; i < int(reorder.size()); ++i)
            source[size_t(reorder[size_t(i)])] = i;
        std::vector<Row> ordered;
        ordered.reserve(reorder.size());
        for (int from : source)
            ordered.push_back(std::move(m_rows[size_t(first + from)]));
        std::move(ordered.begin(), ordered.end(), m_rows.begin() + first);

        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& held : before) {
            const int at = held.row() - first;
            after.append(at >= 0 && at < int(reorder.size())
                             ? index(first + reorder[size_t(at)], held.column())
                             : held);
        }
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Keys for rows without identity: the rows that look the same at the start and at the end
    // are the same rows, and so are as many rows between them as both lists have there.
    void keyByLooks(const std::vector<Row>& rows, std::vector<QString>& oldKeys,
                    std::vector<QString>& newKeys) const
    {
        const int oldCount = int(m_rows.size());
        const int newCount = int(rows.size());
        int prefix = 0;
        while (prefix < oldCount && prefix < newCount && looksSame(m_rows[prefix], rows[prefix]))
            ++prefix;
        int suffix = 0;
        while (suffix < oldCount - prefix && suffix < newCount - prefix
               && looksSame(m_rows[oldCount - 1 - suffix], rows[newCount - 1 - suffix]))
            ++suffix;
        const int overlap = std::min(oldCount, newCount) - prefix - suffix;
        const auto key = [&](int row, int count, const char* extra) {
            if (row < prefix + overlap)
                return QString::number(row);
            if (row >= count - suffix)
                return QLatin1Char('-') + QString::number(count - row);
            return QLatin1String(extra) + QString::number(row);
        };
        for (int i = 0; i < oldCount; ++i)
            oldKeys[size_t(i)] = key(i, oldCount, "old");
        for (int i = 0; i < newCount; ++i)
            newKeys[size_t(i)] = key(i, newCount, "new");
    }

    static bool looksSame(const Row& a, const Row& b)
    {
        if constexpr (requires { a.looksLike(b); })
            return a.looksLike(b);
        else
            return a == b;
    }

    std::vector<Row> m_rows;
    int m_maxRowMoves = kMaxRowMoves;
};

}  // namespace taliro
