#pragma once

// A focus ring that shows where the keyboard is, not where the mouse last clicked. A destination
// of the navigation rail that draws its ring whenever it has the focus keeps it after the user
// clicked another destination, and two entries look chosen. With this rule, a control shows its
// ring only while its focus came from the keyboard (Tab, Shift+Tab, an arrow key within its
// group, a shortcut) or the user has pressed a key on it since; focus from a click, or placed by
// the program, draws no ring.
//
//     ui::showFocusRingFromKeyboardOnly(button);
//     bar->setStyleSheet(... +
//     ui::keyboardFocusOutlineRule("QToolButton[navDestination=\"true\"]"));
//
// The rule's selectors match only while the control's focus is the keyboard's.

#include <QString>

class QWidget;

namespace taliro::ui {

// Follows where `control`'s focus comes from (until it is destroyed).
void showFocusRingFromKeyboardOnly(QWidget* control);

// Whether `control` (followed as above) has the focus from the keyboard now.
bool hasKeyboardFocus(const QWidget* control);

// The style sheet rule drawing the focus ring (as focusOutlineRule(), ui/accessibility.h) on the
// controls of `selectors` while their focus is the keyboard's.
QString keyboardFocusOutlineRule(const QString& selectors);

}  // namespace taliro::ui
