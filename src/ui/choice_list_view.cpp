/*
 * Shows a column of choice cards and reports a pick through rowChosen(), whether it came from the
 * mouse or the keyboard. The view selects nothing itself: a card looks selected once the model
 * says so through its SelectedRole.
 */
#include "ui/choice_list_view.h"

#include "ui/choice_card_delegate.h"
#include "ui/clicked_row.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace taliro::ui {

void ChoiceListView::showCardColumn(QAbstractItemModel* model, int width)
{
    setModel(model);
    // A view does not own its delegate, so the delegate is made a child of the view.
    setItemDelegate(new ChoiceCardDelegate(this));
    // Holds because the delegate's size hint ignores the index.
    setUniformItemSizes(true);
    setFixedWidth(width);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void ChoiceListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    const int row = clickedRow(this, event);
    if (row >= 0)
        Q_EMIT rowChosen(row);
}

void ChoiceListView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Without a current row these keys go on to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && currentIndex().isValid()) {
        Q_EMIT rowChosen(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace taliro::ui
