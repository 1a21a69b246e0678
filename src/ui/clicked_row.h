#pragma once

class QAbstractItemView;
class QMouseEvent;

namespace taliro::ui {

// The row a left-button release over `view` lands on; -1 for another button or a point below
// the last row.
int clickedRow(const QAbstractItemView* view, const QMouseEvent* event);

}  // namespace taliro::ui
