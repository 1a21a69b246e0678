/*
 * Builds a fixed-width dialog that edits one block of review text, prefilled with the preset, and
 * hands the trimmed result to whoever opened it through submitted(); nothing is stored here.
 */
#include "features/subject_planning/review_dialog.h"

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

ReviewDialog::ReviewDialog(const QString& assignmentTitle, const QString& preset, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("review-dialog"));
    const QString title = QStringLiteral("批改") + assignmentTitle;
    setWindowTitle(title);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(ui::dialogTitle(title, this));
    m_text = multiLine(this, 4, 8);
    m_text->setPlainText(preset);
    layout->addWidget(ui::labelledField(QStringLiteral("老师批改与建议"), m_text, this));
    m_submit = addDialogButtons(this, layout, QStringLiteral("保存批改"));
    connect(m_submit, &QPushButton::clicked, this, [this] {
        // Read before accept() closes the dialog, so the signal that follows carries its own copy.
        // Text made only of blanks becomes an empty string and is still emitted.
        const QString text = m_text->toPlainText().trimmed();
        accept();
        Q_EMIT submitted(text);
    });
}

}  // namespace taliro::subject_planning
