#pragma once

// Submitting an assignment ("提交作业").
// Each classroom dialog checks its form, keeps itself open with a red error line while a check
// fails and closes with a signal carrying its result.

#include "core/subject_planning/classroom_rules.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace taliro {
class AttachmentPicker;
}

namespace taliro::subject_planning {

class AttachmentChips;

class SubmissionDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    // `picker` chooses the files to hand in.
    explicit SubmissionDialog(std::shared_ptr<AttachmentPicker> picker, QWidget* parent = nullptr);
    QPlainTextEdit* textEdit() const { return m_text; }
    AttachmentChips* attachments() const { return m_files; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* submitButton() const { return m_submit; }
    void submit();

Q_SIGNALS:
    void submitted(const taliro::subject_planning::SubmissionPayload& payload);

private:
    QPlainTextEdit* m_text;
    AttachmentChips* m_files;
    QLabel* m_error;
    QPushButton* m_submit;
};

}  // namespace taliro::subject_planning
