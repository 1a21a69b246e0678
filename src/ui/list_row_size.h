#pragma once

// The size of a painted row of a list, one rule for every row painter (delegate). A list of rows
// (list mode, top to bottom) lays every row out as wide as its viewport, so a row asks only for
// its height and, where it cannot be painted narrower, the least width it needs. A width taken
// from the view when the row is measured would stay with the row: a list of uniform rows measures
// one row for all and keeps that size, and the view's width at that moment (before its vertical
// scroll bar came, or at an earlier window width) outgrows the viewport later, a sideways scroll
// bar with nothing to scroll or the row's end cut off.
//
//     QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
//     {
//         return ui::listRowSize(kRowHeight);
//     }

#include <QSize>

class QStyleOptionViewItem;

namespace taliro::ui {

// What a row's sizeHint answers: `height` high, `leastWidth` wide (0: any width will do).
QSize listRowSize(int height, int leastWidth = 0);

// The width the list that measures or paints `option` gives its rows: its viewport's width (less
// the list's spacing at both sides), for rows whose height follows their width (wrapped text).
// The option's own rectangle when it comes from no list.
int listRowWidth(const QStyleOptionViewItem& option);

}  // namespace taliro::ui
