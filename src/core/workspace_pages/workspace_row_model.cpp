#include "core/workspace_pages/workspace_row_model.h"

#include <algorithm>

namespace taliro::workspace_pages {

WorkspaceRowModel::WorkspaceRowModel(QObject* parent) : QAbstractListModel(parent) {}

void WorkspaceRowModel::setRows(std::shared_ptr<const void> keepAlive, std::vector<WorkspaceRow> rows)
{
    // The old rows may point into the old document: keep it until they are replaced.
    auto previousDocument = std::move(m_keepAlive);
    m_keepAlive = std::move(keepAlive);

    const std::size_t oldCount = m_rows.size();
    const std::size_t newCount = rows.size();
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_rows[prefix].looksLike(rows[prefix]))
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && m_rows[oldCount - 1 - suffix].looksLike(rows[newCount - 1 - suffix]))
        ++suffix;

    // The middle part [prefix, count - suffix) differs: the overlap changes in place, the rest
    // is inserted or removed at its end.
    const std::size_t oldMiddle = oldCount - prefix - suffix;
    const std::size_t newMiddle = newCount - prefix - suffix;
    const std::size_t overlap = std::min(oldMiddle, newMiddle);

    if (newMiddle < oldMiddle) {
        const int first = int(prefix + overlap);
        beginRemoveRows({}, first, int(prefix + oldMiddle) - 1);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + prefix + oldMiddle);
        endRemoveRows();
    } else if (newMiddle > oldMiddle) {
        const int first = int(prefix + oldMiddle);
        beginInsertRows({}, first, int(prefix + newMiddle) - 1);
        m_rows.insert(m_rows.begin() + first, rows.begin() + first, rows.begin() + prefix + newMiddle);
        endInsertRows();
    }
    // Every row takes its new entry pointer; only rows that look different are announced.
    m_rows = std::move(rows);
    if (overlap > 0)
        Q_EMIT dataChanged(index(int(prefix)), index(int(prefix + overlap) - 1));
    previousDocument.reset();
}

int WorkspaceRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WorkspaceRowModel::data(const QModelIndex& index, int role) const
{
    ++m_dataRequests;
    const WorkspaceRow* row = rowAt(index.row());
    if (!row || index.column() != 0)
        return {};
    switch (role) {
    case TitleRole:
        return row->title;
    case Qt::AccessibleTextRole:
        // What a sighted user reads on the card: the title, then the second line.
        return row->subtitle.isEmpty() ? row->title : row->title + QStringLiteral(" · ") + row->subtitle;
    case SubtitleRole:
        return row->subtitle;
    case IconRole:
        return int(row->icon);
    case TappableRole:
        return row->tappable;
    default:
        return {};
    }
}

const WorkspaceRow* WorkspaceRowModel::rowAt(int row) const
{
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return nullptr;
    return &m_rows[std::size_t(row)];
}

}  // namespace taliro::workspace_pages
