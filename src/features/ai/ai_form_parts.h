#pragma once

// Pieces the AI management panel and its forms share: labels, buttons, the frame of a form
// dialog and its fields.

#include "core/json/json.h"
#include "ui/button_kind.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"

#include <QString>

#include <string_view>

class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace taliro::ai::ai_form_parts {

inline const QString kGrey = ui::theme::sheet(QStringLiteral("color:@assistant.mutedText;"));

QLabel* heading(const QString& text, int points = 17, int weight = 800);
QString value(const JsonObject& record, std::string_view key, const QString& fallback = {});
QPushButton* button(const QString& text, ui::ButtonKind kind, const QString& key = {});
QPushButton* textButton(const QString& text, const QString& key = {});

struct DialogParts
{
    QDialog* dialog = nullptr;
    QVBoxLayout* content = nullptr;
    QHBoxLayout* actions = nullptr;
};

// A dialog that deletes itself on close, titled, `width` wide, with a heading, a content area
// and a row of actions along its foot.
DialogParts makeDialog(QWidget* parent, const QString& title, int width, const QString& key = {});
// The same laid out in `dialog`.
DialogParts layOutDialog(QDialog* dialog, const QString& title, int width, const QString& key = {});

// "取消" (rejects the dialog) and the filled confirming button along the dialog's foot; the
// confirming button is returned for its own action.
QPushButton* addCancelAndConfirm(const DialogParts& parts, const QString& confirmText,
                                 const QString& key);

// A scrolling content area of a fixed-size form.
QVBoxLayout* scrollingForm(DialogParts& parts, int height);

QLineEdit* lineField(QVBoxLayout* layout, const QString& label, const QString& key,
                     const QString& text = {});
QPlainTextEdit* textField(QVBoxLayout* layout, const QString& label, const QString& key,
                          const QString& text, int minLines, int maxLines);

// Keeps a text field at `limit` characters and shows "n/limit" under it.
void limitWithCounter(QVBoxLayout* layout, QPlainTextEdit* field, int limit);

QLabel* errorLine(QVBoxLayout* layout);
void showError(QLabel* label, const QString& text);

QString joined(const JsonValue& list, const QString& separator);
QString idOf(const JsonObject& record);

}  // namespace taliro::ai::ai_form_parts
