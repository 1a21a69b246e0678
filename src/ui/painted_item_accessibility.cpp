/*
 * Maps painted items from viewport coordinates to the screen and sets their accessibility
 * visibility flags.
 */
#include "ui/painted_item_accessibility.h"

#include <QAbstractScrollArea>

namespace taliro::ui {

QRect screenRectInViewport(const QAbstractScrollArea* view, const QRect& box)
{
    if (!view || !view->isVisible())
        return {};
    return QRect(view->viewport()->mapToGlobal(box.topLeft()), box.size());
}

bool markViewportVisibility(QAccessible::State& state, const QAbstractScrollArea* view,
                            const QRect& box)
{
    if (!view || !view->isVisible()) {
        state.invisible = true;
        return false;
    }
    if (!view->viewport()->rect().intersects(box)) {
        state.invisible = true;
        state.offscreen = true;
    }
    // Still true for an item scrolled out of sight: the result speaks of the view, the flags of
    // the item.
    return true;
}

}  // namespace taliro::ui
