/*
 * Feeds a LineListModel to a LineDelegate and turns opened rows into actionTriggered with the
 * row's key. A mouse release first records whether the point hit the button, then lets the base
 * class handle the click, which may reach press through rowOpened. Outside a click the record is
 * empty and press lets the row through.
 */
#include "features/subject_planning/line_list_view.h"

#include "features/subject_planning/line_delegate.h"

#include <QMouseEvent>

namespace taliro::subject_planning {

LineListView::LineListView(QWidget* parent)
    : ui::CardListView(parent), m_model(new LineListModel(this))
{
    setMouseTracking(true);
    showModel(m_model, new LineDelegate(this));
    setOpenableRole(LineListModel::ButtonEnabledRole);
    connect(this, &ui::RowListView::rowOpened, this, &LineListView::press);
}

void LineListView::setRows(std::vector<LineRow> rows)
{
    m_model->setRows(std::move(rows));
    fitHeight();
}

int LineListView::rowsHeight() const
{
    int height = 0;
    for (const LineRow& row : m_model->rows())
        height += LineDelegate::rowHeight(row);
    return height;
}

QRect LineListView::actionRectOf(int row) const
{
    const LineRow* shown = m_model->rowAt(row);
    return shown ? LineDelegate::actionRect(visualRect(m_model->index(row)), *shown) : QRect();
}

QRect LineListView::controlRect(const QModelIndex& index, int) const
{
    return index.isValid() && index.model() == m_model ? actionRectOf(index.row()) : QRect();
}

void LineListView::press(const QModelIndex& index)
{
    // A click beside the button opens nothing.
    if (m_clickOnButton && !*m_clickOnButton)
        return;
    if (const LineRow* row = m_model->rowAt(index.row()))
        Q_EMIT actionTriggered(row->key);
}

void LineListView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click opens the row (RowListView); only one on the button triggers its action.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Must be set before the base call, which may emit rowOpened, and cleared after it. A leftover
    // false would make press ignore a later Return key: no value means no click, not a miss.
    m_clickOnButton
        = index.isValid() && actionRectOf(index.row()).contains(event->position().toPoint());
    ui::CardListView::mouseReleaseEvent(event);
    m_clickOnButton.reset();
}

}  // namespace taliro::subject_planning
