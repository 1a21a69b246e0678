#pragma once

// "一次提交多学科收费": several subjects with their lesson counts and amounts, the payment method
// used (when the organisation has active ones), a note and one proof file. Submitting checks the
// form; the first failing check is shown in red and the dialog stays open; a valid form closes
// with `submitted`.

#include "core/clock.h"
#include "core/subject_planning/workbench_rules.h"
#include "ui/ui_forward.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

namespace taliro {
class AttachmentPicker;
}

namespace taliro::subject_planning {

class PaymentBatchDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 720;

    // `subjects` and `methods` are read while the dialog is built; `nowMicroseconds` names the
    // batch's request id at submission; `picker` chooses the proof file.
    PaymentBatchDialog(const std::vector<const JsonObject*>& subjects,
                       const std::vector<const JsonObject*>& methods, Clock nowMicroseconds,
                       std::shared_ptr<AttachmentPicker> picker, QWidget* parent = nullptr);

    PaymentBatchDraft draft() const;
    void setProof(const QString& path, const QString& name);
    void addRow();
    void removeRow(int row);
    int rowCount() const { return int(m_rows.size()); }
    QComboBox* typeBox() const { return m_type; }
    QComboBox* methodBox() const { return m_method; }  // null without active methods
    QComboBox* subjectBox(int row) const { return m_rows[size_t(row)].subject; }
    QLineEdit* lessonCountEdit(int row) const { return m_rows[size_t(row)].lessonCount; }
    QLineEdit* amountEdit(int row) const { return m_rows[size_t(row)].amount; }
    QToolButton* deleteButton(int row) const { return m_rows[size_t(row)].remove; }
    QPlainTextEdit* noteEdit() const { return m_note; }
    QPushButton* proofButton() const { return m_proof; }
    QPushButton* submitButton() const { return m_submit; }
    QLabel* errorLabel() const { return m_error; }
    // Checks the form; closes with `submitted` when it is valid.
    void submit();

Q_SIGNALS:
    void submitted(const taliro::subject_planning::PaymentBatchPayload& payload);

private:
    struct Row
    {
        QWidget* line;
        QComboBox* subject;
        QLineEdit* lessonCount;
        QLineEdit* amount;
        QToolButton* remove;
    };
    QCoro::Task<void> pickProof();
    void updateDeleteButtons();

    std::vector<std::pair<QString, QString>> m_subjects;  // value, label
    Clock m_now;
    std::shared_ptr<AttachmentPicker> m_picker;
    QComboBox* m_type;
    QComboBox* m_method = nullptr;
    QVBoxLayout* m_rowsLayout;
    std::vector<Row> m_rows;
    QPlainTextEdit* m_note;
    QPushButton* m_proof;
    QString m_proofPath;
    QString m_proofName;
    QLabel* m_error;
    QPushButton* m_submit;
};

}  // namespace taliro::subject_planning
