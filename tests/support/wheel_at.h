#pragma once

// A wheel notch as the pointer gives it: sent to the window under the pointer, which hands it to
// the widget at that point (Qt Test has no wheel helper).
//
//     taliro::testing::wheelAt(field, -120);   // one notch down over the middle of `field`

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace taliro::testing {

// Over `at` (in `target`'s coordinates; its centre when not given). False when `target` has no
// shown window.
inline bool wheelAt(QWidget* target, int angleDelta, QPoint at = QPoint(-1, -1))
{
    QWidget* window = target->window();
    QWindow* handle = window->windowHandle();
    if (!handle || !window->isVisible())
        return false;
    if (at == QPoint(-1, -1))
        at = target->rect().center();
    const QPointF local = target->mapTo(window, at);
    QWheelEvent event(local, window->mapToGlobal(local), QPoint(), QPoint(0, angleDelta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(handle, &event);
    return true;
}

}  // namespace taliro::testing
