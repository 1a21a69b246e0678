/*
 * Edits the three score texts of one subject in place and builds the header above such rows.
 * Typing writes straight into the StudentScoreDraft, without a check or conversion, and a draft
 * changed elsewhere does not flow back into the fields. Row and header both use columnsLayout(),
 * shareWidth() and kSubjectWidth, so a change of widths has to reach both.
 */
#include "features/plans/student_score_editor.h"

#include "features/plans/plan_columns.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace taliro::plans {

using namespace plan_columns;

namespace {

constexpr int kSubjectWidth = 58;

const QString& scoreLabel(int column)
{
    static const QString kLabels[3]
        = {QStringLiteral("起始分/区间"), QStringLiteral("当前分"), QStringLiteral("目标分")};
    return kLabels[column];
}

}  // namespace

StudentScoreEditor::StudentScoreEditor(StudentScoreDraft* row, QWidget* parent) : QWidget(parent)
{
    auto* layout = columnsLayout(this);
    auto* name = new QLabel(row->subjectName, this);
    name->setFixedWidth(kSubjectWidth);
    name->setStyleSheet(ui::theme::sheet(QStringLiteral("font-weight: @weight.bold;")));
    layout->addWidget(name);
    // In the order of scoreLabel(); reordering only one of them would store a score under another
    // column's name.
    QString* texts[3] = {&row->startRange, &row->currentScore, &row->targetScore};
    for (int i = 0; i < 3; ++i) {
        auto* edit = new QLineEdit(*texts[i], this);
        // Shows the start of a text that is longer than the field.
        edit->setCursorPosition(0);
        edit->setPlaceholderText(scoreLabel(i));
        edit->setAccessibleName(row->subjectName + u' ' + scoreLabel(i));
        shareWidth(edit);
        // The lambda copies this pointer, as the array it comes from ends with the constructor.
        QString* text = texts[i];
        connect(edit, &QLineEdit::textChanged, this,
                [text](const QString& value) { *text = value; });
        layout->addWidget(edit, 1);
        m_fields[i] = edit;
    }
}

QWidget* scoreColumnsHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("plan-score-columns"));
    auto* layout = columnsLayout(header);
    auto* lead = columnName(QStringLiteral("学科"), header);
    lead->setFixedWidth(kSubjectWidth);
    layout->addWidget(lead);
    for (int i = 0; i < 3; ++i) {
        QLabel* name = columnName(scoreLabel(i), header);
        shareWidth(name);
        layout->addWidget(name, 1);
    }
    return header;
}

}  // namespace taliro::plans
