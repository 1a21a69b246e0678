#pragma once

// The labels pages build over and over: text that is shown as it stands (never read as markup),
// with or without a style sheet, on one line or wrapped.

#include <QString>

class QLabel;
class QWidget;

namespace taliro::ui {

QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);
// A plain label with `style` as its style sheet (none when empty).
QLabel* styledLabel(const QString& text, const QString& style, QWidget* parent = nullptr);
// A plain, word-wrapped label; `style` as above, `objectName` when given.
QLabel* wrappedLabel(const QString& text, const QString& style = {}, QWidget* parent = nullptr,
                     const char* objectName = nullptr);

}  // namespace taliro::ui
