/*
 * Serves the resource rows together with the state of their buttons: shown or not, enabled or not,
 * and the one row whose button is chosen. That row is held as an index, so setRows() has to find
 * it again by id. Changes to the button state emit dataChanged for the rows they touch, which
 * makes a view repaint them.
 */
#include "features/subject_planning/resource_list_model.h"

#include "ui/row_list_view.h"

namespace taliro::subject_planning {

namespace {

// Indexed by ResourceListModel::Button, so the order has to match that enum.
const QString kButtonNames[2] = {QStringLiteral("编辑资料"), QStringLiteral("删除资料")};

}  // namespace

void ResourceListModel::setRows(std::vector<ResourceRow> rows)
{
    // The keyboard's chosen button stays on its resource when a refresh moves it.
    const ResourceRow* focused = rowAt(m_focusedRow);
    // The id is copied before the rows are replaced, because the pointer refers to a row of the
    // old list; afterwards it is only tested for null.
    const QString focusedId = focused ? focused->id : QString();
    replaceRows(std::move(rows));
    m_focusedRow = focused ? rowOf(focusedId) : -1;
}

void ResourceListModel::setActions(bool shown, bool enabled)
{
    if (shown == m_shown && enabled == m_enabled)
        return;
    m_shown = shown;
    m_enabled = enabled;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void ResourceListModel::setFocusedButton(int row, int button)
{
    const int previous = m_focusedRow;
    m_focusedRow = row;
    m_focusedButton = button;
    // The old row loses its highlight and the new one gains it, so both are reported. The range
    // checks let -1 stand for no row.
    if (previous >= 0 && previous < rowCount())
        Q_EMIT dataChanged(index(previous), index(previous));
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row), index(row));
}

QVariant ResourceListModel::data(const QModelIndex& index, int role) const
{
    const ResourceRow* row = rowAt(index.row());
    if (!row || index.parent().isValid())
        return {};
    ++m_dataCalls;
    switch (role) {
    case Qt::DisplayRole:
        return row->title;
    case Qt::AccessibleTextRole:
        // The title and its subject, category and date; the file line is the description, the
        // edit and delete buttons controls of their own.
        return row->title + QStringLiteral(" · ") + row->subtitle;
    case Qt::AccessibleDescriptionRole:
        return row->hasFile ? row->fileLine : QString();
    case ui::RowControlsRole:
        return m_shown ? QStringList{kButtonNames[0], kButtonNames[1]} : QStringList{};
    case KeyRole:
        return QStringLiteral("resource-") + row->id;
    // True only when the buttons are both shown and enabled; the control names above need them
    // only shown.
    case ActionsRole:
        return m_shown && m_enabled;
    case FocusedButtonRole:
        return focusedButton(index.row());
    case HasFileRole:
        return row->hasFile;
    default:
        return {};
    }
}

}  // namespace taliro::subject_planning
