#pragma once

// Reviewing an assignment ("批改" + title); closes with a signal carrying the review.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace taliro::subject_planning {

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

}  // namespace taliro::subject_planning
