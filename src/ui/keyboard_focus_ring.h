#pragma once

// A focus ring that shows where the keyboard is, not where the mouse last clicked. A control that
// drew its ring whenever it had the focus would keep it after the user clicked it or another one
// (two rail destinations would look chosen, a clicked tab would wear a box). With this rule, the
// whole application over, a control shows its ring only while its focus came from the keyboard
// (Tab, Shift+Tab, an arrow key within its group, a shortcut) or the user has pressed a key on it
// since; focus from a click, or placed by the program, draws no ring, and a press of the pointer
// in a window takes the ring away.
//
// What follows the rule, with nothing to do on a page:
// - the style's own focus boxes (Qt's style draws them only while the window is in its keyboard
//   state, which this rule keeps: on from the keyboard, off from the pointer);
// - the theme's focus outline in style sheets, focusOutlineRule() (ui/accessibility.h), on every
//   button: its selectors match only while the focus is the keyboard's;
// - painted controls and rows drawing paintFocusOutline() while they have the focus.
//
// A widget other than a button whose style sheet draws the ring asks for it to be restyled as the
// focus's origin changes:
//
//     ui::showFocusRingFromKeyboardOnly(widget);
//     bar->setStyleSheet(... + ui::keyboardFocusOutlineRule("QFrame#my-control"));

#include <QString>

class QWidget;

namespace taliro::ui {

// Follows where the focus of every widget comes from. Idempotent; installAccessibility() calls it.
void installKeyboardFocusRing();

// Restyles `control` (a widget that is not a button) when the origin of its focus changes, for a
// style sheet that reads it (keyboardFocusOutlineRule).
void showFocusRingFromKeyboardOnly(QWidget* control);

// Whether `control` has the focus from the keyboard now (before installKeyboardFocusRing(): whether
// it has the focus).
bool hasKeyboardFocus(const QWidget* control);

// The style sheet rule drawing the focus ring (as focusOutlineRule(), ui/accessibility.h) on the
// controls of `selectors` while their focus is the keyboard's.
QString keyboardFocusOutlineRule(const QString& selectors);

}  // namespace taliro::ui
