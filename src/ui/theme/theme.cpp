#include "ui/theme/theme.h"

#include <QApplication>
#include <QFont>

namespace taliro::ui {

void applyTheme(QApplication& app)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    app.setFont(font);
}

}  // namespace taliro::ui
