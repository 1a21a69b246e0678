#pragma once

// The card a list delegate paints for each row: white, outlined in the theme's outline colour,
// rounded, with the focus ring while the row has the focus; and the same card as a frame that
// holds widgets.

#include <QRectF>

class QFrame;
class QPainter;
class QString;
class QStyleOptionViewItem;
class QWidget;

namespace taliro::ui {

// The card's rectangle in a row of `row`: the row less `gapBelow` at the bottom, on the half
// pixel so the 1-pixel outline is sharp. A delegate that places things on the card (a button's
// hit area) starts from it, so they stay where the card is painted.
QRectF cardFrameRect(const QRect& row, int gapBelow);

// Paints the card into cardFrameRect(option.rect, gapBelow) and returns that rectangle.
QRectF paintCardFrame(QPainter& painter, const QStyleOptionViewItem& option, int gapBelow,
                      qreal radius);

// A white frame outlined in the outline colour with corners of `radius`; its style sheet names
// it by `objectName`, so the frames inside it keep their own look.
QFrame* cardWidget(QWidget* parent, const QString& objectName, int radius);

}  // namespace taliro::ui
