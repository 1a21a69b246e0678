#pragma once

// Publishing an assignment ("布置新作业").
// Each classroom dialog checks its form, keeps itself open with a red error line while a check
// fails and closes with a signal carrying its result.

#include "core/subject_planning/classroom_rules.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace taliro {
class AttachmentPicker;
}

namespace taliro::subject_planning {

class AttachmentChips;

class AssignmentDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 620;
    // `picker` chooses the local files attached.
    AssignmentDialog(std::vector<LibraryResource> resources, QDateTime now,
                     std::shared_ptr<AttachmentPicker> picker, QWidget* parent = nullptr);

    QLineEdit* titleEdit() const { return m_title; }
    QLineEdit* dueEdit() const { return m_due; }
    QToolButton* dueButton() const { return m_dueButton; }
    QPlainTextEdit* descriptionEdit() const { return m_description; }
    AttachmentChips* attachments() const { return m_files; }
    const QList<QCheckBox*>& resourceBoxes() const { return m_resourceBoxes; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* submitButton() const { return m_submit; }
    void pickDue();
    void submit();

Q_SIGNALS:
    void submitted(const taliro::subject_planning::AssignmentPayload& payload);

private:
    std::vector<LibraryResource> m_resources;
    QDateTime m_now;
    QStringList m_ticked;
    QLineEdit* m_title;
    QLineEdit* m_due;
    QToolButton* m_dueButton;
    QPlainTextEdit* m_description;
    AttachmentChips* m_files;
    QList<QCheckBox*> m_resourceBoxes;
    QLabel* m_error;
    QPushButton* m_submit;
};

}  // namespace taliro::subject_planning
