#include "features/plans/plan_editor_parts.h"

#include "core/json/lenient.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/layout/section_title.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace taliro::plans {

LinesEdit::LinesEdit(int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minLines(minLines), m_maxLines(maxLines)
{
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &LinesEdit::fit);
    // Wrapped lines are known only once the layout has run again after a change.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, &LinesEdit::fit);
    fit();
}

namespace {

// The height of one line of text in `font` as the layout gives it: Chinese text falls back to a
// CJK font whose lines are taller than the field's own font says.
qreal textLineHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral("国Ag"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    return std::max<qreal>(QFontMetricsF(font).lineSpacing(), line.height());
}

}  // namespace

void LinesEdit::fit()
{
    if (m_lineHeight <= 0)
        m_lineHeight = textLineHeight(font());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, m_minLines, m_maxLines);
    // What the frame, the theme's padding and the border take around the text.
    const int chrome = viewport()->height() > 0 ? height() - viewport()->height() : 2 * frameWidth();
    setFixedHeight(int(std::ceil(lines * m_lineHeight)) + int(document()->documentMargin() * 2) + chrome + 2);
}

void LinesEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_lineHeight = 0;
        fit();
    }
}

void LinesEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

namespace {

// The columns of the score and target rows and of their headers: a fixed lead, the fields
// sharing the rest by stretch (their own size hints ignored, so a header and its rows divide the
// width alike), a fixed tail.
constexpr int kColumnSpacing = 10;
constexpr int kSubjectWidth = 58;
constexpr int kProgressWidth = 96;
constexpr int kRemoveSize = 32;
constexpr int kFieldMinimumWidth = 48;
constexpr int kTargetStretch[4] = {2, 4, 2, 2};

const QString& scoreLabel(int column)
{
    static const QString kLabels[3] = {QStringLiteral("起始分/区间"), QStringLiteral("当前分"), QStringLiteral("目标分")};
    return kLabels[column];
}

const QString& targetLabel(int column)
{
    static const QString kLabels[4] = {QStringLiteral("阶段"), QStringLiteral("目标"), QStringLiteral("负责人"),
                                       QStringLiteral("检查节点")};
    return kLabels[column];
}

QHBoxLayout* columnsLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kColumnSpacing);
    return layout;
}

void shareWidth(QWidget* field)
{
    field->setSizePolicy(QSizePolicy::Ignored, field->sizePolicy().verticalPolicy());
    field->setMinimumWidth(kFieldMinimumWidth);
}

QLabel* columnName(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: %1;")
                             .arg(QLatin1String(ui::theme::kMutedText)));
    ui::markDecorative(label);  // the fields carry these names themselves
    return label;
}

// The whole text of a field where a person can always read it: the tooltip (with the column's
// name) and the accessible description.
void showWholeText(QWidget* field, const QString& label, const QString& text)
{
    field->setToolTip(text.isEmpty() ? label : label + QStringLiteral("：") + text);
    field->setAccessibleDescription(text);
}

}  // namespace

WrappingLineEdit::WrappingLineEdit(int maxLines, QWidget* parent) : LinesEdit(1, maxLines, parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As close to a one-line field as the frame allows.
    document()->setDocumentMargin(1);
    fit();
}

void WrappingLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    LinesEdit::keyPressEvent(event);
}

void WrappingLineEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    insertPlainText(text);
}

StudentScoreEditor::StudentScoreEditor(StudentScoreDraft* row, QWidget* parent) : QWidget(parent)
{
    auto* layout = columnsLayout(this);
    auto* name = new QLabel(row->subjectName, this);
    name->setFixedWidth(kSubjectWidth);
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(name);
    QString* texts[3] = {&row->startRange, &row->currentScore, &row->targetScore};
    for (int i = 0; i < 3; ++i) {
        auto* edit = new QLineEdit(*texts[i], this);
        edit->setCursorPosition(0);
        edit->setPlaceholderText(scoreLabel(i));
        edit->setAccessibleName(row->subjectName + u' ' + scoreLabel(i));
        shareWidth(edit);
        QString* text = texts[i];
        connect(edit, &QLineEdit::textChanged, this, [text](const QString& value) { *text = value; });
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

TargetRowEditor::TargetRowEditor(TargetRowDraft* row, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = columnsLayout(this);
    QString* texts[4] = {&row->stage, &row->target, &row->owner, &row->checkpoint};
    for (int i = 0; i < 4; ++i) {
        const QString label = targetLabel(i);
        QString* text = texts[i];
        QWidget* field = nullptr;
        if (i == 1) {
            auto* edit = new WrappingLineEdit(3, this);
            edit->setPlainText(*texts[i]);
            edit->setPlaceholderText(label);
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
        showWholeText(field, label, *text);
        shareWidth(field);
        layout->addWidget(field, kTargetStretch[i], Qt::AlignTop);
        m_fields[i] = field;
    }
    auto* progress = new QLabel(QString::number(row->progress) + u'%', this);
    progress->setFixedWidth(kProgressWidth);
    progress->setAlignment(Qt::AlignCenter);
    progress->setAccessibleName(QStringLiteral("系统进度 ") + progress->text());
    progress->setToolTip(QStringLiteral("系统进度"));
    progress->setStyleSheet(ui::theme::sheet(QStringLiteral("QLabel { font-weight: 800; color: %1; background: @subtleFill;"
                                           " border: 1px solid %2; border-radius: 12px; padding: 8px 0; }"))
                                .arg(QLatin1String(ui::theme::kSeed), QLatin1String(ui::theme::kOutline)));
    layout->addWidget(progress, 0, Qt::AlignTop);
    m_remove = new QToolButton(this);
    m_remove->setIcon(ui::glyphIcon(ui::Glyph::close, ui::theme::color(ui::theme::kMutedText)));
    m_remove->setAutoRaise(true);
    m_remove->setFixedSize(kRemoveSize, kRemoveSize);
    ui::nameIconControl(m_remove, QStringLiteral("删除阶段"));
    connect(m_remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });
    layout->addWidget(m_remove, 0, Qt::AlignTop);
}

QString TargetRowEditor::fieldText(int column) const
{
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
    auto* removeColumn = new QWidget(header);
    removeColumn->setFixedWidth(kRemoveSize);
    layout->addWidget(removeColumn);
    return header;
}

void TargetRowEditor::setRemovable(bool removable)
{
    m_remove->setEnabled(removable);
}

AutomaticMetricsPanel::AutomaticMetricsPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(10);
    auto* head = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("系统自动进度"), this);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 800;"));
    head->addWidget(title);
    head->addWidget(chipLabel(QStringLiteral("不可手填"), this));
    head->addStretch(1);
    layout->addLayout(head);
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(12);
    const std::pair<const char*, const char*> kTiles[3] = {
        {"档案完整度", "按已录入信息计算"}, {"上课完成", "按课堂状态计算"}, {"作业完成", "按提交/批改计算"}};
    for (int i = 0; i < 3; ++i) {
        auto* tile = new QFrame(this);
        tile->setObjectName(QStringLiteral("metricTile"));
        tile->setStyleSheet(ui::theme::sheet(QStringLiteral("QFrame#metricTile { background: @accentTint; border-radius: 12px; }")));
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(4);
        auto* label = new QLabel(QString::fromUtf8(kTiles[i].first), tile);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
        m_values[i] = new QLabel(tile);
        m_values[i]->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
        auto* caption = new QLabel(QString::fromUtf8(kTiles[i].second), tile);
        caption->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
        column->addWidget(label);
        column->addWidget(m_values[i]);
        column->addWidget(caption);
        tiles->addWidget(tile, 1);
    }
    layout->addLayout(tiles);
    setMetrics(JsonObject());
}

void AutomaticMetricsPanel::setMetrics(const JsonObject& metrics)
{
    // An absent metric shows 0; a present one as the server sent it.
    const auto metric = [&](const char* key) {
        const JsonValue& value = field(metrics, key);
        return value.is_null() ? QStringLiteral("0") : textValue(value);
    };
    const QString texts[3] = {metric("profileCompletionRate") + u'%',
                              metric("lessonCompleted") + u'/' + metric("lessonTotal"),
                              metric("homeworkCompleted") + u'/' + metric("homeworkTotal")};
    for (int i = 0; i < 3; ++i)
        m_values[i]->setText(texts[i]);
}

QStringList AutomaticMetricsPanel::values() const
{
    return {m_values[0]->text(), m_values[1]->text(), m_values[2]->text()};
}

QLabel* chipLabel(const QString& text, QWidget* parent, const char* background, const char* foreground)
{
    auto* chip = new QLabel(text, parent);
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 10px;"
                                       " font-size: 12px; font-weight: 600; }")
                            .arg(QLatin1String(background), QLatin1String(foreground)));
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

QFrame* sectionCard(const QString& title, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setProperty(ui::theme::kCardProperty, true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    auto* heading = new ui::SectionTitle(title, card);
    heading->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(heading);
    return card;
}

}  // namespace taliro::plans
