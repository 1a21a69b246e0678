/*
 * Shows the room of a running TRTC meeting and turns clicks into controller calls. A click goes to
 * NativeTrtcMeetingController, its changed signal comes back to render(), and render() reads the
 * controller afresh for the titles, pills, controls and tiles. A widget stack switches between the
 * full room and a small compact card. The page also gives itself to the controller for questions,
 * which are coroutines that open a dialog and resume with its answer. The views must be built and
 * connected before join(), and the page must be detached from the controller before dispose().
 */
#include "features/meetings/native_trtc_meeting_page.h"

#include "core/json/lenient.h"
#include "core/ports/window_placer.h"
#include "platform/gui/trtc_video_view.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/dialog_button_row.h"
#include "ui/dialog_dismissal.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/layout/centered_flow_row.h"
#include "ui/theme/theme.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::meetings {

namespace {

// A room picker's list keeps at least this height on a small screen.
constexpr int kPickerLeastHeight = 160;

const QColor kBlue = ui::theme::color(ui::theme::kSeed);
const QColor kRed = ui::theme::color(ui::theme::kDanger);
const QColor kLightBlue = ui::theme::color(ui::theme::kAccentSoftOutline);
const QColor kLightRed = ui::theme::color(ui::theme::kDangerSoft);
const QColor kLightGrey = ui::theme::color(ui::theme::kStrongOutline);

// The clipboard the page falls back on when its creator passes none; the controller sees only the
// ClipboardSink interface, so another sink can take its place.
class SystemClipboard : public ClipboardSink
{
public:
    void setText(const QString& text) override
    {
        // Qt returns null here when there is no application object; the text is then dropped
        // without an error.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }
};

QString pillStyle(const QColor& color)
{
    // The theme's @ tokens are resolved first and the colour numbers filled in after. %2, %3 and
    // %4 occur twice, and each arg() replaces both places, so fill and border share one colour.
    // The alphas are out of 255: 36 gives a fill of about 14 percent, 89 a border of about 35
    // percent.
    return ui::theme::sheet(
               QStringLiteral(
                   "QLabel{color:%1;font-weight:@weight.bold;border-radius:13px;padding:3px 12px;"
                   "background:rgba(%2,%3,%4,36);border:1px solid rgba(%2,%3,%4,89);}"))
        .arg(color.name())
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue());
}

QLabel* makePill(QWidget* parent, const QColor& color)
{
    auto* pill = new QLabel(parent);
    pill->setTextFormat(Qt::PlainText);
    pill->setStyleSheet(pillStyle(color));
    // 26 is twice the 13px radius in pillStyle(), which makes the ends half circles; change the
    // two together.
    pill->setFixedHeight(26);
    return pill;
}

void styleControl(QPushButton* button, ui::Glyph glyph, const QString& label, bool active,
                  bool danger, bool enabled)
{
    // Every notification of the room restyles the controls; a style sheet is re-parsed and the
    // button re-polished on each set, so only what changed is applied.
    const QString background = danger ? kRed.name()
        : active                      ? kBlue.name()
                                      : QLatin1String(ui::theme::room::kButton);
    // The key holds what the sheet, icon and text depend on: glyph, background and label. Danger
    // wins over active, so a red button keeps its key whatever `active` says.
    const QString key = QStringLiteral("%1|%2|%3").arg(int(glyph)).arg(background, label);
    // Set before the early return because `enabled` is not in the key: the sheet's :disabled rule
    // handles that look, so a button can go grey and back without a new sheet.
    button->setEnabled(enabled);
    if (button->property("taliroControlStyle").toString() == key)
        return;
    button->setProperty("taliroControlStyle", key);
    button->setStyleSheet(
        ui::theme::sheet(
            QStringLiteral("QPushButton{color:white;border:none;border-radius:10px;padding:0 14px;"
                           "background:%1;}QPushButton:disabled{background:@room.disabledButton;"
                           "color:@room.disabledInk;}"
                           "QPushButton:focus{outline:none;border:2px solid @room.focusRing;}"))
            .arg(background));
    button->setIcon(ui::glyphIcon(glyph, Qt::white));
    button->setIconSize(QSize(18, 18));
    button->setText(label);
}

QString elided(const QLabel* label, const QString& text, int width)
{
    // The floor of 20 pixels covers a label whose parent is not laid out yet: a bar 100 wide less
    // the 90 for its icons would leave 10, which is raised to 20.
    return label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(width, 20));
}

// Waits for a dialog's answer; a dialog destroyed without one answers 0.
class DialogAnswer : public QObject
{
    Q_OBJECT
public:
    explicit DialogAnswer(QDialog* dialog)
    {
        // Queued, so the waiting coroutine resumes from the event loop and not inside the dialog's
        // own closing code. `finished` is emitted before `destroyed`, so a real answer is queued
        // ahead of the 0 and wins.
        connect(dialog, &QDialog::finished, this, &DialogAnswer::answerOnce, Qt::QueuedConnection);
        connect(
            dialog, &QObject::destroyed, this, [this] { answerOnce(0); }, Qt::QueuedConnection);
    }
Q_SIGNALS:
    // The class is declared in a .cpp file, so this signal's body comes from the .moc included at
    // the foot of the file; that include must stay.
    void answered(int result);

private:
    void answerOnce(int result)
    {
        // A dialog that closes normally reports twice, once through finished and once when
        // WA_DeleteOnClose destroys it. The flag lets only the first report through.
        if (m_answered)
            return;
        m_answered = true;
        Q_EMIT answered(result);
    }
    bool m_answered = false;
};

// Opens the dialog and resumes with its result code. The dialog deletes itself on close and may be
// gone by then, so callers must not touch it or its widgets after the wait; what was picked has to
// live elsewhere, as in the pickers' shared `chosen`.
QCoro::Task<int> awaitDialog(QDialog* dialog)
{
    // On the heap and released later: the wait resumes inside the signal's emission.
    auto* answer = new DialogAnswer(dialog);
    // The answer object is connected before the dialog opens, so a dialog that closes at once is
    // still heard.
    ui::openDismissibleDialog(dialog);
    const int result = co_await qCoro(answer, &DialogAnswer::answered);
    answer->deleteLater();
    co_return result;
}

// A dialog of the room looks as every dialog of the client: the theme's frame and title, the
// outlined "取消" and the filled answer at the foot (the room's own dark look stays on its stage).
QDialog* makeDialog(QWidget* parent, const QString& title, const QString& name)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    // Nobody else deletes a room dialog after its answer. As a child of the page it also goes when
    // the page goes, and the wait then ends with 0, which callers read as a refusal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // This has to remain a QVBoxLayout: addDialogAnswers() casts the dialog's layout to that type
    // without a check.
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(14);
    ui::addDialogTitle(dialog, layout, title);
    return dialog;
}

// `area`, the list of a room picker, is `box` where the screen has room for it; on a smaller
// screen the dialog is bounded to the screen (ui::fitDialogToScreen) and the list takes what is
// left, scrolling. Called once the dialog has its foot.
void preferListBox(QDialog* dialog, QWidget* area, QSize box)
{
    // Measured with the list at its box, then let shrink.
    area->setFixedSize(box);
    dialog->layout()->activate();
    const QSize wanted = dialog->sizeHint();
    // Only the minimum is lowered; the maximum that setFixedSize() set stays at the box. A 680 x
    // 520 list may thus shrink to 680 x 160 but cannot grow past 520, and its width is fixed.
    area->setMinimumSize(box.width(), std::min(box.height(), kPickerLeastHeight));
    // Resized to the size measured with the full box, because the lowered minimum alone could let
    // the dialog open smaller than wanted.
    dialog->resize(wanted);
}

// The foot of a room dialog: "取消" rejects it; `confirmText`, when given, is the default button
// that accepts it (returned, else null).
QPushButton* addDialogAnswers(QDialog* dialog, const QString& confirmText = {})
{
    QPushButton* confirm = nullptr;
    // The pickers that answer with a click on an entry pass no text, so their foot has just the
    // cancel button and the returned pointer is null.
    if (!confirmText.isEmpty()) {
        confirm = new QPushButton(confirmText, dialog);
        confirm->setDefault(true);
        ui::setButtonKind(confirm, ui::ButtonKind::filled);
        QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    }
    ui::addDialogAnswerRow(dialog, static_cast<QVBoxLayout*>(dialog->layout()), confirm);
    return confirm;
}

}  // namespace

// Tile ------------------------------------------------------------------------------------------

MeetingTile::MeetingTile(bool isLocal, QWidget* parent) : QWidget(parent), m_isLocal(isLocal)
{
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    m_view = new TrtcVideoView(this);
    m_bar = new QWidget(this);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    m_name = new QLabel(m_bar);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(
        ui::theme::sheet(QStringLiteral("color:white;font-weight:@weight.bold;")));
    m_share = new QLabel(m_bar);
    m_mic = new QLabel(m_bar);
    m_cam = new QLabel(m_bar);
    row->addWidget(m_name, 1);
    row->addWidget(m_share);
    row->addWidget(m_mic);
    row->addWidget(m_cam);
    m_bar->setObjectName("meeting-tile-bar");
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setStyleSheet(ui::theme::sheet(
        QStringLiteral("#meeting-tile-bar{background:@room.tileBar;border-radius:8px;}"
                       "QLabel{background:transparent;}")));
}

QString MeetingTile::nameText() const
{
    // Read from the accessible name because the label's visible text may be cut with an ellipsis;
    // setUser() keeps the full name there.
    return m_name->accessibleName();
}

void MeetingTile::setUser(const TrtcRemoteUserState& user)
{
    // The room re-renders every tile on each notification; only the one whose state changed
    // has anything to redo.
    if (m_user && *m_user == user)
        return;
    // Stored before the widgets are updated, as the state the next call compares with. A new field
    // of the user state that should show on the tile must also take part in its operator==, or the
    // early return hides the change.
    m_user = user;
    const QString name = m_isLocal ? QStringLiteral("我") : user.displayName;
    m_name->setAccessibleName(name);
    // The 90 keeps room for what shares the bar with the name: margins of 10 + 10, three gaps of 6
    // and three 16px icons make 86.
    m_name->setText(elided(m_name, name, m_bar->width() - 90));
    m_share->setVisible(user.subStreamAvailable);
    if (user.subStreamAvailable)
        ui::showStateIcon(m_share, ui::glyphIcon(ui::Glyph::screenShare, kLightBlue).pixmap(16, 16),
                          "共享屏幕中");
    ui::showStateIcon(
        m_mic,
        ui::glyphIcon(user.audioMuted ? ui::Glyph::microphoneOff : ui::Glyph::microphone,
                      user.audioMuted ? kLightRed : Qt::white)
            .pixmap(16, 16),
        user.audioMuted ? "麦克风已关闭" : "麦克风已开启");
    ui::showStateIcon(m_cam,
                      ui::glyphIcon(user.videoMuted ? ui::Glyph::videoOff : ui::Glyph::video,
                                    user.videoMuted ? kLightRed : Qt::white)
                          .pixmap(16, 16),
                      user.videoMuted ? "摄像头已关闭" : "摄像头已开启");
    setAccessibleName(name);
}

void MeetingTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    // The bar floats 10 pixels inside the tile's lower edge. A tile of 475 x 296 gets its bar at y
    // = 256, 455 wide and 30 high.
    m_bar->setGeometry(10, height() - 10 - 30, width() - 20, 30);
    m_bar->raise();
    // Cut again from the full accessible name, not from the label's text, so a name that was
    // shortened in a narrow tile grows back when the tile widens.
    m_name->setText(elided(m_name, m_name->accessibleName(), m_bar->width() - 90));
}

void MeetingTile::paintEvent(QPaintEvent*)
{
    // Rounded corners over the black surface.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath inside;
    inside.addRoundedRect(rect(), 12, 12);
    painter.fillPath(outside - inside, ui::theme::color(ui::theme::room::kBackground));
}

// Page ------------------------------------------------------------------------------------------

NativeTrtcMeetingPage::NativeTrtcMeetingPage(MeetingRoomInputs inputs, TrtcCloudProvider* provider,
                                             QWidget* parent, std::unique_ptr<WindowPlacer> placer,
                                             ClipboardSink* clipboard)
    : NativeTrtcMeetingPage(std::move(inputs), provider, parent, placer.get(), clipboard)
{
    // The constructor delegated to works with the raw pointer while the parameter still owns the
    // object; ownership moves to the member once the page is built. The other constructor leaves a
    // placer with its caller, who must keep it alive as long as the page.
    m_ownPlacer = std::move(placer);
}

NativeTrtcMeetingPage::NativeTrtcMeetingPage(MeetingRoomInputs inputs, TrtcCloudProvider* provider,
                                             QWidget* parent, WindowPlacer* placer,
                                             ClipboardSink* clipboard)
    : QWidget(parent)
{
    setObjectName("meeting-room-page");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(ui::theme::sheet("#meeting-room-page{background:@room.background;}"));
    // Without a sink from the caller the page makes and owns one. A sink that is passed in stays
    // the caller's and has to outlive the page.
    if (!clipboard) {
        m_ownClipboard = std::make_unique<SystemClipboard>();
        clipboard = m_ownClipboard.get();
    }
    m_controller = std::make_unique<NativeTrtcMeetingController>(std::move(inputs), provider,
                                                                 placer, clipboard);
    m_controller->setDialogs(this);

    m_stack = new QStackedLayout(this);
    m_roomView = new QWidget(this);
    m_compactView = new QWidget(this);
    buildRoomView(m_roomView);
    buildCompactView(m_compactView);
    m_stack->addWidget(m_roomView);
    m_stack->addWidget(m_compactView);
    // The first widget added to the stack is already current, so showView() returns early for the
    // room and would not set this. Without it the hidden card's size would count from the start.
    m_compactView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    connect(m_controller.get(), &NativeTrtcMeetingController::changed, this,
            &NativeTrtcMeetingPage::render);
    // Rendered once by hand so that the room shows the controller's first state and the local tile
    // exists, with its view connected, before joining starts.
    render();
    m_controller->join();
}

NativeTrtcMeetingPage::~NativeTrtcMeetingPage()
{
    // Cut off first, so that nothing dispose() still emits can call render() on a page being torn
    // down. The dialogs are withdrawn next for the same reason. A placer or clipboard owned by the
    // page is still alive here, because members are destroyed only after this body.
    disconnect(m_controller.get(), nullptr, this, nullptr);
    m_controller->setDialogs(nullptr);
    m_controller->dispose();
}

void NativeTrtcMeetingPage::buildRoomView(QWidget* view)
{
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(0);

    auto* header = new QWidget(view);
    header->setFixedHeight(66);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 18, 8);
    m_back = new QToolButton(header);
    m_back->setObjectName("meeting-room-back");
    m_back->setIcon(ui::glyphIcon(ui::Glyph::back, Qt::white));
    m_back->setAutoRaise(true);
    ui::nameIconControl(m_back, "返回聊天");
    // Back closes with false and does not ask the controller to leave; the leave and end buttons
    // close with true. Whoever receives closed() can tell the two ways out apart.
    connect(m_back, &QToolButton::clicked, this, [this] { close(false); });
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(ui::theme::sheet(
        QStringLiteral("color:white;font-size:@size.cardTitle;font-weight:@weight.bold;")));
    m_status = new QLabel(header);
    m_status->setObjectName("meeting-room-status");
    m_status->setTextFormat(Qt::PlainText);
    titles->addWidget(m_title);
    titles->addWidget(m_status);
    m_recordingPill = makePill(header, kLightRed);
    m_recordingPill->setText("● 录制中");
    m_recordingPill->setAccessibleName("录制中");
    m_countPill = makePill(header, kLightBlue);
    m_countPill->setObjectName("meeting-room-count");
    headerRow->addWidget(m_back);
    headerRow->addLayout(titles, 1);
    headerRow->addWidget(m_recordingPill);
    headerRow->addWidget(m_countPill);
    column->addWidget(header);

    m_scroll = new QScrollArea(view);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet("QScrollArea{background:transparent;}");
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it. The tiles are its children.
    m_grid = new QWidget();
    m_grid->setStyleSheet("background:transparent;");
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(18, 18, 18, 18);
    m_gridLayout->setSpacing(14);
    m_gridLayout->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_grid);
    column->addWidget(m_scroll, 1);

    auto* bar = new QWidget(view);
    auto* flow = new ui::CenteredFlowRow(12, 10, bar);
    flow->setContentsMargins(18, 4, 18, 0);
    m_mic = addControl(flow, "meeting-mic");
    m_camera = addControl(flow, "meeting-camera");
    m_screen = addControl(flow, "meeting-screen");
    m_record = addControl(flow, "meeting-record");
    m_invite = addControl(flow, "meeting-invite");
    m_copy = addControl(flow, "meeting-copy");
    m_share = addControl(flow, "meeting-share");
    m_end = addControl(flow, "meeting-end");
    m_leave = addControl(flow, "meeting-leave");
    column->addWidget(bar);

    connect(m_mic, &QPushButton::clicked, this, [this] { m_controller->toggleMic(); });
    connect(m_camera, &QPushButton::clicked, this, [this] { m_controller->toggleCamera(); });
    connect(m_screen, &QPushButton::clicked, this, [this] { m_controller->toggleScreen(); });
    connect(m_record, &QPushButton::clicked, this, [this] { m_controller->toggleRecording(); });
    connect(m_invite, &QPushButton::clicked, this, [this] { m_controller->inviteMember(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { m_controller->copyInvite(); });
    connect(m_share, &QPushButton::clicked, this, [this] { m_controller->shareToGroups(); });
    // Ending and leaving go through the page and not straight to the controller, because the page
    // has to close itself once the controller is done.
    connect(m_end, &QPushButton::clicked, this, [this] { endAndClose(); });
    connect(m_leave, &QPushButton::clicked, this, [this] { leaveAndClose(); });
}

void NativeTrtcMeetingPage::buildCompactView(QWidget* view)
{
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(18, 18, 18, 18);
    auto* card = new QWidget(view);
    card->setObjectName("meeting-compact-card");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(ui::theme::sheet("#meeting-compact-card{background:@room.card;border:1px "
                                         "solid @room.outline;border-radius:16px;}"));
    card->setFixedWidth(380);
    outer->addWidget(card, 0, Qt::AlignTop | Qt::AlignRight);
    auto* column = new QVBoxLayout(card);
    // Tight enough that the card, two status lines and two rows of controls included, fits the
    // 420 x 270 window with its margins.
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* top = new QHBoxLayout();
    auto* icon = new QLabel(card);
    icon->setPixmap(ui::glyphIcon(ui::Glyph::screenShare, kLightBlue).pixmap(18, 18));
    ui::markDecorative(icon);
    m_compactTitle = new QLabel(card);
    m_compactTitle->setTextFormat(Qt::PlainText);
    m_compactTitle->setStyleSheet(
        ui::theme::sheet(QStringLiteral("color:white;font-weight:@weight.bold;")));
    m_expand = new QToolButton(card);
    m_expand->setObjectName("meeting-expand");
    m_expand->setIcon(ui::glyphIcon(ui::Glyph::grid, Qt::white));
    m_expand->setAutoRaise(true);
    ui::nameIconControl(m_expand, "展开会议");
    connect(m_expand, &QToolButton::clicked, this, [this] { m_controller->expandMeeting(); });
    top->addWidget(icon);
    top->addWidget(m_compactTitle, 1);
    top->addWidget(m_expand);
    column->addLayout(top);
    m_compactStatus = new QLabel(card);
    m_compactStatus->setTextFormat(Qt::PlainText);
    m_compactStatus->setWordWrap(true);
    // Room for two lines of text plus two pixels. A longer status is cut off here instead of
    // pushing the controls out of the small window.
    m_compactStatus->setMaximumHeight(m_compactStatus->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(m_compactStatus);
    auto* pills = new QHBoxLayout();
    m_compactCount = makePill(card, kLightBlue);
    m_compactRecording = makePill(card, kLightRed);
    m_compactRecording->setText("● 录制中");
    m_compactRecording->setAccessibleName("录制中");
    pills->addWidget(m_compactCount);
    pills->addWidget(m_compactRecording);
    pills->addStretch(1);
    column->addLayout(pills);
    auto* flow = new ui::CenteredFlowRow(8, 8);
    // The row joins the card's layout before any button is added. addControl() takes the button's
    // parent from the layout, and a layout not yet attached to a widget would make the buttons
    // children of the whole page.
    column->addLayout(flow);
    m_compactMic = addControl(flow, "meeting-compact-mic");
    m_compactCamera = addControl(flow, "meeting-compact-camera");
    m_compactStop = addControl(flow, "meeting-compact-stop");
    m_compactEnd = addControl(flow, "meeting-compact-end");
    m_compactLeave = addControl(flow, "meeting-compact-leave");
    connect(m_compactMic, &QPushButton::clicked, this, [this] { m_controller->toggleMic(); });
    connect(m_compactCamera, &QPushButton::clicked, this, [this] { m_controller->toggleCamera(); });
    // The same toggle as the screen button of the room, so both views act on one sharing state
    // held by the controller.
    connect(m_compactStop, &QPushButton::clicked, this, [this] { m_controller->toggleScreen(); });
    connect(m_compactEnd, &QPushButton::clicked, this, [this] { endAndClose(); });
    connect(m_compactLeave, &QPushButton::clicked, this, [this] { leaveAndClose(); });
    outer->addStretch(1);
}

QPushButton* NativeTrtcMeetingPage::addControl(QLayout* row, const QString& name)
{
    auto* button = new QPushButton(row->parentWidget() ? row->parentWidget() : this);
    button->setObjectName(name);
    button->setMinimumSize(104, 44);
    button->setCursor(Qt::PointingHandCursor);
    row->addWidget(button);
    return button;
}

void NativeTrtcMeetingPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A page 1180 wide still has two columns, one of 1181 has three. The change is only noted
    // here; renderTiles() rebuilds the grid when it finds the flag.
    const int columns = width() > 1180 ? 3 : 2;
    if (columns != m_columns) {
        m_columns = columns;
        m_relayout = true;
    }
    // Called even when the column count stays the same, because the tile height follows the width.
    renderTiles();
}

// Runs on each changed signal and brings both views up to date, the hidden one too, so switching
// between them needs no further work. It must stay cheap to repeat; the tiles and controls skip
// what has not changed.
void NativeTrtcMeetingPage::render()
{
    if (m_closed)
        return;
    NativeTrtcMeetingController& c = *m_controller;
    const QString roomId = c.roomId();
    // The remote list leaves out the person at this computer, hence the one added: three remote
    // users show as "4 人".
    const int count = c.remoteUserCount() + 1;
    showView(c.compactView() ? m_compactView : m_roomView);

    const QString title = QStringLiteral("TRTC 视频会议 · 房间 ") + roomId;
    m_title->setAccessibleName(title);
    // Until the first layout the label has no useful width, so up to 40 pixels the title is cut
    // for 600 instead. The full title stays in the accessible name.
    m_title->setText(elided(m_title, title, m_title->width() > 40 ? m_title->width() : 600));
    m_status->setText(c.statusText());
    m_status->setStyleSheet(
        QStringLiteral("color:%1;").arg((c.statusIsError() ? kLightRed : kLightBlue).name()));
    m_recordingPill->setVisible(!c.recordingTaskId().isEmpty());
    m_countPill->setText(QStringLiteral("%1 人").arg(count));

    m_compactTitle->setText(QStringLiteral("共享中 · 房间 ") + roomId);
    m_compactStatus->setText(c.statusText());
    m_compactStatus->setStyleSheet(
        QStringLiteral("color:%1;").arg((c.statusIsError() ? kLightRed : kLightGrey).name()));
    m_compactCount->setText(QStringLiteral("%1 人").arg(count));
    m_compactRecording->setVisible(!c.recordingTaskId().isEmpty());

    renderControls();
    renderTiles();
}

void NativeTrtcMeetingPage::showView(QWidget* view)
{
    if (m_stack->currentWidget() == view)
        return;
    // Only the shown view's minimum size counts: the room's grid and control bar must not hold
    // the compact window open, nor the small card shrink the room.
    for (QWidget* each : {m_roomView, m_compactView}) {
        each->setSizePolicy(each == view
                                ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                                : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    }
    m_stack->setCurrentWidget(view);
}

void NativeTrtcMeetingPage::renderControls()
{
    NativeTrtcMeetingController& c = *m_controller;
    // While the controller is busy every control but copying is disabled, which keeps a second
    // request from being started by a click during the first.
    const bool idle = !c.busy();
    const bool recording = !c.recordingTaskId().isEmpty();
    for (QPushButton* mic : {m_mic, m_compactMic})
        styleControl(mic, c.micMuted() ? ui::Glyph::microphoneOff : ui::Glyph::microphone,
                     c.micMuted() ? "开麦" : "静音", !c.micMuted(), false, idle);
    for (QPushButton* camera : {m_camera, m_compactCamera})
        styleControl(camera, c.cameraOff() ? ui::Glyph::videoOff : ui::Glyph::video,
                     c.cameraOff() ? "开视频" : "关视频", !c.cameraOff(), false, idle);
    styleControl(m_screen, ui::Glyph::screenShare, c.screenSharing() ? "停共享" : "共享屏幕",
                 c.screenSharing(), false, idle);
    // Stopping needs canRecord() as much as starting does; a running recording alone does not
    // enable the button.
    styleControl(m_record, ui::Glyph::record, recording ? "停录制" : "录制", recording, false,
                 c.canRecord() && idle);
    styleControl(m_invite, ui::Glyph::personAdd, "邀请成员", false, false, idle);
    // Stays enabled while the controller is busy, unlike the other controls.
    styleControl(m_copy, ui::Glyph::copy, "复制邀请", false, false, true);
    styleControl(m_share, ui::Glyph::forwardToInbox, "分享至群", false, false, idle);
    m_share->setVisible(c.canShareToGroups());
    for (QPushButton* end : {m_end, m_compactEnd}) {
        // Styled even when hidden, so the button looks right as soon as canEndMeeting() turns
        // true.
        styleControl(end, ui::Glyph::power, "结束会议", false, true, idle);
        end->setVisible(c.canEndMeeting());
    }
    for (QPushButton* leave : {m_leave, m_compactLeave})
        styleControl(leave, ui::Glyph::callEnd, "离开", false, true, idle);
    styleControl(m_compactStop, ui::Glyph::stop, "停共享", true, false, idle);
}

// Matches the tiles to the controller's users in four steps: update or create, drop those who
// left, rebuild the grid if needed, then set the heights. Tiles are kept by user id across calls,
// because a tile carries the native view its video is drawn in.
void NativeTrtcMeetingPage::renderTiles()
{
    // Repeated here although render() checks m_closed, because resizeEvent() calls this directly.
    if (!m_controller || m_closed)
        return;
    NativeTrtcMeetingController& c = *m_controller;
    // The local user is described with the same type as the others so one tile class serves both.
    // No display name is filled in, as the local tile shows "我" instead.
    TrtcRemoteUserState local;
    local.userId = c.localUserId();
    local.videoMuted = c.cameraOff();
    local.audioMuted = c.micMuted();
    QList<TrtcRemoteUserState> users = c.remoteUsers();

    if (!m_localTile) {
        m_localTile = new MeetingTile(true, m_grid);
        // Connected in the same step that creates the tile, so the id of its view is not missed
        // and reaches the controller when the view exists.
        connect(m_localTile->view(), &TrtcVideoView::viewCreated, this,
                [this](int id) { m_controller->setLocalViewId(id); });
    }
    m_localTile->setUser(local);

    bool created = false;
    QStringList order;
    QSet<QString> present;
    for (const TrtcRemoteUserState& user : users) {
        order << user.userId;
        present.insert(user.userId);
        MeetingTile* tile = m_tiles.value(user.userId);
        if (!tile) {
            tile = new MeetingTile(false, m_grid);
            // Copied because the lambda outlives the loop: `user` refers to an entry of a list
            // that is gone when this function returns.
            const QString userId = user.userId;
            connect(tile->view(), &TrtcVideoView::viewCreated, this,
                    [this, userId](int id) { m_controller->setRemoteViewId(userId, id); });
            m_tiles.insert(user.userId, tile);
            created = true;
        }
        tile->setUser(user);
    }
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!present.contains(it.key())) {
            // Deleted later, since this may run inside an event or signal of the tile. Its grid
            // item goes in the rebuild below, which is certain to run: the id is in m_tileOrder
            // but no longer in `order`.
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }

    const int viewportWidth = m_scroll->viewport()->width();
    // The 36 is the grid's left and right margin of 18, the 14 its spacing. A viewport of 1200
    // with three columns gives (1200 - 36 - 28) / 3 = 378, and a height of 378 / 1.6 = 236. The
    // floor of 120 keeps tiles usable in a narrow or not yet laid out viewport.
    const int tileWidth = std::max(120, (viewportWidth - 36 - 14 * (m_columns - 1)) / m_columns);
    const int tileHeight = int(tileWidth / 1.6);
    if (m_relayout || order != m_tileOrder) {
        m_relayout = false;
        m_tileOrder = order;
        while (m_gridLayout->count() > 0)
            delete m_gridLayout->takeAt(0);  // the layout's items only; the tiles stay
        QList<MeetingTile*> tiles{m_localTile};
        for (const QString& id : order)
            tiles << m_tiles.value(id);
        for (int i = 0; i < tiles.size(); ++i) {
            // Filled row by row with the local tile first. With three columns the tile at index 4
            // lands in row 1, column 1.
            m_gridLayout->addWidget(tiles[i], i / m_columns, i % m_columns);
            tiles[i]->show();
        }
        // Runs over three columns even when two are in use, so going from three to two clears the
        // stretch of the third; it would otherwise keep taking width.
        for (int col = 0; col < 3; ++col)
            m_gridLayout->setColumnStretch(col, col < m_columns ? 1 : 0);
    }
    // A newcomer has no fixed height yet, so `created` forces this pass even when the height is
    // the same as before.
    if (tileHeight != m_tileHeight || created) {
        m_tileHeight = tileHeight;
        m_localTile->setFixedHeight(tileHeight);
        for (MeetingTile* tile : std::as_const(m_tiles))
            tile->setFixedHeight(tileHeight);
    }
}

void NativeTrtcMeetingPage::close(bool result)
{
    if (m_closed)
        return;
    // Set before the signal, so a receiver that calls back into the page finds it closed: a second
    // close() emits nothing and later renders return at once.
    m_closed = true;
    Q_EMIT closed(result);
}

QCoro::Task<void> NativeTrtcMeetingPage::leaveAndClose()
{
    // The page may be deleted while leave() is pending; the guarded pointer turns null then, and
    // no member is touched after the wait.
    QPointer<NativeTrtcMeetingPage> self(this);
    if (m_controller->busy())
        co_return;
    co_await m_controller->leave();
    if (self)
        self->close(true);
}

QCoro::Task<void> NativeTrtcMeetingPage::endAndClose()
{
    QPointer<NativeTrtcMeetingPage> self(this);
    // A false answer keeps the room open, whereas leaveAndClose() closes however the leaving went.
    const bool ended = co_await m_controller->endMeeting();
    if (self && ended)
        self->close(true);
}

// Dialogs ---------------------------------------------------------------------------------------

QCoro::Task<bool> NativeTrtcMeetingPage::confirmEndMeeting()
{
    QDialog* dialog = makeDialog(this, "结束会议", "meeting-end-dialog");
    auto* text
        = new QLabel("结束后所有成员将不能再通过这张会议卡片加入，需要重新发起新会议。", dialog);
    text->setWordWrap(true);
    dialog->layout()->addWidget(text);
    addDialogAnswers(dialog, QStringLiteral("结束会议"));
    const int result = co_await awaitDialog(dialog);
    // Cancelling, dismissing and losing the dialog with its page give a code other than Accepted
    // and count as no. No member is used after the wait, so the page may be gone.
    co_return result == QDialog::Accepted;
}

QCoro::Task<bool> NativeTrtcMeetingPage::confirmScreenCaptureFallback()
{
    QDialog* dialog = makeDialog(this, "未枚举到共享窗口", "meeting-fallback-dialog");
    auto* text = new QLabel("当前 TRTC SDK "
                            "没有返回可选窗口。可以继续尝试启动系统屏幕共享；如果仍无画面，请确认系"
                            "统屏幕录制权限或重新打开会议。",
                            dialog);
    text->setWordWrap(true);
    dialog->layout()->addWidget(text);
    addDialogAnswers(dialog, QStringLiteral("继续共享"));
    const int result = co_await awaitDialog(dialog);
    co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<TrtcScreenSource>>
NativeTrtcMeetingPage::pickScreenSource(QList<TrtcScreenSource> sources)
{
    QDialog* dialog = makeDialog(this, "选择共享内容", "meeting-source-picker");
    auto* area = new QScrollArea(dialog);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    auto* grid = new QGridLayout(content);
    grid->setSpacing(12);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Shared between the coroutine and the click handlers, because the dialog and its tiles may be
    // deleted before the wait returns. -1 stands for nothing picked.
    auto chosen = std::make_shared<int>(-1);
    for (int i = 0; i < sources.size(); ++i) {
        const TrtcScreenSource& source = sources[i];
        const bool screen = source.kind == TrtcScreenSourceKind::screen;
        const QString title = screenSourceTitle(source);
        const QString subtitle = screenSourceSubtitle(source);
        auto* tile = new QPushButton(content);
        tile->setObjectName("meeting-source-tile");
        tile->setFixedSize(320, 168);
        // A white card: the theme's filled blue would put the dark texts on blue.
        tile->setStyleSheet(ui::theme::sheet(
            "QPushButton#meeting-source-tile{background:white;border:1px solid @strongOutline;"
            "border-radius:12px;padding:0;}"
            "QPushButton#meeting-source-tile:hover{background:@subtleFill;border-color:@"
            "accentSoftOutline;}"
            "QPushButton#meeting-source-tile:focus{border:2px solid @accent;}"));
        tile->setAccessibleName(title + "，" + (screen ? "电脑屏幕" : "应用窗口") + "，"
                                + subtitle);
        auto* layout = new QVBoxLayout(tile);
        layout->setContentsMargins(14, 12, 14, 12);
        auto* badge = new QFrame(tile);
        badge->setObjectName("meeting-source-badge");
        badge->setStyleSheet(
            screen ? ui::theme::sheet(
                "#meeting-source-badge{background:@accentTintStrong;border-radius:6px;}")
                   : ui::theme::sheet(
                       "#meeting-source-badge{background:@successFill;border-radius:6px;}"));
        const QColor ink = screen ? ui::theme::color(ui::theme::kAccentStrong)
                                  : ui::theme::color(ui::theme::kSuccessInk);
        auto* badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(8, 4, 10, 4);
        badgeRow->setSpacing(6);
        auto* kindIcon = new QLabel(badge);
        kindIcon->setPixmap(
            ui::glyphIcon(screen ? ui::Glyph::monitor : ui::Glyph::appWindow, ink).pixmap(18, 18));
        auto* kindText = new QLabel(screen ? "电脑屏幕" : "应用窗口", badge);
        kindText->setStyleSheet(
            ui::theme::sheet(QStringLiteral("color:%1;font-weight:@weight.bold;")).arg(ink.name()));
        badgeRow->addWidget(kindIcon);
        badgeRow->addWidget(kindText);
        auto* name = new QLabel(tile);
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        name->setText(title);
        name->setStyleSheet(ui::theme::sheet("color:@text;font-weight:@weight.bold;"));
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        auto* size = new QLabel(subtitle, tile);
        size->setObjectName("meeting-source-size");
        size->setTextFormat(Qt::PlainText);
        size->setStyleSheet(ui::theme::sheet("color:@strongText;"));
        // The badge and labels lie on top of the button and would catch the mouse; made
        // transparent, they let clicks and hovering reach the tile below.
        for (QWidget* part : std::initializer_list<QWidget*>{badge, kindIcon, kindText, name, size})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(badge, 0, Qt::AlignLeft);
        layout->addWidget(name);
        layout->addStretch(1);
        layout->addWidget(size);
        // Two tiles to a row: index 3 goes to row 1, column 1. Two widths of 320 and the gap of 12
        // make 652, which fits the 680 box given below.
        grid->addWidget(tile, i / 2, i % 2);
        connect(tile, &QPushButton::clicked, dialog, [dialog, chosen, i] {
            *chosen = i;
            // The index is stored before accept(), so an accepted dialog has its choice in place.
            dialog->accept();
        });
    }
    area->setWidget(content);
    dialog->layout()->addWidget(area);
    addDialogAnswers(dialog);
    preferListBox(dialog, area, QSize(680, 520));
    const int result = co_await awaitDialog(dialog);
    // `sources` was taken by value and lives in the coroutine's frame, so the stored index still
    // refers to the same list after the wait.
    if (result != QDialog::Accepted || *chosen < 0 || *chosen >= sources.size())
        co_return std::nullopt;
    co_return sources[*chosen];
}

QCoro::Task<std::optional<JsonObject>>
NativeTrtcMeetingPage::pickContact(std::vector<JsonObject> contacts)
{
    QDialog* dialog = makeDialog(this, "邀请好友入会", "meeting-invite-dialog");
    auto* list = new QListWidget(dialog);
    for (const JsonObject& contact : contacts) {
        auto* item = new QListWidgetItem(
            ui::glyphIcon(ui::Glyph::person, ui::theme::color(ui::theme::kSecondaryText)),
            displayName(contact) + "\n" + roleName(textValue(field(contact, "role"))));
        list->addItem(item);
    }
    list->setObjectName(QStringLiteral("meeting-invite-list"));
    list->setStyleSheet(ui::theme::sheet(
        "QListWidget{background:@card;border:1px solid @outline;border-radius:12px;padding:4px;}"
        "QListWidget::item{padding:8px;border-bottom:1px solid @divider;color:@text;}"
        "QListWidget::item:hover{background:@hoverTint;}"
        "QListWidget::item:selected{background:@accentTint;color:@text;}"));
    auto chosen = std::make_shared<int>(-1);
    auto pick = [dialog, list, chosen] {
        *chosen = list->currentRow();
        dialog->accept();
    };
    connect(list, &QListWidget::itemClicked, dialog, pick);
    // Activation covers the keyboard. Where one mouse click sends both signals, the second stores
    // the same row again and DialogAnswer ignores a repeated answer.
    connect(list, &QListWidget::itemActivated, dialog, pick);
    dialog->layout()->addWidget(list);
    addDialogAnswers(dialog);
    preferListBox(dialog, list, QSize(420, 480));
    const int result = co_await awaitDialog(dialog);
    if (result != QDialog::Accepted || *chosen < 0 || *chosen >= int(contacts.size()))
        co_return std::nullopt;
    co_return contacts[size_t(*chosen)];
}

QCoro::Task<std::optional<QStringList>>
NativeTrtcMeetingPage::pickGroups(std::vector<JsonObject> groups)
{
    QDialog* dialog = makeDialog(this, "分享会议到其他服务群", "meeting-share-dialog");
    auto* area = new QScrollArea(dialog);
    area->setWidgetResizable(true);
    area->setObjectName(QStringLiteral("meeting-share-list"));
    area->setStyleSheet(ui::theme::sheet(
        "#meeting-share-list{background:@card;border:1px solid @outline;border-radius:12px;}"));
    auto* content = new QWidget();
    auto* rows = new QVBoxLayout(content);
    auto ticked = std::make_shared<QStringList>();
    // Collected first and connected further down, because the handlers need the share button,
    // which is made only after the list is in the dialog.
    std::vector<std::pair<QCheckBox*, QString>> boxes;
    for (const JsonObject& group : groups) {
        auto* box
            = new QCheckBox(shareGroupTitle(group) + "\n" + shareGroupSubtitle(group), content);
        boxes.emplace_back(box, textValue(field(group, "id")));
        rows->addWidget(box);
    }
    rows->addStretch(1);
    area->setWidget(content);
    content->setAutoFillBackground(false);  // on the list's white
    dialog->layout()->addWidget(area);
    QPushButton* share = addDialogAnswers(dialog, QStringLiteral("分享"));
    // Nothing is ticked at the start. The button follows the ticked list from here on, so an
    // accepted dialog carries at least one group.
    share->setEnabled(false);
    preferListBox(dialog, area, QSize(460, 480));
    for (const auto& [box, id] : boxes) {
        connect(box, &QCheckBox::toggled, dialog, [ticked, id, share](bool on) {
            // Removed before it is added, so an id is held once. The result is in the order of
            // ticking: A, then B, then A off and on again gives B, A.
            ticked->removeAll(id);
            if (on)
                ticked->append(id);
            share->setEnabled(!ticked->isEmpty());
        });
    }
    const int result = co_await awaitDialog(dialog);
    // A cancelled dialog gives no value at all, whatever was ticked before, which a caller can
    // tell from a list of groups.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    QStringList picked = *ticked;
    co_return picked;
}

}  // namespace taliro::meetings

#include "native_trtc_meeting_page.moc"
