#pragma once

// The walk through a window's Tab order as a keyboard makes it: Tab pressed again and again on
// the widget that has the focus, each press's posted events delivered, each widget the focus
// lands on handed to the test while it lies inside the part walked.
//
//     QStringList names;
//     first->setFocus(Qt::TabFocusReason);
//     taliro::testing::walkTab(first->window(), 60, [&](QWidget* stop) {
//         names << stop->objectName();
//         return true;
//     });

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace taliro::testing {

// Walks from the focused widget: `visit(widget)` is given it when it lies inside `scope`, then
// every widget Tab brings the focus to, until the focus is lost, leaves `scope`, comes back to
// where the walk began, `visit` returns false or `most` widgets are visited. The widget that has
// the focus where the walk ends (null when nothing has it).
template<class Visit>
QWidget* walkTab(const QWidget* scope, int most, Visit&& visit)
{
    QWidget* const start = QApplication::focusWidget();
    QWidget* focus = start;
    int visited = 0;
    if (focus && scope->isAncestorOf(focus)) {
        if (!visit(focus))
            return focus;
        ++visited;
    }
    while (focus && visited < most) {
        QTest::keyClick(focus, Qt::Key_Tab);
        QCoreApplication::processEvents();
        focus = QApplication::focusWidget();
        if (!focus || !scope->isAncestorOf(focus) || focus == start || !visit(focus))
            break;
        ++visited;
    }
    return focus;
}

}  // namespace taliro::testing
