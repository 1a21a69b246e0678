#include "ui/button_kind.h"

#include "ui/theme/theme.h"

#include <QPushButton>

namespace taliro::ui {

void setButtonKind(QPushButton* button, ButtonKind kind)
{
    using namespace theme;
    QString look;
    switch (kind) {
    case ButtonKind::filled:
        look = QStringLiteral("QPushButton { background: @seed; color: white; border: 1px solid @seed; }");
        break;
    case ButtonKind::tonal:
        look = QStringLiteral("QPushButton { background: #DBEAFE; color: #1E3A8A; border: 1px solid #DBEAFE; }");
        break;
    case ButtonKind::outlined:
        look = QStringLiteral("QPushButton { background: white; color: @seed; border: 1px solid #CBD5E1; }");
        break;
    }
    look += QStringLiteral(
        "QPushButton { border-radius: @radiuspx; padding: 8px 16px; font-weight: 600; }"
        "QPushButton:focus { border: 2px solid #1D4ED8; }"
        "QPushButton:disabled { background: @outline; color: @muted; border: 1px solid @outline; }");
    look.replace(QLatin1String("@seed"), QLatin1String(kSeed))
        .replace(QLatin1String("@radius"), QString::number(kFieldRadius))
        .replace(QLatin1String("@outline"), QLatin1String(kOutline))
        .replace(QLatin1String("@muted"), QLatin1String(kMutedText));
    button->setProperty("buttonKind", int(kind));
    button->setStyleSheet(look);
}

}  // namespace taliro::ui
