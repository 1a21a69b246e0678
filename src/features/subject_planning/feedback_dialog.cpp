/*
 * Builds the feedback form from the table returned by feedbackFields() and reads it back by the
 * same table. The constructor makes one text box per entry, and submit pairs each box with its key
 * by index, so both loops rely on the table keeping its order while the dialog is open.
 */
#include "features/subject_planning/feedback_dialog.h"

#include "core/subject_planning/classroom_rules.h"
#include "features/subject_planning/classroom_dialog_parts.h"
#include "features/subject_planning/workbench_form_parts.h"
#include "ui/labels.h"
#include "ui/layout/labelled_field.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

using namespace classroom_dialog_parts;

FeedbackDialog::FeedbackDialog(const JsonObject* record, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("feedback-dialog"));
    // A null record means there is no feedback yet. It decides the title here and whether the
    // boxes are prefilled below, and it is not kept after construction.
    const QString title
        = record ? QStringLiteral("查看/修改课后反馈") : QStringLiteral("填写课后反馈");
    setWindowTitle(title);
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(ui::dialogTitle(title, this));
    QVBoxLayout* layout = scrollingBody(this, outer);
    // The boxes are parented to the scrolled widget rather than the dialog, so they move with the
    // scroll area.
    QWidget* body = layout->parentWidget();
    const auto& fields = feedbackFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        QPlainTextEdit* edit = multiLine(body, fields[i].minimumLines, 4);
        if (record)
            edit->setPlainText(text(field(*record, fields[i].key)));
        m_fields[i] = edit;
        layout->addWidget(ui::labelledField(fields[i].label, edit, body));
    }
    layout->addStretch(1);
    // The buttons go into the outer layout, so they stay visible while the fields scroll.
    m_submit = addDialogButtons(this, outer, QStringLiteral("保存反馈草稿"));
    connect(m_submit, &QPushButton::clicked, this, &FeedbackDialog::submit);
    resize(kWidth, 640);
}

void FeedbackDialog::submit()
{
    QHash<QString, QString> values;
    const auto& fields = feedbackFields();
    // Blank boxes are sent too, as empty strings, so the receiver can tell a cleared field from
    // one that does not exist.
    for (size_t i = 0; i < fields.size(); ++i)
        values.insert(QLatin1String(fields[i].key), m_fields[i]->toPlainText().trimmed());
    // The dialog is closed before receivers run. The values are already copied into a local hash,
    // so closing does not affect them.
    accept();
    Q_EMIT submitted(values);
}

}  // namespace taliro::subject_planning
