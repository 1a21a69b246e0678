#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;
class QVBoxLayout;

namespace taliro::ui {

// The header band of a workspace page, added to `layout` (the page's top-level column): a 25 px
// title over a muted, wrapping subtitle, an optional action button at the right, and a 1 px
// divider below (the action may be a row of buttons). Returns the title label.
QLabel* addPageHeader(QVBoxLayout* layout, const QString& title, const QString& subtitle,
                      QWidget* action = nullptr);

}  // namespace taliro::ui
