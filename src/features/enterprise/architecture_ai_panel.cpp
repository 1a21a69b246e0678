/*
 * Builds a fixed-width side panel and keeps it in step with two controllers. Input runs from
 * widget signals to ArchitectureAiController; the update methods run the other way and re-read
 * controller state when a signal reports a change. Both controllers are held by QPointer and
 * tested before use, so the panel also stands without them. The constructor creates the widgets
 * first, then replays stored text, connects the controllers and runs the updates, because those
 * methods expect the widgets and the timer to exist. The chip table and m_chips share one order,
 * which the mode lookup relies on.
 */
#include "features/enterprise/architecture_ai_panel.h"

#include "core/enterprise_canvas/architecture_ai_controller.h"
#include "core/enterprise_canvas/architecture_ai_rules.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::enterprise {

namespace {

// The selectors match object names set in the constructor, so a name has to change in both places.
// The @ names are not Qt style sheet syntax; the text has to pass through ui::theme::sheet before
// setStyleSheet gets it.
const char* kStyle = R"(
#architectureAiPanel { background: @canvas.panel; border: none; border-left: 1px solid @canvas.divider; }
#architectureAiPanel QLabel { color: @canvas.text; }
#architectureAiScroll, #architectureAiBody { background: transparent; border: none; }
#architectureAiPanel QLabel#architectureAiTitle { color: @canvas.title; font-size: @size.subtitle; font-weight: @weight.extraBold; }
#architectureAiPanel QLabel#architectureAiFieldLabel { color: @canvas.mutedText; font-size: @size.caption; }
#architectureAiPanel QToolButton#architecture-ai-close { color: @canvas.softText; background: transparent; border: none;
  border-radius: 8px; font-size: @size.large; padding: 2px 6px; }
#architectureAiPanel QToolButton#architecture-ai-close:hover { background: @canvas.hover; }
#architectureAiPanel QToolButton#architecture-ai-close[keyboardFocus="true"]:focus { outline: none; border: 1px solid @canvas.accent; }
#architectureAiModes QToolButton { color: @canvas.softText; background: @canvas.inset; border: 1px solid @canvas.outline; border-radius: 14px;
  padding: 5px 16px; font-size: @size.small; font-weight: @weight.semiBold; }
#architectureAiModes QToolButton:checked { color: @canvas.onAccent; background: @canvas.accent; border-color: @canvas.accent; }
#architectureAiModes QToolButton[keyboardFocus="true"]:focus { outline: none; border: 1px solid @canvas.accentLight; }
#architectureAiPanel QComboBox { color: @canvas.text; background: @canvas.inset; border: 1px solid @canvas.outline; border-radius: 10px;
  padding: 6px 10px; font-size: @size.small; }
#architectureAiPanel QComboBox:focus { border-color: @canvas.accent; }
#architectureAiPanel QComboBox QAbstractItemView { color: @canvas.text; background: @canvas.inset; selection-background-color: @canvas.hover; }
#architectureAiPanel QPushButton { color: @canvas.text; background: @canvas.control; border: 1px solid @canvas.outline; border-radius: 10px;
  padding: 7px 12px; font-size: @size.small; font-weight: @weight.semiBold; }
#architectureAiPanel QPushButton:hover { background: @canvas.hover; }
#architectureAiPanel QPushButton[keyboardFocus="true"]:focus { outline: none; border: 1px solid @canvas.accent; }
#architectureAiPanel QPushButton:disabled { color: @canvas.disabledText; background: @canvas.disabledControl; border-color: @canvas.disabledOutline; }
#architectureAiPanel QPushButton#architecture-ai-send, #architectureAiPanel QPushButton#architecture-ai-apply {
  color: white; background: @accent; border: 1px solid @canvas.primaryOutline; }
#architectureAiPanel QPushButton#architecture-ai-send:disabled { color: @canvas.disabledPrimaryText; background: @canvas.primaryDisabled; border-color: @canvas.primaryDisabledOutline; }
#architectureAiPanel QPlainTextEdit { color: @canvas.text; background: @canvas.background; border: 1px solid @canvas.divider; border-radius: 12px;
  padding: 8px; font-size: @size.small; selection-background-color: @canvas.selection; }
#architectureAiPanel QPlainTextEdit:focus { border-color: @canvas.accent; }
#architectureAiPanel QPlainTextEdit#architecture-ai-log { background: @canvas.sunken; }
#architectureAiDraftCard { background: @canvas.draftCard; border: 1px solid @canvas.accent; border-radius: 14px; }
#architectureAiDraftCard QLabel#architectureAiDraftTitle { color: @canvas.accent; font-size: @size.body; font-weight: @weight.extraBold; }
#architectureAiDraftCard QLabel#architectureAiDraftText { color: @canvas.text; font-size: @size.small; }
)";

enum class Glyph { sparkle, send, spinner };

// Draws an icon in code on a 20 × 20 grid, so it can take any theme colour. Only the spinner uses
// the angle, given in degrees.
QPixmap glyph(Glyph kind, const QColor& color, int angle = 0)
{
    // 40 device pixels at a ratio of 2 make 20 logical units, the range of the coordinates below.
    // The ratio must be set before the painter opens, and the fill is needed because a new pixmap
    // holds undefined pixels.
    QPixmap pixmap(QSize(40, 40));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Glyph::sparkle: {
        QPainterPath star;
        const QPointF c(10, 10);
        star.moveTo(10, 1);
        star.quadTo(11.2, 8.8, 19, 10);
        star.quadTo(11.2, 11.2, 10, 19);
        star.quadTo(8.8, 11.2, 1, 10);
        star.quadTo(8.8, 8.8, 10, 1);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(star);
        p.drawEllipse(QPointF(16.5, 3.5), 1.6, 1.6);
        Q_UNUSED(c);
        break;
    }
    case Glyph::send: {
        QPainterPath plane;
        plane.moveTo(2, 9);
        plane.lineTo(18, 2);
        plane.lineTo(11, 18);
        plane.lineTo(9, 11);
        plane.closeSubpath();
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(plane);
        break;
    }
    case Glyph::spinner:
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise. The minus sign makes a
        // growing angle turn the arc clockwise: 30 starts it at -480. The span of 270 degrees
        // leaves a quarter open, which makes the turning visible.
        p.drawArc(QRectF(3, 3, 14, 14), -angle * 16, 270 * 16);
        break;
    }
    return pixmap;
}

struct ModeChip
{
    QString mode;
    QString label;
};

// The order here is the order on screen and the index into m_chips; updateMode and modeChip pair
// the two lists by position.
const std::vector<ModeChip>& modeChips()
{
    static const std::vector<ModeChip> kChips{
        {architect::kAdvisorMode, QStringLiteral("顾问")},
        {architect::kCollaboratorMode, QStringLiteral("协作")},
        {architect::kBuilderMode, QStringLiteral("代建")}};
    return kChips;
}

const QString kPromptHint
    = QStringLiteral("例如：为一家教育咨询公司设计总部、销售、交付和财务通道");

}  // namespace

// Used as the log's placeholder, so it shows only while the log is empty and does not count as log
// text when appendLog tests for a first entry.
const QString& ArchitectureAiPanel::emptyLogHint()
{
    static const QString kHint
        = QStringLiteral("描述你的企业、岗位和协作方式。AI "
                         "只生成可预览草案；你确认后才会写入画布，保存后才进入服务器。");
    return kHint;
}

// Neither controller is owned, and either may be null; the panel then shows its idle state.
ArchitectureAiPanel::ArchitectureAiPanel(ArchitectureAiController* ai,
                                         EnterpriseCanvasController* canvas, QWidget* parent)
    : QFrame(parent), m_ai(ai), m_canvas(canvas)
{
    setObjectName(QStringLiteral("architectureAiPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(ui::theme::sheet(QString::fromLatin1(kStyle)));
    setFixedWidth(kWidth);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 16, 0, 0);
    outer->setSpacing(8);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* sparkle = new QLabel(this);
    sparkle->setPixmap(glyph(Glyph::sparkle, ui::theme::color(ui::theme::canvas::kAccent)));
    sparkle->setFixedSize(20, 20);
    ui::markDecorative(sparkle);
    auto* title = new QLabel(QStringLiteral("AI 企业架构师"), this);
    title->setObjectName(QStringLiteral("architectureAiTitle"));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("architecture-ai-close"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    // A QToolButton takes focus by Tab alone unless told otherwise; StrongFocus adds focus by
    // click.
    m_close->setFocusPolicy(Qt::StrongFocus);
    // The panel only reports the wish to close; hiding it is left to whoever listens.
    connect(m_close, &QToolButton::clicked, this, &ArchitectureAiPanel::closeRequested);
    header->addWidget(sparkle);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_close);
    header->setContentsMargins(18, 0, 18, 0);
    outer->addLayout(header);

    // The rest scrolls below the header when the canvas is shorter than the panel's controls:
    // the panel is as tall as the canvas beside it and never asks the page for more.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("architectureAiScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body is stretched to the viewport, which lets the log take up spare height; scrolling
    // starts once the body's minimum height no longer fits.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area itself out of the Tab order; the controls inside still take focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget(scroll);
    // Named before it enters the scroll area, where Qt styles it.
    body->setObjectName(QStringLiteral("architectureAiBody"));
    scroll->setWidget(body);
    m_scroll = scroll;
    outer->addWidget(scroll, 1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(18, 4, 18, 18);
    column->setSpacing(12);

    // Mode chips.
    auto* modes = new QFrame(body);
    modes->setObjectName(QStringLiteral("architectureAiModes"));
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(8);
    auto* group = new QButtonGroup(modes);
    // Exclusive means that checking one chip unchecks the others, which updateMode depends on.
    group->setExclusive(true);
    for (const ModeChip& chip : modeChips()) {
        auto* button = new QToolButton(modes);
        button->setText(chip.label);
        button->setObjectName(QStringLiteral("architecture-ai-mode-") + chip.mode);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setCursor(Qt::PointingHandCursor);
        group->addButton(button);
        modeRow->addWidget(button);
        // Appended in modeChips() order, which keeps the indices of both lists equal.
        m_chips.push_back(button);
        const QString mode = chip.mode;
        connect(button, &QToolButton::clicked, this, [this, mode] {
            if (m_ai)
                m_ai->setMode(mode);
            // The click has already checked this chip. Reading the mode back moves the check to
            // the mode the controller really holds, or to the advisor chip when there is no
            // controller.
            updateMode();
        });
    }
    modeRow->addStretch(1);
    column->addWidget(modes);

    // Industry pack.
    m_packLabel = new QLabel(QStringLiteral("行业能力模板"), body);
    m_packLabel->setObjectName(QStringLiteral("architectureAiFieldLabel"));
    m_pack = new QComboBox(body);
    m_pack->setObjectName(QStringLiteral("architecture-industry-pack"));
    ui::labelField(m_packLabel, m_pack);
    // activated fires for a choice by the user, not for setCurrentIndex, so refilling the box in
    // updatePacks does not write a pack back to the controller.
    connect(m_pack, &QComboBox::activated, this, [this](int index) {
        // The pack id travels as item data, set in updatePacks; the visible name is not used as a
        // key.
        if (m_ai && index >= 0)
            m_ai->setIndustryPackId(m_pack->itemData(index).toString());
    });
    column->addWidget(m_packLabel);
    column->addWidget(m_pack);

    // Quick requests.
    auto* quick = new QHBoxLayout();
    quick->setSpacing(6);
    for (const QString& text : {QStringLiteral("从零设计企业架构"), QStringLiteral("诊断当前架构"),
                                QStringLiteral("补齐缺失通道")}) {
        auto* button = new QPushButton(text, body);
        button->setObjectName(QStringLiteral("architecture-ai-quick"));
        quick->addWidget(button);
        m_quick.push_back(button);
        // The label is also the request that is sent, so rewording a button changes the prompt.
        // The lambda holds its own copy because the list of texts ends with the loop.
        connect(button, &QPushButton::clicked, this, [this, text] {
            if (m_ai)
                m_ai->sendPrompt(text);
        });
    }
    column->addLayout(quick);

    // Log.
    m_log = new QPlainTextEdit(body);
    m_log->setObjectName(QStringLiteral("architecture-ai-log"));
    m_log->setReadOnly(true);
    m_log->setPlaceholderText(emptyLogHint());
    m_log->setAccessibleName(QStringLiteral("AI 记录"));
    // Tab moves on to the next control, so keyboard users are not held in the log.
    m_log->setTabChangesFocus(true);
    // This has to follow setReadOnly, which resets the flags; set earlier, selection by keyboard
    // would be lost.
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A few lines at the least; below that the panel scrolls instead.
    m_log->setMinimumHeight(kLogMinimumHeight);
    // The one stretch factor in this column, so spare height goes to the log and the other
    // controls keep their size.
    column->addWidget(m_log, 1);

    // Draft card.
    m_draftCard = new QFrame(body);
    m_draftCard->setObjectName(QStringLiteral("architectureAiDraftCard"));
    auto* card = new QVBoxLayout(m_draftCard);
    card->setContentsMargins(14, 12, 14, 12);
    card->setSpacing(8);
    auto* draftTitle = new QLabel(QStringLiteral("AI Ghost 草案"), m_draftCard);
    draftTitle->setObjectName(QStringLiteral("architectureAiDraftTitle"));
    m_draftText = new QLabel(m_draftCard);
    m_draftText->setObjectName(QStringLiteral("architectureAiDraftText"));
    // Without this QLabel would guess the format, and draft text that looks like markup would be
    // rendered instead of shown as written.
    m_draftText->setTextFormat(Qt::PlainText);
    m_draftText->setWordWrap(true);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    m_discard = new QPushButton(QStringLiteral("放弃"), m_draftCard);
    m_discard->setObjectName(QStringLiteral("architecture-ai-discard"));
    m_apply = new QPushButton(QStringLiteral("确认应用"), m_draftCard);
    m_apply->setObjectName(QStringLiteral("architecture-ai-apply"));
    actions->addWidget(m_discard, 1);
    actions->addWidget(m_apply, 1);
    card->addWidget(draftTitle);
    card->addWidget(m_draftText);
    card->addLayout(actions);
    // Nothing is hidden here. The card goes away when a controller signal runs updateDraft and no
    // ghost items are left; the same holds for applying.
    connect(m_discard, &QPushButton::clicked, this, [this] {
        if (m_ai)
            m_ai->discardGhostPlan();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_ai)
            m_ai->applyGhostPlan();
    });
    column->addWidget(m_draftCard);

    // Prompt and send.
    m_prompt = new QPlainTextEdit(body);
    m_prompt->setObjectName(QStringLiteral("architecture-ai-prompt"));
    m_prompt->setPlaceholderText(kPromptHint);
    m_prompt->setAccessibleName(kPromptHint);
    m_prompt->setTabChangesFocus(true);
    m_prompt->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Each edit hands the whole text to the controller and then refits the field, so the height
    // follows typing and setPlainText alike.
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] {
        if (m_ai)
            m_ai->setPromptText(m_prompt->toPlainText());
        fitPromptHeight();
    });
    column->addWidget(m_prompt);
    m_send = new QPushButton(QStringLiteral("生成架构草案"), body);
    m_send->setObjectName(QStringLiteral("architecture-ai-send"));
    // Matches the 20 logical units of glyph(), so the icon is not rescaled.
    m_send->setIconSize(QSize(20, 20));
    // No text is passed, since the textChanged handler has already given it to the controller. The
    // lambda also drops the checked flag that clicked carries.
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (m_ai)
            m_ai->sendPrompt();
    });
    column->addWidget(m_send);

    m_spinner = new QTimer(this);
    // At 30 degrees a tick, a full turn takes 12 ticks, or 960 ms.
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, &ArchitectureAiPanel::updateSpinner);

    if (m_ai) {
        // The textChanged connection is already live, so restoring a stored prompt also runs the
        // handler above.
        m_prompt->setPlainText(m_ai->promptText());
        // Entries logged before the panel existed are replayed first and logAppended is connected
        // after the loop, so an old entry does not show twice.
        for (const QString& text : m_ai->log())
            appendLog(text);
        connect(m_ai, &ArchitectureAiController::logAppended, this,
                &ArchitectureAiPanel::appendLog);
        connect(m_ai, &ArchitectureAiController::busyChanged, this,
                &ArchitectureAiPanel::updateBusy);
        connect(m_ai, &ArchitectureAiController::previewChanged, this,
                &ArchitectureAiPanel::updateDraft);
        connect(m_ai, &ArchitectureAiController::modeChanged, this,
                &ArchitectureAiPanel::updateMode);
    }
    // The draft card has sources in both controllers: the ghost items come from the canvas and the
    // wording from the AI controller. That is why updateDraft listens to signals of each.
    if (m_canvas) {
        connect(m_canvas, &EnterpriseCanvasController::catalogLoaded, this,
                &ArchitectureAiPanel::updatePacks);
        connect(m_canvas, &EnterpriseCanvasController::recordsReset, this,
                &ArchitectureAiPanel::updateDraft);
        connect(m_canvas, &EnterpriseCanvasController::previewChanged, this,
                &ArchitectureAiPanel::updateDraft);
    }
    // Signals report only later changes, so the present state is fetched once here. These calls
    // also give the panel its idle look when a controller is null.
    updateMode();
    updatePacks();
    updateBusy();
    updateDraft();
    fitPromptHeight();
}

// The child widgets and the timer are deleted through their QObject parents; the controllers are
// left alone.
ArchitectureAiPanel::~ArchitectureAiPanel() = default;

// Finds the chip by its position in modeChips(); a mode without a chip gives nullptr, so callers
// have to test the result.
QAbstractButton* ArchitectureAiPanel::modeChip(const QString& mode) const
{
    const auto& chips = modeChips();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (chips[i].mode == mode)
            return m_chips[static_cast<qsizetype>(i)];
    }
    return nullptr;
}

void ArchitectureAiPanel::focusPrompt()
{
    m_prompt->setFocus(Qt::OtherFocusReason);
    // The panel was just shown: its layout, and so the prompt's place, comes with the event loop.
    QTimer::singleShot(0, this, [this] {
        // By the time the event loop gets here the user may have moved on; scrolling then would
        // pull the view away from the control now in use. With this as context, the call is
        // dropped if the panel is destroyed first.
        if (m_prompt->hasFocus())
            m_scroll->ensureWidgetVisible(m_prompt);
    });
}

// An exclusive group ignores setChecked(false) on its checked button, so the check moves only when
// another chip is set to true. From advisor to builder, the call for chip 0 does nothing and the
// call for chip 2 unchecks it. A mode that matches no chip leaves the old one checked.
void ArchitectureAiPanel::updateMode()
{
    const QString mode = m_ai ? m_ai->mode() : architect::kAdvisorMode;
    const auto& chips = modeChips();
    for (std::size_t i = 0; i < chips.size(); ++i)
        m_chips[static_cast<qsizetype>(i)]->setChecked(chips[i].mode == mode);
}

// Refills the box from the catalog. Until that is loaded, label and box are both hidden and the
// items stay untouched.
void ArchitectureAiPanel::updatePacks()
{
    const bool loaded = m_canvas && m_canvas->catalog();
    m_packLabel->setVisible(loaded);
    m_pack->setVisible(loaded);
    if (!loaded)
        return;
    // clear() and the first addItem change the current index on their own; the blocker keeps those
    // passing values from being signalled before the real selection is set.
    const QSignalBlocker blocker(m_pack);
    m_pack->clear();
    for (const EnterpriseIndustryPack& pack : m_canvas->catalog()->industryPacks.values())
        m_pack->addItem(pack.name, pack.id);
    // No selection when the chosen pack is not in the catalog.
    m_pack->setCurrentIndex(m_pack->findData(m_canvas->industryPackId()));
}

// Locks everything that could start a second request while one runs: the send button and the quick
// buttons. Mode, pack and prompt stay editable.
void ArchitectureAiPanel::updateBusy()
{
    const bool busy = m_ai && m_ai->isBusy();
    m_send->setText(busy ? QStringLiteral("正在生成草案") : QStringLiteral("生成架构草案"));
    m_send->setEnabled(!busy);
    for (QPushButton* button : m_quick)
        button->setEnabled(!busy);
    // Starting an active timer would restart its interval, so a repeated busy signal must not
    // reach start() and delay the next frame.
    if (busy && !m_spinner->isActive())
        m_spinner->start();
    else if (!busy)
        m_spinner->stop();
    // Called directly because the timer cannot do it: when work begins the first tick is still 80
    // ms off, and when it ends no further tick would bring the send icon back.
    updateSpinner();
}

// Serves both as the timer's tick and as the switch between the two icons, so it reads the busy
// state afresh.
void ArchitectureAiPanel::updateSpinner()
{
    const bool busy = m_ai && m_ai->isBusy();
    // The modulo keeps the angle in 0..359: 330 + 30 wraps to 0.
    m_spinnerAngle = (m_spinnerAngle + 30) % 360;
    m_send->setIcon(
        busy ? QIcon(
            glyph(Glyph::spinner, ui::theme::color(ui::theme::canvas::kOnPrimary), m_spinnerAngle))
             : QIcon(glyph(Glyph::send, ui::theme::color(ui::theme::canvas::kOnPrimary))));
}

// One ghost department, node or edge is enough to show the card. Without a canvas controller it
// stays hidden.
void ArchitectureAiPanel::updateDraft()
{
    const bool shown = m_canvas
        && (!m_canvas->ghostDepartments().empty() || !m_canvas->ghostNodes().empty()
            || !m_canvas->ghostEdges().empty());
    m_draftCard->setVisible(shown);
    // The text is refreshed only when the card is visible; a hidden card keeps its last text,
    // which is replaced when it is next shown.
    if (shown && m_ai)
        m_draftText->setText(m_ai->draftCardText());
}

void ArchitectureAiPanel::fitPromptHeight()
{
    // Two to five lines, growing with the text.
    const QFontMetrics metrics(m_prompt->font());
    // An empty prompt still gets two lines, and eight lines are held to five, beyond which the
    // field scrolls inside.
    const int lines = std::clamp(m_prompt->document()->lineCount(), 2, 5);
    // The 16 equals the 8px padding that kStyle gives the field above and below. With a document
    // margin of 4 and a frame width of 1 this makes 8 + 2 + 16 = 26; five lines spaced 18 apart
    // then give a height of 116.
    const int frame = static_cast<int>(m_prompt->document()->documentMargin() * 2)
        + m_prompt->frameWidth() * 2 + 16;
    m_prompt->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

// Puts a blank line between entries but none before the first: A and then B give the lines A,
// blank, B.
void ArchitectureAiPanel::appendLog(const QString& text)
{
    if (!m_log->document()->isEmpty())
        m_log->appendPlainText(QString());
    m_log->appendPlainText(text);
    // Moves to the newest entry, even if the user had scrolled up to read.
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

}  // namespace taliro::enterprise
