#pragma once

// The labels pages build over and over: text that is shown as it stands (never read as markup),
// with or without a style sheet, on one line or wrapped.

#include <QString>

class QDialog;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace taliro::ui {

QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);
// A plain label with `style` as its style sheet (none when empty).
QLabel* styledLabel(const QString& text, const QString& style, QWidget* parent = nullptr);
// A plain, word-wrapped label; `style` as above, `objectName` when given.
QLabel* wrappedLabel(const QString& text, const QString& style = {}, QWidget* parent = nullptr,
                     const char* objectName = nullptr);

// The title at the top of a dialog: plain text, 18 logical pixels, extra bold.
QLabel* dialogTitle(const QString& text, QWidget* parent = nullptr);
// `text` as `dialog`'s window title and as its title, added to `layout`.
QLabel* addDialogTitle(QDialog* dialog, QVBoxLayout* layout, const QString& text);

}  // namespace taliro::ui
