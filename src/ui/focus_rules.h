#pragma once

// Where the keyboard focus goes when a window, a dialog or a menu opens, and which widgets are
// Tab stops, the whole application over (a page writes nothing for it):
//
// - A dialog opens on its first field (a line edit, text edit, spin box, date field or drop-down
//   the keyboard reaches), unless it placed its focus itself; a dialog without fields keeps what
//   Qt chooses (its first control).
// - A scroll area that holds controls the keyboard reaches is no Tab stop itself: Tab goes to
//   the controls, which the area scrolls into view. A scroll area holding only text (nothing to
//   focus inside) stays a stop, so the keyboard can scroll it. Checked whenever the keyboard is
//   about to move the focus (Tab, Shift+Tab, a window or dialog opening), so content that comes
//   and goes later is followed. A control the keyboard moves to (Tab, the arrows of a group, a
//   shortcut) is scrolled into view by the scroll areas holding it.
// - A menu opened from the keyboard (the context-menu key, Shift+F10, Return or Space on a
//   control with a menu) opens with its first entry highlighted; any menu lies within the
//   available geometry of its screen.
//
// installAccessibility() installs them.

#include <QList>

class QWidget;

namespace taliro::ui {

void installFocusRules();

// Puts `widgets`, in their order, in the Tab order just before `next`: rows made after the
// controls shown below them take their place as shown. A widget that takes no focus itself (a
// row) stands for the controls inside it. All of them are in one window already.
void insertInTabOrderBefore(const QList<QWidget*>& widgets, QWidget* next);

// Whether `widget` is a field a person types into or chooses from (and not read-only).
bool isInputField(const QWidget* widget);

}  // namespace taliro::ui
