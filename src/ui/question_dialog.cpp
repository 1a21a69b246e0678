/*
 * Lays out a title, a wrapped text and two buttons, and turns the buttons into the dialog's
 * accepted or rejected result. askQuestion() creates the dialog, opens it and hands it back so the
 * caller can connect to that result.
 */
#include "ui/question_dialog.h"

#include "ui/button_kind.h"
#include "ui/dialog_dismissal.h"
#include "ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::ui {

QuestionDialog::QuestionDialog(const Question& question, const QString& objectName, QWidget* parent)
    : QDialog(parent)
{
    // The pointer askQuestion() returns is valid only until the dialog closes and is deleted.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    addDialogTitle(this, layout, question.title);
    m_text = wrappedLabel(question.text, {}, this);
    m_text->setMinimumWidth(340);
    m_text->setMaximumWidth(520);
    layout->addWidget(m_text);
    layout->addSpacing(6);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_no = new QPushButton(question.noText, this);
    m_no->setObjectName(objectName + QStringLiteral("-no"));
    // Push buttons in a dialog are auto-default, so focus would make this one the default;
    // switching that off leaves Enter with the yes button.
    m_no->setAutoDefault(false);
    setButtonKind(m_no, ButtonKind::outlined);
    m_yes = new QPushButton(question.yesText, this);
    m_yes->setObjectName(objectName + QStringLiteral("-yes"));
    m_yes->setDefault(true);
    setButtonKind(m_yes, ButtonKind::filled);
    row->addWidget(m_no);
    row->addWidget(m_yes);
    layout->addLayout(row);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    // With the focus here from the start, Space answers yes as well as Enter.
    m_yes->setFocus();
}

QuestionDialog* askQuestion(QWidget* parent, const QString& objectName, const Question& question)
{
    auto* dialog = new QuestionDialog(question, objectName, parent);
    openDismissibleDialog(dialog);
    return dialog;
}

}  // namespace taliro::ui
