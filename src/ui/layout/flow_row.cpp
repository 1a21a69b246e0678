/*
 * Lays items out from the left in lines that wrap at the row's width. setGeometry() places them
 * and remembers the height they took, which minimumSize() then reports as the least height. A new
 * width can therefore change the minimum, and the layouts above are told to measure again.
 */
#include "ui/layout/flow_row.h"

#include <QWidget>

#include <algorithm>

namespace taliro::ui {

FlowRow::FlowRow(int spacing, QWidget* parent) : ArrangedLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

QSize FlowRow::sizeHint() const
{
    // Natural size: everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : items()) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    // Gaps lie only between shown items: three of 50 with a spacing of 6 need 162.
    if (shown > 1)
        width += (shown - 1) * spacing();
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowRow::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : items()) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    size.setHeight(std::max(size.height(), m_linesHeight));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowRow::setGeometry(const QRect& rect)
{
    // Placed and measured in one pass.
    QLayout::setGeometry(rect);
    // contentsRect() reads the geometry stored by the call above, so that has to come first.
    const int lines = arrange(contentsRect(), true);
    // Stopping at an unchanged height ends the cycle in which a new layout pass calls this method
    // again.
    if (lines == m_linesHeight)
        return;
    // The least height changed with the width: the layouts above take it in.
    m_linesHeight = lines;
    invalidate();
    if (QWidget* holder = parentWidget())
        holder->updateGeometry();
}

Qt::Orientations FlowRow::expandingDirections() const
{
    return {};
}

int FlowRow::arrange(const QRect& rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    bool lineEmpty = true;
    for (QLayoutItem* item : items()) {
        if (item->isEmpty())
            continue;
        // An item wider than the row is narrowed to it.
        const QSize size
            = item->sizeHint().boundedTo(QSize(std::max(rect.width(), 1), QWIDGETSIZE_MAX));
        // QRect::right() is one less than x plus width, hence the + 1: in a row from 0 of width
        // 100, an item of 40 at x 60 still fits.
        if (!lineEmpty && x + size.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + spacing();
        lineHeight = std::max(lineHeight, size.height());
        lineEmpty = false;
    }
    return lineEmpty ? 0 : y + lineHeight - rect.y();
}

}  // namespace taliro::ui
