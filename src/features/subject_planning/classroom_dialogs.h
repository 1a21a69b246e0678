/*
 * Declares four dialog forms and the file-chip widget that the assignment and submission forms
 * both embed. A form hands its result out through its submitted signal, so whoever opens one
 * connects to that signal before showing it. The accessors return the live child widgets, which
 * lets a caller fill in or press the same controls the user sees.
 */
#pragma once

// The classroom's dialogs: publishing an assignment ("布置新作业"), submitting one ("提交作业"),
// reviewing one ("批改" + title) and writing a lesson's feedback. Each checks its form, keeps
// itself open with a red error line while a check fails and closes with a signal carrying its
// result.

#include "core/subject_planning/classroom_rules.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace taliro::subject_planning {

// The chosen files as removable chips, and the button that appends more.
class AttachmentChips : public QWidget
{
    Q_OBJECT
public:
    AttachmentChips(const QString& buttonText, const QString& pickerTitle, QWidget* parent = nullptr);
    // Returns a reference to the live list, so its contents change with later additions and
    // removals. Copy it if the files must stay as they were at one moment.
    const QList<PickedAttachment>& files() const { return m_files; }
    void append(const QList<PickedAttachment>& files);
    void remove(int index);
    QPushButton* pickButton() const { return m_pick; }
    QList<QToolButton*> removeButtons() const;

Q_SIGNALS:
    void changed();

private:
    // A coroutine, so it can suspend while the event loop keeps running. Code after a suspension
    // point must not assume that m_files is unchanged.
    QCoro::Task<void> pick();
    void render();
    QString m_pickerTitle;
    QPushButton* m_pick;
    QVBoxLayout* m_chips;
    QList<PickedAttachment> m_files;
};

class AssignmentDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 620;
    // The resources are taken by value, so the dialog does not depend on the caller's vector
    // staying alive. The time also comes in as a plain value and does not advance by itself while
    // the dialog is open.
    AssignmentDialog(std::vector<LibraryResource> resources, QDateTime now, QWidget* parent = nullptr);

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
    // The payload type is fully qualified because moc records signal signatures as text, and
    // lookups by that text need the complete name.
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

class SubmissionDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    explicit SubmissionDialog(QWidget* parent = nullptr);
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

class ReviewDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    ReviewDialog(const QString& assignmentTitle, const QString& preset, QWidget* parent = nullptr);
    QPlainTextEdit* textEdit() const { return m_text; }
    QPushButton* submitButton() const { return m_submit; }

Q_SIGNALS:
    void submitted(const QString& text);

private:
    QPlainTextEdit* m_text;
    QPushButton* m_submit;
};

class FeedbackDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 650;
    // `record` may be null (a lesson without feedback yet).
    explicit FeedbackDialog(const JsonObject* record, QWidget* parent = nullptr);
    // The index must be 0 to 6. The array access is unchecked, and the cast turns a negative index
    // into a huge one.
    QPlainTextEdit* fieldEdit(int index) const { return m_fields[size_t(index)]; }
    QPushButton* submitButton() const { return m_submit; }
    void submit();

Q_SIGNALS:
    void submitted(const QHash<QString, QString>& fields);

private:
    // The braces start all slots as null. The constructor fills one slot per entry of the feedback
    // field table, so that table must not grow beyond seven without this size growing too.
    std::array<QPlainTextEdit*, 7> m_fields{};
    QPushButton* m_submit;
};

}  // namespace taliro::subject_planning
