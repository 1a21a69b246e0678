#pragma once

// Shared by the accessible interfaces of painted items (a card's control, a canvas card): where
// an item drawn in a scroll area's viewport lies on the screen, and whether it shows.

#include <QAccessible>
#include <QRect>

class QAbstractScrollArea;

namespace taliro::ui {

// `box` (viewport coordinates of `view`) on the screen; empty while the view is hidden.
QRect screenRectInViewport(const QAbstractScrollArea* view, const QRect& box);

// An item at `box` does not show while its view is hidden, and is off screen (and not showing)
// outside the viewport. False when the view is hidden.
bool markViewportVisibility(QAccessible::State& state, const QAbstractScrollArea* view,
                            const QRect& box);

}  // namespace taliro::ui
