#include "ui/theme/theme.h"

#include "ui/accessibility.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace taliro::ui {

QString styleSheet()
{
    using namespace theme;
    return QStringLiteral(R"(
QMainWindow, QDialog, QStackedWidget#page { background: %1; color: %8; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:vertical { background: #CBD5E1; border-radius: 3px; min-height: 32px; margin: 2px; }
QScrollBar::handle:horizontal { background: #CBD5E1; border-radius: 3px; min-width: 32px; margin: 2px; }
QScrollBar::handle:hover { background: #94A3B8; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit {
    background: %2; border: 1px solid %3; border-radius: %4px; padding: 6px 10px;
    selection-background-color: %5;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QSpinBox:focus,
QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus {
    border: %6px solid %5;
}
QFrame[%7="true"] { background: white; border: 1px solid %3; border-radius: %9px; }
QPushButton { background: %5; color: white; border: none; border-radius: %4px; padding: 8px 16px; }
QPushButton:disabled { background: %3; color: %10; }
QPushButton:focus { border: %11px solid %12; }
QPushButton[flat="true"] { background: transparent; color: %5; }
QPushButton[flat="true"]:focus { border: %11px solid %5; }
QLabel { background: transparent; }
)")
        .arg(QLatin1String(kPageBackground), QLatin1String(kFieldFill), QLatin1String(kOutline))
        .arg(kFieldRadius)
        .arg(QLatin1String(kSeed))
        .arg(kFocusOutlineWidth)
        .arg(QLatin1String(kCardProperty), QLatin1String(kText))
        .arg(kCardRadius)
        .arg(QLatin1String(kMutedText))
        .arg(kFocusRingWidth)
        .arg(QLatin1String(kFocusRingOnFilled));
}

void applyTheme(QApplication& app)
{
    using namespace theme;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);

    // A light scheme around the seed colour.
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, color(kPageBackground));
    palette.setColor(QPalette::WindowText, color(kText));
    palette.setColor(QPalette::Base, color(kFieldFill));
    palette.setColor(QPalette::AlternateBase, color(kPageBackground));
    palette.setColor(QPalette::Text, color(kText));
    palette.setColor(QPalette::Button, color(kCardBackground));
    palette.setColor(QPalette::ButtonText, color(kText));
    palette.setColor(QPalette::Highlight, color(kSeed));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, color(kSeed));
    palette.setColor(QPalette::PlaceholderText, color(kMutedText));
    app.setPalette(palette);

    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    app.setFont(font);
    app.setStyleSheet(styleSheet());
    installAccessibility();
}

}  // namespace taliro::ui
