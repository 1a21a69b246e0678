/*
 * Owns the layout items and turns Qt's height and geometry calls into measuring or placing runs of
 * the subclass's arrange().
 */
#include "ui/layout/arranged_layout.h"

namespace taliro::ui {

ArrangedLayout::~ArrangedLayout()
{
    // A layout has to delete its own items; takeAt(0) returns null once the list is empty, which
    // ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ArrangedLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* ArrangedLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* ArrangedLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int ArrangedLayout::count() const
{
    return int(m_items.size());
}

bool ArrangedLayout::hasHeightForWidth() const
{
    return true;
}

int ArrangedLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // With side margins of 10, a width of 300 is measured as 280.
    return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

void ArrangedLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(contentsRect(), true);
}

}  // namespace taliro::ui
