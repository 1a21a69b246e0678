#include "features/subject_planning/line_list_view.h"

#include "features/subject_planning/line_delegate.h"
#include "ui/clicked_row.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace taliro::subject_planning {

LineListView::LineListView(QWidget* parent)
    : ui::CardListView(parent), m_model(new LineListModel(this))
{
    setMouseTracking(true);
    showModel(m_model, new LineDelegate(this));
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
    if (row < 0 || row >= int(m_model->rows().size()))
        return {};
    return LineDelegate::actionRect(visualRect(m_model->index(row)), m_model->rows()[size_t(row)]);
}

void LineListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    const int clicked = ui::clickedRow(this, event);
    if (clicked < 0)
        return;
    const LineRow& row = m_model->rows()[size_t(clicked)];
    const bool actionable
        = row.action != LineAction::none && row.action != LineAction::chip && row.actionEnabled;
    if (actionable && actionRectOf(clicked).contains(event->position().toPoint()))
        Q_EMIT actionTriggered(clicked);
}

void LineListView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && currentIndex().isValid()) {
        const LineRow& row = m_model->rows()[size_t(currentIndex().row())];
        if (row.action != LineAction::none && row.action != LineAction::chip && row.actionEnabled)
            Q_EMIT actionTriggered(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace taliro::subject_planning
