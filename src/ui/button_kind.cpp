/*
 * Styles a push button by building one style sheet in stages: the colours of the chosen kind, then
 * the shape, focus and disabled rules shared by the three kinds, then a pass through
 * theme::sheet() for the @ names. The finished sheet replaces the one the button had, so a later
 * call with another kind leaves nothing of the earlier look.
 */
#include "ui/button_kind.h"

#include "ui/theme/theme.h"

#include <QPushButton>

namespace taliro::ui {

void setButtonKind(QPushButton* button, ButtonKind kind)
{
    QString look;
    switch (kind) {
    case ButtonKind::filled:
        look = QStringLiteral(
            "QPushButton { background: @accent; color: white; border: 1px solid @accent; }");
        break;
    case ButtonKind::tonal:
        look = QStringLiteral("QPushButton { background: @accentTintStrong; color: @accentInk; "
                              "border: 1px solid @accentTintStrong; }");
        break;
    case ButtonKind::outlined:
        look = QStringLiteral(
            "QPushButton { background: white; color: @accent; border: 1px solid @strongOutline; }");
        break;
    }
    // The :disabled selector is more specific than the plain QPushButton one, so its grey wins
    // over the colours of whichever kind was chosen above.
    look += QStringLiteral(
                "QPushButton { border-radius: %1px; padding: 8px 16px; font-weight: "
                "@weight.semiBold; }"
                // One pixel less padding for the wider border: the button keeps its size.
                "QPushButton[keyboardFocus=\"true\"]:focus { border: 2px solid @accentStrong; "
                "padding: 7px 15px; outline: none; }"
                "QPushButton:disabled { background: @outline; color: @mutedText; "
                "border: 1px solid @outline; }")
                .arg(theme::kFieldRadius);
    look = theme::sheet(look);
    button->setProperty("buttonKind", int(kind));
    button->setStyleSheet(look);
}

}  // namespace taliro::ui
