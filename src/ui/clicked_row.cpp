/*
 * Maps a mouse event to a row with indexAt(), so the event's position must be in viewport
 * coordinates.
 */
#include "ui/clicked_row.h"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace taliro::ui {

int clickedRow(const QAbstractItemView* view, const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return -1;
    const QModelIndex index = view->indexAt(event->position().toPoint());
    return index.isValid() ? index.row() : -1;
}

}  // namespace taliro::ui
