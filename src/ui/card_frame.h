#pragma once

// The card a list delegate paints for each row: white, outlined in the theme's outline colour,
// rounded, with the focus ring while the row has the focus.

#include <QRectF>

class QPainter;
class QStyleOptionViewItem;

namespace taliro::ui {

// Paints the card into the row's rectangle less `gapBelow` at the bottom (on the half pixel, so
// the 1-pixel outline is sharp) and returns the card's rectangle.
QRectF paintCardFrame(QPainter& painter, const QStyleOptionViewItem& option, int gapBelow, qreal radius);

}  // namespace taliro::ui
