#pragma once

// How the whole client takes the keyboard, the wheel and assistive technology: the accessible
// interfaces and key rules of ui/accessibility.h (with the focus rules and the keyboard focus
// ring) and the wheel rule of ui/wheel_guard.h. The application installs it once at start, beside
// the theme (which is looks only). Each application object gets its own: a test that makes a
// second one installs it again.

namespace taliro::ui {

// Needs the QApplication; idempotent for it.
void installInputPolicy();

}  // namespace taliro::ui
