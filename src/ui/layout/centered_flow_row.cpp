/*
 * Lays items out in centred lines that wrap at the available width. arrange() collects items until
 * the next would overflow and only then places the line, because where a centred line starts
 * depends on its full width. The base class calls it to measure and to place, with the same line
 * breaks both times.
 */
#include "ui/layout/centered_flow_row.h"

#include <QWidget>

#include <algorithm>

namespace taliro::ui {

CenteredFlowRow::CenteredFlowRow(int spacing, int lineSpacing, QWidget* parent)
    : ArrangedLayout(parent), m_spacing(spacing), m_lineSpacing(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

QSize CenteredFlowRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : items()) {
        if (item->isEmpty())
            continue;
        // A gap is added only once there is some width: hints of 40 and 60 with a spacing of 8
        // give 108.
        width += item->sizeHint().width() + (width ? m_spacing : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize CenteredFlowRow::minimumSize() const
{
    QSize size;
    // The widest item sets the least width, since every item can wrap onto a line of its own.
    for (QLayoutItem* item : items())
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int CenteredFlowRow::arrange(const QRect& rect, bool apply) const
{
    const int available = std::max(rect.width(), 1);
    int y = rect.y();
    QList<QLayoutItem*> line;
    int lineWidth = 0;
    int lineHeight = 0;
    bool any = false;
    auto flush = [&] {
        // A line of 120 in 200 available starts 40 in.
        int x = rect.x() + std::max(0, (available - lineWidth) / 2);
        for (QLayoutItem* item : line) {
            const QSize size = item->sizeHint().boundedTo(QSize(available, QWIDGETSIZE_MAX));
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (lineHeight - size.height()) / 2), size));
            x += size.width() + m_spacing;
        }
    };
    for (QLayoutItem* item : items()) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint().boundedTo(QSize(available, QWIDGETSIZE_MAX));
        const int needed = line.isEmpty() ? size.width() : lineWidth + m_spacing + size.width();
        // The first item of a line never wraps, so an item as wide as the row does not leave an
        // empty line before it.
        if (!line.isEmpty() && needed > available) {
            flush();
            y += lineHeight + m_lineSpacing;
            line.clear();
            lineWidth = 0;
            lineHeight = 0;
        }
        lineWidth = line.isEmpty() ? size.width() : lineWidth + m_spacing + size.width();
        lineHeight = std::max(lineHeight, size.height());
        line.append(item);
        any = true;
    }
    // The last line has no following item to push it out.
    if (!line.isEmpty())
        flush();
    return any ? y + lineHeight - rect.y() : 0;
}

}  // namespace taliro::ui
