#pragma once

// The three looks of an action button: filled (the main action), tonal (a light fill) and
// outlined (a secondary action).

class QPushButton;

namespace taliro::ui {

enum class ButtonKind { filled, tonal, outlined };

void setButtonKind(QPushButton* button, ButtonKind kind);

}  // namespace taliro::ui
