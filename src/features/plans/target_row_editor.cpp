/*
 * Edits one target row in place and builds the header above such rows. Each of the four fields
 * writes its text straight into the TargetRowDraft and renews its tooltip and accessible
 * description, so the draft must outlive the widget. Progress is only shown, and removal is left
 * to the callback. Row and header share the labels, stretches and fixed widths defined here, which
 * is what keeps the columns aligned.
 */
#include "features/plans/target_row_editor.h"

#include "features/plans/plan_columns.h"
#include "features/plans/wrapping_line_edit.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <utility>

namespace taliro::plans {

using namespace plan_columns;

namespace {

constexpr int kProgressWidth = 96;
constexpr int kRemoveSize = 32;
// Shares of the width left beside the fixed columns: 2 + 4 + 2 + 2 = 10, so "目标" is meant to get
// four tenths and the others two tenths each.
constexpr int kTargetStretch[4] = {2, 4, 2, 2};

const QString& targetLabel(int column)
{
    static const QString kLabels[4] = {QStringLiteral("阶段"), QStringLiteral("目标"),
                                       QStringLiteral("负责人"), QStringLiteral("检查节点")};
    return kLabels[column];
}

// The whole text of a field where a person can always read it: the tooltip (with the column's
// name) and the accessible description.
void showWholeText(QWidget* field, const QString& label, const QString& text)
{
    // An empty "目标" field shows just "目标"; with the text "A" it shows "目标：A".
    field->setToolTip(text.isEmpty() ? label : label + QStringLiteral("：") + text);
    field->setAccessibleDescription(text);
}

}  // namespace

TargetRowEditor::TargetRowEditor(TargetRowDraft* row, std::function<void()> onRemove,
                                 QWidget* parent)
    : QWidget(parent)
{
    auto* layout = columnsLayout(this);
    // The order must match targetLabel() and kTargetStretch, since one index picks the draft's
    // text, the label and the width.
    QString* texts[4] = {&row->stage, &row->target, &row->owner, &row->checkpoint};
    for (int i = 0; i < 4; ++i) {
        const QString label = targetLabel(i);
        QString* text = texts[i];
        QWidget* field = nullptr;
        // Only "目标" gets the field that takes several lines; fieldText() relies on the other three
        // being QLineEdit.
        if (i == 1) {
            auto* edit = new WrappingLineEdit(3, this);
            edit->setPlainText(*texts[i]);
            edit->setPlaceholderText(label);
            // This signal carries no text, so the lambda reads it from the field. It is connected
            // after setPlainText(), so filling the field does not write back to the draft.
            connect(edit, &QPlainTextEdit::textChanged, this, [text, edit, label] {
                *text = edit->toPlainText();
                showWholeText(edit, label, *text);
            });
            field = edit;
        } else {
            auto* edit = new QLineEdit(*texts[i], this);
            edit->setCursorPosition(0);
            edit->setPlaceholderText(label);
            connect(edit, &QLineEdit::textChanged, this, [text, edit, label](const QString& value) {
                *text = value;
                showWholeText(edit, label, value);
            });
            field = edit;
        }
        field->setAccessibleName(label);
        // The first text was set before the signal was connected, so its tooltip and description
        // are set here.
        showWholeText(field, label, *text);
        shareWidth(field);
        // Top alignment keeps the one-line fields level with the first line when "目标" is taller.
        layout->addWidget(field, kTargetStretch[i], Qt::AlignTop);
        m_fields[i] = field;
    }
    // The progress is read once, here: a value of 40 gives "40%" and the accessible name "系统进度
    // 40%". A later change of the draft's number does not reach this label.
    auto* progress = new QLabel(QString::number(row->progress) + u'%', this);
    progress->setFixedWidth(kProgressWidth);
    progress->setAlignment(Qt::AlignCenter);
    progress->setAccessibleName(QStringLiteral("系统进度 ") + progress->text());
    progress->setToolTip(QStringLiteral("系统进度"));
    progress->setStyleSheet(
        ui::theme::sheet(
            QStringLiteral(
                "QLabel { font-weight: @weight.extraBold; color: %1; background: @subtleFill;"
                " border: 1px solid %2; border-radius: 12px; padding: 8px 0; }"))
            .arg(QLatin1String(ui::theme::kSeed), QLatin1String(ui::theme::kOutline)));
    layout->addWidget(progress, 0, Qt::AlignTop);
    m_remove = new QToolButton(this);
    m_remove->setIcon(ui::glyphIcon(ui::Glyph::close, ui::theme::color(ui::theme::kMutedText)));
    m_remove->setAutoRaise(true);
    m_remove->setFixedSize(kRemoveSize, kRemoveSize);
    ui::nameIconControl(m_remove, QStringLiteral("删除阶段"));
    // The callback may be empty, and calling an empty std::function would throw.
    connect(m_remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });
    layout->addWidget(m_remove, 0, Qt::AlignTop);
}

QString TargetRowEditor::fieldText(int column) const
{
    // The cast gives null for the "目标" column, the only one that is no QLineEdit, so what remains
    // is a QPlainTextEdit. The column must be from 0 to 3.
    if (const auto* line = qobject_cast<const QLineEdit*>(m_fields[column]))
        return line->text();
    return static_cast<const QPlainTextEdit*>(m_fields[column])->toPlainText();
}

QWidget* targetColumnsHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("plan-target-columns"));
    auto* layout = columnsLayout(header);
    for (int i = 0; i < 4; ++i) {
        QLabel* name = columnName(targetLabel(i), header);
        shareWidth(name);
        layout->addWidget(name, kTargetStretch[i]);
    }
    QLabel* progress = columnName(QStringLiteral("系统进度"), header);
    progress->setFixedWidth(kProgressWidth);
    progress->setAlignment(Qt::AlignCenter);
    layout->addWidget(progress);
    // An empty box as wide as the remove button. Without it the header's stretching columns would
    // share more width than those of the rows and drift to the right.
    auto* removeColumn = new QWidget(header);
    removeColumn->setFixedWidth(kRemoveSize);
    layout->addWidget(removeColumn);
    return header;
}

void TargetRowEditor::setRemovable(bool removable)
{
    // The button is disabled, not hidden, so it keeps its place and the columns do not shift.
    m_remove->setEnabled(removable);
}

}  // namespace taliro::plans
