/*
 * Supplies the building blocks the management forms are assembled from. A form first lays out a
 * dialog, then adds fields to its content or to a scrolling layout inside it, and finally adds the
 * buttons; the returned pointers are used to read the fields and connect the confirm button.
 * Widgets are created without a parent and get one when their layout belongs to the dialog, so
 * each must be added to a layout. Small readers turn JSON values into the text the fields show.
 */
#include "features/ai/ai_form_parts.h"

#include "core/ai/ai_management_rules.h"
#include "core/json/lenient.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace taliro::ai::ai_form_parts {

using namespace ai_admin;

QLabel* heading(const QString& text, int points, int weight)
{
    auto* label = ui::wrappedLabel(text);
    QFont font = label->font();
    font.setPointSize(points);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}

QString value(const JsonObject& record, std::string_view key, const QString& fallback)
{
    return shown(field(record, key), fallback);
}

QPushButton* button(const QString& text, ui::ButtonKind kind, const QString& key)
{
    auto* b = new QPushButton(text);
    ui::setButtonKind(b, kind);
    if (!key.isEmpty())
        b->setObjectName(key);
    return b;
}

QPushButton* textButton(const QString& text, const QString& key)
{
    auto* b = new QPushButton(text);
    b->setFlat(true);
    b->setStyleSheet(ui::theme::sheet(
        QStringLiteral("QPushButton { border:none; color:@accent; padding:4px 8px; }")));
    if (!key.isEmpty())
        b->setObjectName(key);
    return b;
}

DialogParts makeDialog(QWidget* parent, const QString& title, int width, const QString& key)
{
    return layOutDialog(new QDialog(parent), title, width, key);
}

// Takes a dialog that already exists, so a QDialog subclass can lay itself out with the same code
// as makeDialog. The dialog must not have a layout yet, since Qt does not replace an existing one.
DialogParts layOutDialog(QDialog* dialog, const QString& title, int width, const QString& key)
{
    DialogParts parts;
    parts.dialog = dialog;
    parts.dialog->setAttribute(Qt::WA_DeleteOnClose);
    parts.dialog->setWindowTitle(title);
    if (!key.isEmpty())
        parts.dialog->setObjectName(key);
    parts.dialog->setFixedWidth(width);
    auto* layout = new QVBoxLayout(parts.dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(heading(title, 15, 700));
    parts.content = new QVBoxLayout();
    parts.content->setSpacing(8);
    // The stretch gives spare height to the content, which keeps the buttons at the bottom edge.
    layout->addLayout(parts.content, 1);
    parts.actions = new QHBoxLayout();
    // A leading stretch pushes the buttons added later to the right.
    parts.actions->addStretch(1);
    layout->addLayout(parts.actions);
    return parts;
}

// Only cancel is connected here. The confirm button is returned unconnected, because a form may
// have to check its fields and stay open.
QPushButton* addCancelAndConfirm(const DialogParts& parts, const QString& confirmText,
                                 const QString& key)
{
    auto* cancel = textButton(QStringLiteral("取消"));
    auto* confirm = button(confirmText, ui::ButtonKind::filled, key);
    parts.actions->addWidget(cancel);
    parts.actions->addWidget(confirm);
    QObject::connect(cancel, &QPushButton::clicked, parts.dialog, &QDialog::reject);
    return confirm;
}

// Fixes the dialog's height and returns the layout inside the scroll area. Fields added to it
// scroll; whatever is added to parts.content afterwards stays below the scroll area and in view.
QVBoxLayout* scrollingForm(DialogParts& parts, int height)
{
    parts.dialog->setFixedHeight(height);
    auto* scroll = new QScrollArea();
    // Lets the inner widget follow the area's width, so the fields fill it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget();
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(6);
    scroll->setWidget(inner);
    parts.content->addWidget(scroll, 1);
    return layout;
}

QLineEdit* lineField(QVBoxLayout* layout, const QString& label, const QString& key,
                     const QString& text)
{
    auto* caption
        = ui::wrappedLabel(label, ui::theme::sheet(QStringLiteral("color:@assistant.label;")));
    auto* field = new QLineEdit(text);
    if (!key.isEmpty())
        field->setObjectName(key);
    ui::labelField(caption, field);
    layout->addWidget(caption);
    layout->addWidget(field);
    return field;
}

QPlainTextEdit* textField(QVBoxLayout* layout, const QString& label, const QString& key,
                          const QString& text, int minLines, int maxLines)
{
    auto* caption
        = ui::wrappedLabel(label, ui::theme::sheet(QStringLiteral("color:@assistant.label;")));
    auto* field = new QPlainTextEdit(text);
    if (!key.isEmpty())
        field->setObjectName(key);
    field->setTabChangesFocus(true);
    // Line counts become pixels through the font: with a line spacing of 20 px, 5 to 10 lines give
    // 112 to 212 px, the 12 px being added once.
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(line * minLines + 12);
    field->setMaximumHeight(line * maxLines + 12);
    ui::labelField(caption, field);
    layout->addWidget(caption);
    layout->addWidget(field);
    return field;
}

// Keeps the field's text within `limit` and shows the count below it. Length is QString::size(),
// in UTF-16 units, so an emoji outside the basic plane counts as two.
void limitWithCounter(QVBoxLayout* layout, QPlainTextEdit* field, int limit)
{
    auto* counter = ui::wrappedLabel({}, kGrey);
    counter->setAlignment(Qt::AlignRight);
    layout->addWidget(counter);
    const auto update = [field, counter, limit] {
        QString text = field->toPlainText();
        if (text.size() > limit) {
            // setPlainText would emit textChanged and run this handler again from within itself;
            // the blocker prevents that until the scope ends.
            const QSignalBlocker blocker(field);
            text.truncate(limit);
            field->setPlainText(text);
            // setPlainText puts the cursor at the start, so it is moved to the end for typing to
            // go on there.
            field->moveCursor(QTextCursor::End);
        }
        // Uses the text after cutting: 8005 pasted characters with a limit of 8000 show as
        // 8000/8000.
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(limit));
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, counter, update);
    // Run once by hand, as the initial text was set before the connection existed; it gets the
    // same limit and a first count.
    update();
}

QLabel* errorLine(QVBoxLayout* layout)
{
    auto* label = ui::wrappedLabel({}, ui::theme::sheet(QStringLiteral("color:@danger;")));
    label->setObjectName(QStringLiteral("ai-form-error"));
    // Hidden while empty so that it takes no space in the form; showError reveals it.
    label->hide();
    layout->addWidget(label);
    return label;
}

void showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QString joined(const JsonValue& list, const QString& separator)
{
    // A value that is not an array leaves the list empty and gives an empty string.
    QStringList out;
    if (const JsonArray* items = list.if_array()) {
        for (const JsonValue& item : *items)
            out.push_back(textOf(item));
    }
    return out.join(separator);
}

QString idOf(const JsonObject& record)
{
    return textOf(field(record, "id")).trimmed();
}

}  // namespace taliro::ai::ai_form_parts
