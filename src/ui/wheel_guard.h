#pragma once

// The wheel scrolls the page, never a form's values. Qt's combo boxes, spin boxes and date or
// time fields step their value on every wheel notch under the pointer, focused or not, and a
// wheel notch also gives them the focus; a user who scrolls a long form with the pointer
// passing over "性别" would change it without noticing. The rule, for the whole client:
//
// - A combo box, spin box or date/time field without the keyboard focus takes no wheel event:
//   the event goes on to what encloses it (the page's scroll area scrolls), as if the field
//   were not there. A wheel notch does not give such a field the focus either (it takes the
//   focus from a click or Tab, as before).
// - A field that has the focus (the user clicked it or tabbed to it, and is working on it)
//   keeps Qt's behaviour: the wheel steps its value. That is what a user who has chosen the
//   field expects, and it keeps the wheel usable inside an open form field.
// - An open drop-down list scrolls as before (it is a window of its own).
//
// installWheelGuard() installs it on the application object; the application does so at start
// (ui/input_policy.h). No page needs to do anything.

class QWidget;

namespace taliro::ui {

// Idempotent for the application object; needs the QApplication.
void installWheelGuard();

// The field the rule guards that `widget` is or belongs to (a spin box's own line edit belongs
// to its spin box), within `widget`'s window; null for anything else.
QWidget* wheelGuardedField(QWidget* widget);

}  // namespace taliro::ui
