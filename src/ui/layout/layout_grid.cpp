/*
 * Measures and places cards in equal-width columns with one routine. arrange() walks the items row
 * by row; sizeHint() and heightForWidth() call it with apply false just to learn the height, and
 * with apply true it also sets each item's geometry. Column count and cell width come from the two
 * static functions, so measuring and placing agree for the same width. Empty items take no cell.
 */
#include "ui/layout/layout_grid.h"

#include <QWidget>

#include <algorithm>

namespace taliro::ui {

namespace {

int itemHeight(QLayoutItem* item, int width)
{
    const int height
        = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    // An item is never given less than its minimum height, even when its hint is smaller.
    return std::max(height, item->minimumSize().height());
}

}  // namespace

LayoutGrid::LayoutGrid(QWidget* parent) : ArrangedLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(kGap);
}

int LayoutGrid::columnsForWidth(int width)
{
    if (width > 900)
        return 3;
    if (width > 560)
        return 2;
    return 1;
}

int LayoutGrid::cellWidthForWidth(int width)
{
    const int columns = columnsForWidth(width);
    // A width of 930 gives 3 columns of (930 - 24) / 3 = 302. The division rounds down, so a pixel
    // or two may stay free at the right; a negative width gives 0.
    return std::max(0, (width - (columns - 1) * kGap) / columns);
}

QSize LayoutGrid::sizeHint() const
{
    // Natural width: one column of the widest child; the height follows the width given.
    int width = 0;
    for (QLayoutItem* item : items()) {
        if (!item->isEmpty())
            width = std::max(width, item->sizeHint().width());
    }
    const QMargins margins = contentsMargins();
    const int inner = width;
    const int height = inner > 0 ? arrange(QRect(0, 0, inner, 0), false) : 0;
    return QSize(inner + margins.left() + margins.right(),
                 height > 0 ? height + margins.top() + margins.bottom() : 0);
}

QSize LayoutGrid::minimumSize() const
{
    int width = 0;
    for (QLayoutItem* item : items()) {
        if (!item->isEmpty())
            width = std::max(width, item->minimumSize().width());
    }
    const QMargins margins = contentsMargins();
    return QSize(width > 0 ? width + margins.left() + margins.right() : 0, 0);
}

Qt::Orientations LayoutGrid::expandingDirections() const
{
    return Qt::Horizontal;
}

int LayoutGrid::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Margins come off before the columns are chosen: with 10 at each side, 910 leaves 890 and so
    // 2 columns, not 3.
    const int inner = width - margins.left() - margins.right();
    const int height = arrange(QRect(0, 0, inner, 0), false);
    return height > 0 ? height + margins.top() + margins.bottom() : 0;
}

int LayoutGrid::arrange(const QRect& rect, bool apply) const
{
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items()) {
        if (!item->isEmpty())
            shown.append(item);
    }
    // Zero also tells the measuring callers to leave out the vertical margins.
    if (shown.isEmpty() || rect.width() <= 0)
        return 0;

    const int columns = columnsForWidth(rect.width());
    const int cell = cellWidthForWidth(rect.width());
    int y = rect.y();
    for (qsizetype rowStart = 0; rowStart < shown.size(); rowStart += columns) {
        const qsizetype rowEnd = std::min<qsizetype>(rowStart + columns, shown.size());
        int rowHeight = 0;
        for (qsizetype i = rowStart; i < rowEnd; ++i) {
            QLayoutItem* item = shown.at(i);
            const int height = itemHeight(item, cell);
            rowHeight = std::max(rowHeight, height);
            if (apply) {
                const int x = rect.x() + int(i - rowStart) * (cell + kGap);
                item->setGeometry(QRect(x, y, cell, height));
            }
        }
        y += rowHeight;
        // The gap goes between rows only, so rows of 100 and 80 take 192 in all.
        if (rowEnd < shown.size())
            y += kGap;
    }
    return y - rect.y();
}

}  // namespace taliro::ui
