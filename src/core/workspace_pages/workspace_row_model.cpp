/*
 * Feeds a list view from rows that may point into a shared document. A refresh swaps the document
 * and the rows together, and data() then answers from the current row. changedRoles and data()
 * have to agree: a role that reads another row field needs an entry in both, or views keep showing
 * the old value.
 */
#include "core/workspace_pages/workspace_row_model.h"

#include "core/json/lenient.h"

namespace taliro::workspace_pages {

WorkspaceRowModel::WorkspaceRowModel(QObject* parent) : KeyedRowModel<WorkspaceRow>(parent) { }

void WorkspaceRowModel::setRows(std::shared_ptr<const void> keepAlive,
                                std::vector<WorkspaceRow> rows)
{
    // The old rows may point into the old document: keep it until they are replaced.
    auto previousDocument = std::move(m_keepAlive);
    m_keepAlive = std::move(keepAlive);
    // Keys must be filled in before replaceRows matches old and new rows by them. A row with
    // neither key nor entry keeps its empty key.
    for (WorkspaceRow& row : rows) {
        if (row.key.isEmpty() && row.entry)
            row.key = textValue(field(*row.entry, "id"));
    }
    replaceRows(std::move(rows));
    previousDocument.reset();
}

QList<int> WorkspaceRowModel::changedRoles(const WorkspaceRow& before,
                                           const WorkspaceRow& after) const
{
    QList<int> roles;
    const bool title = before.title != after.title;
    const bool subtitle = before.subtitle != after.subtitle;
    if (title)
        roles.append(TitleRole);
    if (subtitle)
        roles.append(SubtitleRole);
    // The accessible text is built from both strings, so either change makes it stale; it is
    // listed once even when both changed.
    if (title || subtitle)
        roles.append(Qt::AccessibleTextRole);
    if (before.icon != after.icon)
        roles.append(IconRole);
    if (before.tappable != after.tappable)
        roles.append(TappableRole);
    return roles;
}

QVariant WorkspaceRowModel::data(const QModelIndex& index, int role) const
{
    // Counted before the row is looked up, so requests for an invalid row count too.
    ++m_dataRequests;
    const WorkspaceRow* row = rowAt(index.row());
    if (!row || index.column() != 0)
        return {};
    switch (role) {
    case TitleRole:
        return row->title;
    case Qt::AccessibleTextRole:
        // What a sighted user reads on the card: the title, then the second line.
        return row->subtitle.isEmpty() ? row->title
                                       : row->title + QStringLiteral(" · ") + row->subtitle;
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

}  // namespace taliro::workspace_pages
