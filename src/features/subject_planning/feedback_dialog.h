#pragma once

// Writing a lesson's feedback.
// Each classroom dialog checks its form, keeps itself open with a red error line while a check
// fails and closes with a signal carrying its result.

#include "core/json/json.h"

#include <QDialog>
#include <QHash>

#include <array>

class QPlainTextEdit;
class QPushButton;

namespace taliro::subject_planning {

class FeedbackDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 650;
    // `record` may be null (a lesson without feedback yet).
    explicit FeedbackDialog(const JsonObject* record, QWidget* parent = nullptr);
    QPlainTextEdit* fieldEdit(int index) const { return m_fields[size_t(index)]; }
    QPushButton* submitButton() const { return m_submit; }
    void submit();

Q_SIGNALS:
    void submitted(const QHash<QString, QString>& fields);

private:
    std::array<QPlainTextEdit*, 7> m_fields{};
    QPushButton* m_submit;
};

}  // namespace taliro::subject_planning
