#pragma once

// A list model over a vector of row values that takes each new list in place: rows that differ
// are reported as changed, extra rows are inserted or removed at the end, so views keep their
// scroll position, current row and painted cache across refreshes.

#include <QAbstractListModel>

#include <algorithm>
#include <iterator>
#include <vector>

namespace taliro::ui {

template <typename Row>
class RowVectorModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    const Row* rowAt(int row) const
    {
        return row >= 0 && row < int(m_rows.size()) ? &m_rows[row] : nullptr;
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

protected:
    // `everyRowChanged` reports every kept row as changed (something all rows show has changed).
    void replaceRows(std::vector<Row> rows, bool everyRowChanged = false)
    {
        const int oldCount = int(m_rows.size());
        const int newCount = int(rows.size());
        if (newCount < oldCount) {
            beginRemoveRows({}, newCount, oldCount - 1);
            m_rows.resize(newCount);
            endRemoveRows();
        }
        int first = -1;
        int last = -1;
        for (int i = 0; i < std::min(oldCount, newCount); ++i) {
            if (!everyRowChanged && m_rows[i] == rows[i])
                continue;
            m_rows[i] = std::move(rows[i]);
            if (first < 0)
                first = i;
            last = i;
        }
        if (first >= 0)
            Q_EMIT dataChanged(index(first), index(last));
        if (newCount > oldCount) {
            beginInsertRows({}, oldCount, newCount - 1);
            if (oldCount == 0) {
                m_rows = std::move(rows);
            } else {
                m_rows.reserve(newCount);
                std::move(rows.begin() + oldCount, rows.end(), std::back_inserter(m_rows));
            }
            endInsertRows();
        }
    }

private:
    std::vector<Row> m_rows;
};

}  // namespace taliro::ui
