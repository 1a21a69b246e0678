/*
 * Builds a fixed-width form with a text box, an attachment area, an error line and two buttons,
 * and turns a press of the confirming button into a result. The text and files are read only at
 * that press; checkSubmission then yields either a message to show or the payload to emit.
 */
#include "features/subject_planning/submission_dialog.h"

#include "features/subject_planning/attachment_chips.h"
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

SubmissionDialog::SubmissionDialog(std::shared_ptr<AttachmentPicker> picker, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("submission-dialog"));
    setWindowTitle(QStringLiteral("提交作业"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(ui::dialogTitle(QStringLiteral("提交作业"), this));
    m_text = multiLine(this, 3, 6);
    layout->addWidget(ui::labelledField(QStringLiteral("作业说明"), m_text, this));
    m_files = new AttachmentChips(QStringLiteral("选择多个作业文件"),
                                  QStringLiteral("选择作业提交文件"), std::move(picker), this);
    layout->addWidget(m_files);
    m_error = errorLine(this);
    layout->addWidget(m_error);
    m_submit = addDialogButtons(this, layout, QStringLiteral("确认提交"));
    connect(m_submit, &QPushButton::clicked, this, &SubmissionDialog::submit);
}

void SubmissionDialog::submit()
{
    const auto result = checkSubmission(m_text->toPlainText(), m_files->files());
    // The result is a variant: a QString in it is the rejection message, and once this branch has
    // returned the std::get below can rely on finding the payload.
    if (const auto* message = std::get_if<QString>(&result)) {
        showError(m_error, *message);
        return;
    }
    const SubmissionPayload payload = std::get<SubmissionPayload>(result);
    // Closing comes first, so slots on submitted run with the dialog already hidden; payload is a
    // local copy and no longer depends on the widgets.
    accept();
    Q_EMIT submitted(payload);
}

}  // namespace taliro::subject_planning
