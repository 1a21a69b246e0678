#pragma once

// The client's own yes-or-no question ("删除喜报" / "确认删除“…”？" / "取消" / "确认删除"): a
// dialog in the client's look with a title, the question's text and two buttons at its foot,
// the "yes" button filled and the default. "yes" accepts the dialog; "no", Escape, the window's
// close button and a press outside it reject it. Whoever asks carries the id of the record the
// question is about and looks the record up again when the answer comes.
//
//     auto* dialog = ui::askQuestion(page, QStringLiteral("resource-delete-confirm"), question);
//     connect(dialog, &QDialog::accepted, page, [controller, id] { ... });

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace taliro::ui {

struct Question
{
    QString title;
    QString text;
    QString yesText;
    QString noText = QStringLiteral("取消");
};

class QuestionDialog : public QDialog
{
    Q_OBJECT
public:
    // Deletes itself when closed. The buttons are named `objectName` + "-no" / "-yes".
    QuestionDialog(const Question& question, const QString& objectName, QWidget* parent);

    QLabel* textLabel() const { return m_text; }
    QPushButton* noButton() const { return m_no; }
    QPushButton* yesButton() const { return m_yes; }

private:
    QLabel* m_text;
    QPushButton* m_no;
    QPushButton* m_yes;
};

// Makes the question and opens it (ui::openDismissibleDialog); connect to `accepted`.
QuestionDialog* askQuestion(QWidget* parent, const QString& objectName, const Question& question);

}  // namespace taliro::ui
