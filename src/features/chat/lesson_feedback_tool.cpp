/*
 * Collects the lesson's texts, passes them to the controller for a draft and passes the edited
 * draft back to it for sending. setInputs supplies the plan and its past feedbacks and resets the
 * draft only when the plan's id changes. The controller answers through signals: a generated draft
 * replaces the draft text, a sent one clears it and advances the lesson number. Visibility and
 * enabled states are derived in render() alone, from the inputs, the controller and the draft, so
 * a new condition belongs there.
 */
#include "features/chat/lesson_feedback_tool.h"

#include "core/chat/group_tools_data.h"
#include "core/chat/lesson_feedback_controller.h"
#include "core/json/lenient.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractTextDocumentLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace taliro::chat {

namespace {

const QString kCompanion = QStringLiteral("伴学");
const QString kPlanning = QStringLiteral("规划");

// Counts the entries and does not read any lesson number stored in them: none gives "1", three
// give "4".
QString lessonNoFor(const std::vector<JsonObject>& feedbacks)
{
    return QString::number(qint64(feedbacks.size()) + 1);
}

}  // namespace

LessonFeedbackTool::LessonFeedbackTool(QWidget* parent)
    : QFrame(parent), m_controller(new LessonFeedbackController(this))
{
    setObjectName(QStringLiteral("chat-feedback-tool"));
    setStyleSheet(ui::theme::sheet(QStringLiteral(
        "QFrame#chat-feedback-tool{background:white;border:1px solid @outline;border-radius:12px;}"
        "QLabel{border:none;background:transparent;}")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto* head = new QHBoxLayout();
    auto* icon = new QLabel();
    icon->setPixmap(
        ui::glyphIcon(ui::Glyph::sparkle, ui::theme::color(ui::theme::kSeed)).pixmap(18, 18));
    ui::markDecorative(icon);
    auto* title = new QLabel(QStringLiteral("AI 课后反馈"));
    title->setStyleSheet(ui::theme::sheet(QStringLiteral("font-weight:@weight.bold;color:@text;")));
    m_student = new QLabel();
    m_student->setObjectName(QStringLiteral("chat-feedback-student"));
    // Plain text keeps a name that contains markup characters from being interpreted as HTML.
    m_student->setTextFormat(Qt::PlainText);
    m_student->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.caption;color:@mutedText;")));
    head->addWidget(icon);
    head->addWidget(title);
    head->addStretch();
    head->addWidget(m_student);
    layout->addLayout(head);

    m_noPlan = new QLabel(QStringLiteral("当前群没有关联学生档案，暂不能生成课后反馈。"));
    m_noPlan->setObjectName(QStringLiteral("chat-feedback-no-plan"));
    m_noPlan->setWordWrap(true);
    m_noPlan->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.small;color:@mutedText;")));
    layout->addWidget(m_noPlan);

    m_form = new QWidget();
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    auto* firstRow = new QHBoxLayout();
    auto* lessonBox = new QVBoxLayout();
    auto* lessonLabel = new QLabel(QStringLiteral("第几次"));
    lessonLabel->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.caption;color:@secondaryText;")));
    m_lessonNo = new QLineEdit(QStringLiteral("1"));
    m_lessonNo->setObjectName(QStringLiteral("chat-feedback-lesson-no"));
    // This is only a hint for on-screen keyboards; other text can still be typed, so the content
    // is parsed before it is counted up.
    m_lessonNo->setInputMethodHints(Qt::ImhDigitsOnly);
    ui::labelField(lessonLabel, m_lessonNo);
    lessonBox->addWidget(lessonLabel);
    lessonBox->addWidget(m_lessonNo);
    firstRow->addLayout(lessonBox, 1);
    auto* typeBox = new QVBoxLayout();
    auto* typeLabel = new QLabel(QStringLiteral("类型"));
    typeLabel->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.caption;color:@secondaryText;")));
    typeBox->addWidget(typeLabel);
    auto* typeRow = new QHBoxLayout();
    // A button group is exclusive by default, so checking one type unchecks the other and
    // lessonType() needs to ask only one of them.
    m_type = new QButtonGroup(this);
    m_companion = new QRadioButton(kCompanion);
    m_companion->setObjectName(QStringLiteral("chat-feedback-type-companion"));
    m_planning = new QRadioButton(kPlanning);
    m_planning->setObjectName(QStringLiteral("chat-feedback-type-planning"));
    m_type->addButton(m_companion);
    m_type->addButton(m_planning);
    m_companion->setChecked(true);
    typeRow->addWidget(m_companion);
    typeRow->addWidget(m_planning);
    typeBox->addLayout(typeRow);
    firstRow->addLayout(typeBox, 1);
    form->addLayout(firstRow);

    // textField returns the edit, but its parent box also holds the caption, so it is the box that
    // goes into the form. Being inside m_form, it is hidden with it when there is no plan.
    const auto add = [&](QPlainTextEdit* field) { form->addWidget(field->parentWidget()); };
    m_focusPoint
        = textField(QStringLiteral("本节重点"), QStringLiteral("本节课核心知识点与错题讲解"),
                    "chat-feedback-focus", 1, 3);
    add(m_focusPoint);
    m_performance
        = textField(QStringLiteral("课堂表现"), QString(), "chat-feedback-performance", 1, 3);
    add(m_performance);
    m_gains = textField(QStringLiteral("本次收获"), QString(), "chat-feedback-gains", 1, 3);
    add(m_gains);
    m_training = textField(QStringLiteral("课后训练"), QString(), "chat-feedback-training", 1, 3);
    add(m_training);
    // Side by side where the row has room for both texts on one line each, else one above the
    // other at the full width (fitPair), so "课堂掌握度良好" is never broken or cut.
    m_pair = new QBoxLayout(QBoxLayout::LeftToRight);
    m_scoreValue = textField(QStringLiteral("掌握度"), QStringLiteral("课堂掌握度良好"),
                             "chat-feedback-score", 1, 3);
    m_progress = textField(QStringLiteral("进度"), QStringLiteral("按计划推进"),
                           "chat-feedback-progress", 1, 3);
    m_pair->addWidget(m_scoreValue->parentWidget());
    m_pair->addWidget(m_progress->parentWidget());
    form->addLayout(m_pair);
    // Typing changes the width the texts need without resizing the tool, so resizeEvent alone
    // would leave the pair in a stale arrangement.
    for (QPlainTextEdit* field : {m_scoreValue, m_progress})
        connect(field, &QPlainTextEdit::textChanged, this, &LessonFeedbackTool::fitPair);
    m_encouragement
        = textField(QStringLiteral("鼓励语"), QStringLiteral("继续保持，稳步向目标前进。"),
                    "chat-feedback-encouragement", 1, 3);
    add(m_encouragement);
    m_draft = textField(QStringLiteral("AI 生成草稿"), QString(), "chat-feedback-draft", 4, 7);
    m_draft->setPlaceholderText(QStringLiteral("生成后可在这里修改，再一键发送到群里。"));
    add(m_draft);
    m_messageLabel = new QLabel();
    m_messageLabel->setObjectName(QStringLiteral("chat-feedback-message"));
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.caption;color:@mutedText;")));
    form->addWidget(m_messageLabel);
    auto* buttons = new QHBoxLayout();
    m_generate
        = new QPushButton(ui::glyphIcon(ui::Glyph::sparkle, ui::theme::color(ui::theme::kSeed)),
                          QStringLiteral("生成"));
    m_generate->setObjectName(QStringLiteral("chat-feedback-generate"));
    ui::setButtonKind(m_generate, ui::ButtonKind::outlined);
    m_send
        = new QPushButton(ui::glyphIcon(ui::Glyph::forward, Qt::white), QStringLiteral("发群里"));
    m_send->setObjectName(QStringLiteral("chat-feedback-send"));
    ui::setButtonKind(m_send, ui::ButtonKind::filled);
    buttons->addWidget(m_generate, 1);
    buttons->addWidget(m_send, 1);
    form->addLayout(buttons);
    layout->addWidget(m_form);

    connect(m_generate, &QPushButton::clicked, this, &LessonFeedbackTool::generate);
    connect(m_send, &QPushButton::clicked, this, &LessonFeedbackTool::send);
    // "发群里" follows the draft.
    connect(m_draft, &QPlainTextEdit::textChanged, this, &LessonFeedbackTool::render);
    connect(m_controller, &LessonFeedbackController::changed, this, &LessonFeedbackTool::render);
    // Setting the text replaces whatever was in the draft and emits textChanged, so render() looks
    // at "发群里" again with the new draft in place.
    connect(m_controller, &LessonFeedbackController::draftGenerated, m_draft,
            &QPlainTextEdit::setPlainText);
    connect(m_controller, &LessonFeedbackController::sent, this, [this] {
        clearDraft();
        nextLesson();
    });
    // The first render comes last because it dereferences the labels, buttons and draft created
    // above. It shows the state without a plan until setInputs is called.
    render();
}

// Builds a caption above an edit inside a new box and returns the edit; the caller places the box
// through parentWidget(). The height follows the text between the two line limits.
QPlainTextEdit* LessonFeedbackTool::textField(const QString& label, const QString& text,
                                              const char* name, int minLines, int maxLines)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label);
    caption->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.caption;color:@secondaryText;")));
    auto* field = new QPlainTextEdit(text);
    field->setObjectName(QString::fromLatin1(name));
    field->setTabChangesFocus(true);
    field->setAccessibleName(label);
    // Grows with its text (wrapped lines counted) from `minLines` to `maxLines` lines; it
    // scrolls only beyond that.
    const auto fit = [field, minLines, maxLines] {
        const int line = QFontMetrics(field->font()).lineSpacing();
        // The layout of a plain text edit reports its height in lines, not pixels, which is why it
        // is multiplied by the line spacing below. With limits 1 and 3, five wrapped lines show as
        // three with scrolling, and an empty field still shows one.
        const int lines
            = int(std::ceil(field->document()->documentLayout()->documentSize().height()));
        const int shown = std::clamp(lines, minLines, maxLines);
        // The bar is off while all lines fit, so it takes no width from the text and cannot cause
        // extra wrapping.
        field->setVerticalScrollBarPolicy(lines > maxLines ? Qt::ScrollBarAsNeeded
                                                           : Qt::ScrollBarAlwaysOff);
        const QMargins margins = field->contentsMargins();
        // For two lines of 16 px, a document margin of 4, no contents margins and a frame of 1
        // this is 32 + 8 + 2 + 4 = 46.
        field->setFixedHeight(shown * line + int(2 * field->document()->documentMargin())
                              + margins.top() + margins.bottom() + 2 * field->frameWidth() + 4);
    };
    // The document size changes both on typing and when a new width wraps the text differently, so
    // this one signal covers both.
    connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            field, fit);
    // The initial text was set before the connection existed, so the first height has to be
    // computed by hand.
    fit();
    column->addWidget(caption);
    column->addWidget(field);
    return field;
}

// The tool's width decides whether the pair fits on one row, so it is checked again after each
// resize.
void LessonFeedbackTool::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitPair();
}

void LessonFeedbackTool::fitPair()
{
    // The width each field needs for its longest line: the text, the field's frame and padding,
    // the document's margins and the cursor.
    const auto needed = [](const QPlainTextEdit* field) {
        const QFontMetrics metrics(field->font());
        int widest = 0;
        // Each line is measured unwrapped, since the question is whether it could stand on a
        // single line; only typed line breaks split the text.
        for (const QString& line : field->toPlainText().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // The difference between field and viewport covers the frame and also a scroll bar that is
        // showing.
        return widest + (field->width() - field->viewport()->width())
            + int(2 * field->document()->documentMargin()) + field->cursorWidth() + 2;
    };
    // The form (no margins of its own) spans the tool's content. Side by side, each field takes
    // a share of the row as large as its text needs.
    const QMargins margins = layout()->contentsMargins();
    // With contents 300 wide, margins of 12 and a spacing of 6, the room is 270. Needs of 110 and
    // 90 fit and share the row 110 to 90; needs of 160 and 130 make 290, so the fields are
    // stacked.
    const int room = contentsRect().width() - margins.left() - margins.right() - m_pair->spacing();
    const int score = needed(m_scoreValue);
    const int progress = needed(m_progress);
    const bool sideBySide = score + progress <= room;
    m_pair->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Indexes 0 and 1 follow the order in which the constructor added the two boxes. When stacked,
    // the factors go back to 0, because they would otherwise divide the height.
    m_pair->setStretch(0, sideBySide ? score : 0);
    m_pair->setStretch(1, sideBySide ? progress : 0);
}

bool LessonFeedbackTool::isBusy() const
{
    return m_controller->isBusy();
}

const std::optional<QString>& LessonFeedbackTool::feedbackId() const
{
    return m_controller->feedbackId();
}

// No message and an empty one look the same here, so render() asks the controller's optional when
// it decides whether to show the label.
QString LessonFeedbackTool::message() const
{
    return m_controller->message().value_or(QString());
}

QString LessonFeedbackTool::lessonType() const
{
    return m_planning->isChecked() ? kPlanning : kCompanion;
}

// m_planId has no value before the first call, so that call always resets the form, even without a
// plan. Later calls with the same plan id only render: an edited draft and a typed lesson number
// stay, even when the list of feedbacks has grown.
void LessonFeedbackTool::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    const QString planId = m_inputs.plan ? textValue(field(*m_inputs.plan, "id")) : QString();
    if (!m_planId || *m_planId != planId) {
        // Another plan: its own draft and lesson number; the other texts stay as typed.
        m_planId = planId;
        m_controller->startOver();
        clearDraft();
        m_lessonNo->setText(lessonNoFor(m_inputs.feedbacks));
    }
    render();
}

// Can be run at any time and as often as needed. It reads the draft but never writes it, so being
// connected to the draft's textChanged cannot make it loop.
void LessonFeedbackTool::render()
{
    const bool plan = bool(m_inputs.plan);
    QString student = plan ? textValue(field(*m_inputs.plan, "studentName")) : QString();
    m_student->setText(plan ? student : QStringLiteral("未关联档案"));
    m_noPlan->setVisible(!plan);
    m_form->setVisible(plan);
    const bool busy = m_controller->isBusy();
    m_messageLabel->setVisible(bool(m_controller->message()));
    m_messageLabel->setText(message());
    m_generate->setEnabled(!busy);
    // Sending needs an idle controller, a feedback id and a draft with more than white space.
    m_send->setEnabled(!busy && m_controller->feedbackId()
                       && !m_draft->toPlainText().trimmed().isEmpty());
    // Only the type is locked during a request. The text fields stay editable, as generate() has
    // already copied their contents.
    m_companion->setEnabled(!busy);
    m_planning->setEnabled(!busy);
}

// The edit's signals are blocked so that clearing does not start a render; setInputs renders
// itself afterwards. The document's layout is a separate object and still reports the new size, so
// the field shrinks back to its minimum height.
void LessonFeedbackTool::clearDraft()
{
    m_draft->blockSignals(true);
    m_draft->clear();
    m_draft->blockSignals(false);
}

// Counts on from the number in the field, not from the feedbacks, so a number the user corrected
// is respected: "7" becomes "8". The largest qint64 stays as it is, because adding 1 would
// overflow.
void LessonFeedbackTool::nextLesson()
{
    const qint64 lesson = lessonNumberFromText(m_lessonNo->text());
    m_lessonNo->setText(
        QString::number(lesson < std::numeric_limits<qint64>::max() ? lesson + 1 : lesson));
}

void LessonFeedbackTool::generate()
{
    const QString planId = m_inputs.plan ? textValue(field(*m_inputs.plan, "id")) : QString();
    // The values are matched to the struct by position and all nine are QStrings, so swapping two
    // would still compile and put texts under the wrong heading.
    const LessonFeedbackFields fields{m_lessonNo->text(),
                                      lessonType(),
                                      m_focusPoint->toPlainText(),
                                      m_scoreValue->toPlainText(),
                                      m_progress->toPlainText(),
                                      m_performance->toPlainText(),
                                      m_gains->toPlainText(),
                                      m_training->toPlainText(),
                                      m_encouragement->toPlainText()};
    (void)m_controller->generate(planId, fields);
}

// Passes the draft as edited, without trimming; the trimming in render() only decides whether the
// button is enabled. The result is dropped because the outcome arrives through the controller's
// signals.
void LessonFeedbackTool::send()
{
    (void)m_controller->send(m_draft->toPlainText());
}

}  // namespace taliro::chat
