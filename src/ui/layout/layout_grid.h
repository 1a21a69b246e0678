#pragma once

// A responsive grid of cards: 3 equal columns when wider than 900, 2 when wider than 560, else
// 1; children flow left to right and wrap, 12 apart in both directions. Each child keeps its own
// height (its height for the cell width when it has one); a row is as tall as its tallest child.

#include "ui/layout/arranged_layout.h"

namespace taliro::ui {

class LayoutGrid : public ArrangedLayout
{
    Q_OBJECT

public:
    static constexpr int kGap = 12;

    explicit LayoutGrid(QWidget* parent = nullptr);

    // Columns used for an available width (exactly 900 gives 2, exactly 560 gives 1).
    static int columnsForWidth(int width);
    // Width of one cell for an available width.
    static int cellWidthForWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    int heightForWidth(int width) const override;

private:
    // Lays the items out in `rect` (only when `apply`) and gives the height used.
    int arrange(const QRect& rect, bool apply) const override;
};

}  // namespace taliro::ui
