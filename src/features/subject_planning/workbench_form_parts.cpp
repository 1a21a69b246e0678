/*
 * Builds the small pieces that form dialogs put together: an error label with its show-or-hide
 * switch, a time field filled through a picker, and a row with a cancel and a confirm button. A
 * dialog creates the label once and hands it to showError whenever a check fails. The button row
 * wires only its cancel side, so the caller has to connect the returned button. The time field
 * keeps its value as plain text in the line edit, which text() reads and the picker's callback
 * writes.
 */
#include "features/subject_planning/workbench_form_parts.h"

#include "ui/date_time_picker.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

QLabel* errorLine(QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("form-error"));
    line->setWordWrap(true);
    line->setStyleSheet(ui::theme::sheet(QStringLiteral("color: @danger;")));
    line->hide();
    return line;
}

void showError(QLabel* line, const QString& text)
{
    line->setText(text);
    // An empty text hides the line again, so the same call both shows and clears an error.
    line->setVisible(!text.isEmpty());
}

MinuteField::MinuteField(const QString& label, Clock now, QWidget* parent)
    : QWidget(parent), m_now(std::move(now)), m_edit(new QLineEdit(this)),
      m_button(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_edit->setReadOnly(true);
    m_edit->setAccessibleName(label);
    m_edit->setPlaceholderText(QStringLiteral("点击右侧按钮选择"));
    m_button->setIcon(ui::glyphIcon(ui::Glyph::calendar, ui::theme::color(ui::theme::kSeed)));
    m_button->setToolTip(QStringLiteral("选择") + label);
    m_button->setAccessibleName(QStringLiteral("选择") + label);
    m_button->setObjectName(QStringLiteral("pick-time"));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, &MinuteField::pick);
    // Focus given to the field as a whole, for instance by a label's shortcut, goes to the line
    // edit.
    setFocusProxy(m_edit);
}

QString MinuteField::text() const
{
    return m_edit->text();
}

void MinuteField::setText(const QString& text)
{
    m_edit->setText(text);
}

void MinuteField::pick()
{
    // A field built with an empty clock falls back to systemNow(); a clock passed in decides what
    // the picker treats as the present.
    const QDateTime now = localDateTimeOf(m_now ? m_now() : systemNow());
    // The callback may outlive this field, so it captures a guarded pointer instead of this: once
    // the line edit is destroyed the pointer reads null and nothing is written.
    QPointer<QLineEdit> edit(m_edit);
    ui::DateTimePicker::installed().pick(window(), ui::DateTimePickOptions::aroundNow(now, 1, 730),
                                         [edit](std::optional<QDateTime> chosen) {
                                             if (edit && chosen)
                                                 edit->setText(ui::minuteText(*chosen));
                                         });
}

QPushButton* addDialogButtons(QDialog* dialog, QVBoxLayout* layout, const QString& confirmText)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("dialog-cancel"));
    cancel->setStyleSheet(
        ui::theme::sheet(QStringLiteral("QPushButton { background: white; color: @accent; border: "
                                        "1px solid @strongOutline; border-radius: 16px; "
                                        "padding: 6px 18px; }")));
    auto* confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(QStringLiteral("dialog-confirm"));
    // Return in the dialog presses this button unless another button has the focus.
    confirm->setDefault(true);
    confirm->setProperty("filled", true);
    confirm->setStyleSheet(
        ui::theme::sheet(QStringLiteral("QPushButton { background: @accent; color: white; border: "
                                        "none; border-radius: 16px; padding: 6px 18px; }"
                                        "QPushButton:disabled { background: @strongOutline; }")));
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Its click stays unconnected so that the caller can check the form before closing, as
    // SubmissionDialog::submit does.
    return confirm;
}

}  // namespace taliro::subject_planning
