/*
 * Adds one signal, rowChosen, that mouse and keyboard share.
 */
#include "features/subject_planning/choice_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace taliro::subject_planning {

void ChoiceListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so selection is settled when rowChosen is emitted.
    QListView::mouseReleaseEvent(event);
    // The row under the release point counts; empty space gives an invalid index.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid())
        Q_EMIT rowChosen(index.row());
}

void ChoiceListView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Without a current row these keys go to QListView as usual.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        Q_EMIT rowChosen(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace taliro::subject_planning
