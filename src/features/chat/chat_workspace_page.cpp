/*
 * Lays out the chat page as three panes (the conversations, the open conversation and the group
 * tools) and ties them to one ChatController that holds the state. Widgets pass the user's actions
 * to the controller or its helpers; its signals come back to the rebuild methods, which read the
 * state again and write it to the widgets. setInputs sends new data from outside down the same
 * path. The rebuild methods use the widgets without null checks, so the constructor creates those
 * first. The destructor takes back the ports and the callback that the controller was lent.
 */
#include "features/chat/chat_workspace_page.h"

#include "core/app_exception.h"
#include "core/brand/app_brand.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/json/lenient.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_search_result_delegate.h"
#include "features/chat/chat_search_result_model.h"
#include "features/chat/conversation_list_model.h"
#include "features/chat/conversation_list_view.h"
#include "core/chat/chat_meeting_flow.h"
#include "core/chat/voice_message_playback.h"
#include "features/chat/conversation_tile_delegate.h"
#include "features/chat/forward_target_dialog.h"
#include "features/chat/group_tools_pane.h"
#include "features/chat/header_badge.h"
#include "features/chat/meeting_status_bar.h"
#include "features/chat/message_bubble_delegate.h"
#include "core/meetings/meeting_room_host.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/button_spinner.h"
#include "ui/dialog_dismissal.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"
#include "ui/wrapped_lines.h"

#include "ui/upload_progress_view.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::chat {

namespace {

// Messages read into the conversations' index per turn of the event loop: a few milliseconds.
constexpr std::size_t kMessagesIndexedPerTurn = 10000;

// The hint is also set as the accessible name, because a placeholder disappears as soon as
// something is typed.
QLineEdit* searchField(const QString& hint, int height)
{
    auto* field = new QLineEdit();
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->setFixedHeight(height);
    // QLineEdit shows an added action as a child tool button, which is why the loop below can find
    // the icon among the field's children.
    field->addAction(ui::glyphIcon(ui::Glyph::search, ui::theme::color(ui::theme::kMutedText)),
                     QLineEdit::LeadingPosition);
    // The leading search icon is decoration.
    for (QToolButton* icon : field->findChildren<QToolButton*>()) {
        icon->setFocusPolicy(Qt::NoFocus);
        ui::markDecorative(icon);
    }
    return field;
}

// The button is made without a parent; the layout it is added to gives it one, and with that an
// owner.
QToolButton* iconButton(ui::Glyph glyph, const QString& tooltip, const char* objectName)
{
    auto* button = new QToolButton();
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(ui::glyphIcon(glyph, ui::theme::color(ui::theme::kStrongText)));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(40, 40);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    ui::nameIconControl(button, tooltip);
    return button;
}

// The first `count` user-perceived characters of `text`.
QString firstCharacters(const QString& text, int count)
{
    // Counting graphemes keeps a character of several UTF-16 units whole: the first two of "a😀b"
    // end at unit 3, not in the middle of the emoji.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count && end >= 0 && end < text.size(); ++i)
        end = graphemes.toNextBoundary();
    // A negative end means that the finder had no further boundary; the text is then returned
    // uncut.
    return end < 0 ? text : text.left(end);
}

// The three panes scroll sideways, never up and down: they are as tall as the page shows, and
// as wide as it shows but never narrower than they need. (QScrollArea's own resizing gives its
// widget the height the widget prefers at its width; with the composer's wrapping status line that
// was every pane's preferred height, the message list's too, and the composer ended below the
// window.) What the conversation column shows then comes out of the message list's height.
class SidewaysScroller : public QScrollArea
{
public:
    SidewaysScroller()
    {
        setObjectName(QStringLiteral("chat-page-scroller"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The panes' own controls take the focus (and are scrolled into view when they do): the
        // scroller is no Tab stop of its own.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // The panes take their new size before the base class handles the resize, so it works with the
    // size they will have.
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fitPanes();
        return QScrollArea::viewportEvent(event);
    }

private:
    void fitPanes()
    {
        // A resize can arrive before setWidget has been called. With a minimum width of 1000, a
        // viewport of 1200 makes the panes 1200 wide; one of 800 leaves them at 1000, to be
        // scrolled sideways.
        if (QWidget* panes = widget())
            panes->resize(std::max(viewport()->width(), panes->minimumWidth()),
                          viewport()->height());
    }
};

// The search panel's hits: as tall as their rows (up to the panel's limit), and down to nothing
// where the column has no room for them.
class SearchHitList : public ui::RowListView
{
public:
    QSize minimumSizeHint() const override { return {RowListView::minimumSizeHint().width(), 0}; }
};

QFrame* hline()
{
    auto* line = new QFrame();
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(ui::theme::kOutline)));
    ui::markDecorative(line);
    return line;
}

}  // namespace

// The order of the build steps matters. buildMeetings connects the meeting button from
// buildHeader, the meeting bar and the message list, and creates the tools pane that is added to
// the row after it. The first rebuilds come last, when every widget they write to exists.
ChatWorkspacePage::ChatWorkspacePage(ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast), m_chat(new ChatController(this))
{
    setObjectName(QStringLiteral("chat-workspace-page"));
    // Three panes at every width: below the width they need, the page scrolls sideways instead
    // of squeezing the conversation column under its controls.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new SidewaysScroller();
    outer->addWidget(scroller);
    auto* panes = new QWidget();
    panes->setObjectName(QStringLiteral("chat-panes"));
    // SidewaysScroller reads this minimum when it sizes the panes, so a pane made wider has to be
    // counted here as well.
    panes->setMinimumWidth(kSidebarWidth + kMinColumnWidth + kToolsPaneWidth);
    scroller->setWidget(panes);
    auto* row = new QHBoxLayout(panes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    QWidget* sidebar = buildSidebar();
    row->addWidget(sidebar);

    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("chat-column"));
    // With its width hint ignored, a long text in the column cannot push it wider; the stretch
    // given below hands it what the two side panes leave.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(buildHeader());
    m_meetingBar = new MeetingStatusBar();
    columnLayout->addWidget(m_meetingBar);
    // Between the meeting bar and the banner: the search panel and the message list, which takes
    // what the column's other parts leave, down to nothing. The header, the meeting bar, the
    // banner and the composer keep their whole height in any window; where even the list's giving
    // way is not enough (an 800 x 600 window showing everything at once), the search panel's hits
    // give way, never the composer.
    auto* reading = new QWidget();
    reading->setObjectName(QStringLiteral("chat-reading-area"));
    // Ignoring the height hint lets the column's fixed parts take their height first and leaves
    // the rest to this area.
    reading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* readingLayout = new QVBoxLayout(reading);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    readingLayout->setSpacing(0);
    readingLayout->addWidget(buildSearchPanel());

    m_messageModel = new ChatMessageModel(m_chat, this);
    m_bubbles = new MessageBubbleDelegate(this);
    m_messages = new ChatMessageView();
    m_messages->setObjectName(QStringLiteral("chat-message-list"));
    m_messageModel->setRowText(
        [bubbles = m_bubbles](const JsonObject& message) { return bubbles->rowText(message); });
    m_messages->setMessageModel(m_messageModel, m_bubbles);
    // The controller is lent the view as its scroll port; the destructor takes it back.
    m_chat->setScrollPort(m_messages);
    m_emptyMessages = ui::plainLabel(QStringLiteral("还没有消息，发一句开始沟通。"));
    m_emptyMessages->setAlignment(Qt::AlignCenter);
    m_emptyMessages->setStyleSheet(
        ui::theme::sheet(QStringLiteral("color:%1;background:@subtleFill;"))
            .arg(QLatin1String(ui::theme::kMutedText)));
    // List and empty text share one place and one is shown at a time. With both height hints
    // ignored, switching between them does not move the rest of the column.
    for (QWidget* fill :
         {static_cast<QWidget*>(m_messages), static_cast<QWidget*>(m_emptyMessages)})
        fill->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // The filter watches the list's height, to take it out of the Tab order when it is squeezed to
    // nothing.
    m_messages->installEventFilter(this);
    readingLayout->addWidget(m_messages, 1);
    readingLayout->addWidget(m_emptyMessages, 1);
    columnLayout->addWidget(reading, 1);

    m_banner = new QWidget();
    m_banner->setObjectName(QStringLiteral("chat-new-message-banner"));
    m_banner->setStyleSheet(QStringLiteral("background:white;"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(0, 6, 0, 6);
    auto* bannerButton = new QPushButton(QStringLiteral("↓ 有新消息，点击查看最新"));
    bannerButton->setAccessibleName(QStringLiteral("有新消息，点击查看最新"));
    bannerButton->setStyleSheet(
        ui::theme::sheet(
            QStringLiteral(
                "QPushButton{color:%1;font-weight:@weight.bold;background:@accentTint;border:none;"
                "border-radius:14px;padding:6px 16px;}"))
            .arg(QLatin1String(ui::theme::kSeed)));
    bannerRow->addStretch();
    bannerRow->addWidget(bannerButton);
    bannerRow->addStretch();
    m_banner->hide();
    connect(bannerButton, &QPushButton::clicked, m_chat, &ChatController::jumpToLatest);
    columnLayout->addWidget(m_banner);
    columnLayout->addWidget(buildComposer());
    row->addWidget(column, 1);

    buildMeetings();
    row->addWidget(m_toolsPane);

    connect(m_chat, &ChatController::sidebarChanged, this, &ChatWorkspacePage::rebuildSidebar);
    connect(m_chat, &ChatController::conversationMarked, this, [this](const QString& key) {
        // A key is the kind, a colon and the id. For a kind "group" and the key "group:42", mid(6)
        // leaves "42". Marks on conversations of the other kind have no tile in the list now shown
        // and are passed over.
        if (key.startsWith(m_conversations->kind() + u':'))
            m_conversations->refreshIds({key.mid(m_conversations->kind().size() + 1)});
    });
    connect(m_chat, &ChatController::selectionChanged, this, [this] {
        // Only the tiles that were and are selected change.
        const QString kind = m_chat->selectedKind();
        const QString id = m_chat->selectedId().value_or(QString());
        // A move within the shown list refreshes the old and the new tile. A move to a
        // conversation of the other kind leaves just the old tile here to be redrawn, without its
        // selection.
        if (kind == m_conversations->kind())
            m_conversations->refreshIds({m_shownSelection, id});
        else if (m_shownSelectionKind == m_conversations->kind())
            m_conversations->refreshIds({m_shownSelection});
        // Stored after the refresh, which still needs the previous selection to find the tile that
        // loses its highlight.
        m_shownSelectionKind = kind;
        m_shownSelection = id;
        rebuildHeader();
        rebuildSearch();
    });
    // The header shows the selected group overlaid with its member context.
    connect(m_chat, &ChatController::groupContextChanged, this,
            [this](ChatContextTab tab, const QString& groupId) {
                if (tab == ChatContextTab::members
                    && m_chat->selectedKind() == QLatin1String(chatkind::kGroup)
                    && m_chat->selectedId() == groupId)
                    rebuildHeader();
            });
    connect(m_chat, &ChatController::chatSearchChanged, this, [this] {
        rebuildSearch();
        // Remembered before refreshDelegateContext replaces it; otherwise the comparison below
        // would find no difference and the highlight would not be repainted.
        const QString highlighted = m_bubbles->focusedId();
        refreshDelegateContext();
        // Only another highlighted message changes what the list shows (a keystroke does not).
        if (m_bubbles->focusedId() != highlighted)
            m_messages->viewport()->update();
    });
    connect(m_chat, &ChatController::sendingChanged, this, &ChatWorkspacePage::rebuildComposer);
    connect(m_chat, &ChatController::bannerChanged, m_banner, &QWidget::setVisible);
    // Runs on model resets and insertions and also when loading starts or stops, because an empty
    // list reads differently while its messages are on the way.
    const auto updateEmpty = [this] {
        const bool empty = m_chat->messages().empty();
        m_messages->setVisible(!empty);
        m_emptyMessages->setVisible(empty);
        m_emptyMessages->setText(empty && m_chat->isLoadingMessages()
                                     ? QStringLiteral("加载中…")
                                     : QStringLiteral("还没有消息，发一句开始沟通。"));
    };
    connect(m_messageModel, &QAbstractItemModel::modelReset, this, updateEmpty);
    connect(m_messageModel, &QAbstractItemModel::rowsInserted, this, updateEmpty);
    connect(m_chat, &ChatController::messageLoadingChanged, this, updateEmpty);
    // The older-messages row's spinner turns while a load of the conversation runs.
    m_indexTurns = new QTimer(this);
    // Single shot with interval 0 means one run as soon as the event loop is free. rebuildSidebar
    // starts it again for as long as the conversation index is unfinished, so input is handled
    // between the shares.
    m_indexTurns->setSingleShot(true);
    m_indexTurns->setInterval(0);
    connect(m_indexTurns, &QTimer::timeout, this, &ChatWorkspacePage::rebuildSidebar);
    m_olderSpinnerTimer = new QTimer(this);
    m_olderSpinnerTimer->setInterval(80);
    // The timer ends itself on the first tick after the load is over, so nothing else has to stop
    // it. Until then each tick repaints row 0 alone, not the whole list.
    connect(m_olderSpinnerTimer, &QTimer::timeout, this, [this] {
        if (!m_messageModel->isOlderRowLoading()) {
            m_olderSpinnerTimer->stop();
            return;
        }
        m_messages->viewport()->update(m_messages->visualRect(m_messageModel->index(0)));
    });
    // The signal also comes when a load ends, so the state is asked before starting.
    connect(m_chat, &ChatController::messageLoadingChanged, this, [this] {
        if (m_messageModel->isOlderRowLoading())
            m_olderSpinnerTimer->start();
    });
    // valueChanged comes for every change of the position, so scrolling done by code reaches the
    // controller as well as the user's own.
    connect(m_messages->verticalScrollBar(), &QScrollBar::valueChanged, m_chat,
            &ChatController::handleChatScroll);
    connect(m_messages, &ChatMessageView::olderRequested, m_chat,
            &ChatController::loadOlderMessages);
    connect(m_messages, &ChatMessageView::retryRequested, this, [this](int row) {
        // The row may no longer hold a message when the signal is handled, hence the null check.
        if (const JsonObject* message = m_messageModel->message(row))
            m_chat->sends().retryLocalTextMessage(*message);
    });
    connect(m_messages, &ChatMessageView::actionsRequested, this,
            &ChatWorkspacePage::openMessageActions);
    m_chat->messageActions().setDialogPort(this);
    // The callback holds a bare pointer to this page, so the destructor has to clear it. Without a
    // toast host the text is dropped.
    m_chat->sends().setSnackSink([this](const QString& text) {
        if (m_toast)
            m_toast->showToast(snackText(text, font()));
    });
    // No signal has reported the starting state, so each part is filled once by direct call.
    updateEmpty();
    installConversationTools();
    installVoicePlayback();
    rebuildSidebar();
    rebuildHeader();
    rebuildSearch();
    rebuildComposer();
}

// The controller is a child of this page and is deleted in the base class destructor, after this
// class's own part is gone. Clearing the ports and the callback first keeps it from calling into a
// half destroyed page or a deleted view.
ChatWorkspacePage::~ChatWorkspacePage()
{
    m_chat->setScrollPort(nullptr);
    m_chat->messageActions().setDialogPort(nullptr);
    m_chat->sends().setSnackSink({});
}

// ---- message actions ----

QMenu* ChatWorkspacePage::openMessageActions(int row, QPoint globalPos)
{
    // Returns null when no menu opens: for a row without a message, and for a message that still
    // carries a local status. The caller must not keep the returned menu, which deletes itself on
    // closing.
    const JsonObject* found = m_messageModel->message(row);
    if (!found || !textValue(field(*found, messagekey::kLocalStatus)).isEmpty())
        return nullptr;
    // Copied, because the pointer leads into the model's data, which can change while the menu is
    // open. Each action carries its own copy.
    const JsonObject message = *found;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("chat-message-actions"));
    menu->setAccessibleName(QStringLiteral("消息操作"));
    menu->setStyleSheet(ui::theme::sheet(
        QStringLiteral("QMenu::item{min-height:48px;padding:0 24px 0 12px;font-size:@size.body;}"
                       "QMenu::item:selected{background:@accentTint;color:@text;}"
                       "QMenu{background:white;border:1px solid @outline;border-radius:8px;}")));
    const bool favorited = isChatMessageFavorited(m_chat->inputs().user, message);
    // Captures by reference, which is sound as the helper is used within this call alone; the slot
    // it connects outlives the call and so captures by value.
    const auto add = [&](ui::Glyph glyph, const QColor& color, const QString& label,
                         ChatMessageAction action) {
        QAction* item = menu->addAction(ui::glyphIcon(glyph, color), label);
        connect(item, &QAction::triggered, this,
                [this, message, action] { m_chat->messageActions().handle(message, action); });
    };
    add(ui::Glyph::star,
        favorited ? ui::theme::color(ui::theme::kFavorite)
                  : ui::theme::color(ui::theme::kSecondaryText),
        favorited ? QStringLiteral("取消收藏") : QStringLiteral("收藏"),
        ChatMessageAction::favorite);
    // A voice message offers transcription in place of forwarding, so the menu has two entries
    // either way.
    if (isVoiceMessage(message))
        add(ui::Glyph::file, ui::theme::color(ui::theme::kSeed), QStringLiteral("语音转文字"),
            ChatMessageAction::transcribe);
    else
        add(ui::Glyph::forward, ui::theme::color(ui::theme::kSeed), QStringLiteral("转发"),
            ChatMessageAction::forward);
    // popup returns at once, unlike exec, so the open menu can be handed back to the caller.
    menu->popup(globalPos);
    return menu;
}

void ChatWorkspacePage::pickForwardTarget(
    JsonObject message, std::vector<ChatForwardTarget> targets,
    std::function<void(std::optional<ChatForwardTarget>)> done)
{
    // The dialog gets a preview of the message and takes over the targets; the answer goes back
    // through the callback, since this method returns while the dialog is still open.
    auto* dialog = new ForwardTargetDialog(chatMessagePreview(message), std::move(targets), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for accepting and for cancelling, so the callback is answered in both cases.
    // Deletion on close is deferred to the event loop, which leaves the dialog readable here. The
    // page is the connection's context: if it goes first, no answer is sent.
    connect(dialog, &QDialog::finished, this, [dialog, done = std::move(done)](int) {
        if (done)
            done(dialog->chosen());
    });
    ui::openDismissibleDialog(dialog);
}

QString ChatWorkspacePage::snackText(const QString& text, const QFont& base)
{
    // The shell's snack bar: 14 px text, at most 560 wide with 20 px padding each side.
    QFont font = base;
    // Measured in the size the text is shown in, as the line breaks would otherwise fall in other
    // places than on screen.
    font.setPixelSize(ui::theme::type::kBody);
    constexpr int kWidth = 560 - 40;
    return ui::firstWrappedLines(text, font, kWidth, 3);
}

void ChatWorkspacePage::setInputs(ChatWorkspaceInputs inputs)
{
    // One grapheme, not one code unit, so that an emoji as logo stays whole. An empty logo text
    // falls back to the mark set in buildSidebar.
    const QString logo = firstGrapheme(inputs.brand.logoText);
    m_brandMark->setText(logo.isEmpty() ? QStringLiteral("塔") : logo);
    // The lists follow the document and the user; the root's other changes (busy, connection,
    // error) leave them as they are. Directory, pins and section changes come as sidebarChanged.
    const bool listsChanged = !m_sidebarBuilt || inputs.workspace != m_chat->inputs().workspace
        || textValue(field(inputs.user, "id")) != m_chat->currentUserId();
    // Also read before the move below. An empty factory leaves the one already set in place.
    if (inputs.audioPlayer && m_voicePlayback)
        m_voicePlayback->setPlayerFactory(inputs.audioPlayer);
    m_chat->setInputs(std::move(inputs));
    // The delegate and the meeting parts read the controller's inputs, so they follow setInputs
    // and come before the repaint at the end.
    refreshDelegateContext();
    refreshMeetings();
    if (listsChanged) {
        // Set even if rebuildSidebar puts the work off because the page is hidden; m_sidebarStale
        // then remembers it.
        m_sidebarBuilt = true;
        rebuildSidebar();
    }
    rebuildHeader();
    rebuildSearch();
    rebuildComposer();
    m_messages->viewport()->update();
}

void ChatWorkspacePage::refreshDelegateContext()
{
    // Having no highlighted message is passed on as an empty id.
    m_bubbles->setContext(m_chat->inputs().user, m_chat->sharedPeople(),
                          m_chat->focusedMessageId().value_or(QString()));
    refreshBlockContext();
}

// ---- meetings and the group tools pane ----

void ChatWorkspacePage::buildMeetings()
{
    // The flow comes before the tools pane, which takes it as an argument, and after the header,
    // the meeting bar and the message list, whose signals are connected here.
    m_meetings = new ChatMeetingFlow(m_chat, this);
    // The meeting flow's snack bars go through the chat's own (friendly text, three lines).
    m_meetings->setSnack([this](const QString& text) { m_chat->sends().snack(text); });
    m_meetings->setEndConfirmation(
        [this](std::function<void(bool)> answer) { askEndMeeting(this, std::move(answer)); });
    m_toolsPane = new GroupToolsPane(m_chat, m_meetings, m_toast);
    // The start buttons stay enabled while a flow runs; the flow ignores a second start.
    connect(m_meetingButton, &QToolButton::clicked, m_meetings, &ChatMeetingFlow::startMeeting);
    connect(m_meetingBar, &MeetingStatusBar::leaveRequested, m_meetings,
            &ChatMeetingFlow::leaveMeeting);
    connect(m_meetingBar, &MeetingStatusBar::endRequested, m_meetings,
            &ChatMeetingFlow::endMeeting);
    // Used for both signals below, as the meeting to show can change with the meetings themselves
    // and with the conversation that is open.
    const auto bar = [this] {
        m_meetingBar->setMeeting(m_meetings->visibleMeeting(), m_meetings->meetingBusy());
    };
    connect(m_meetings, &ChatMeetingFlow::meetingChanged, this, bar);
    connect(m_chat, &ChatController::selectionChanged, this, bar);
    connect(m_messages, &ChatMessageView::meetingJoinRequested, this, [this](int row) {
        // The row is turned into its message when the signal arrives; a row that no longer has one
        // joins nothing.
        if (const JsonObject* message = m_messageModel->message(row))
            m_meetings->joinMeetingFromCard(*message);
    });
}

// The two functions keep the bare host pointer, so this has to be called with null before the host
// is destroyed.
void ChatWorkspacePage::setRoomHost(meetings::MeetingRoomHost* host)
{
    if (!host) {
        m_meetings->setRoomPort({});
        return;
    }
    m_meetings->setRoomPort(ChatMeetingFlow::RoomPort{
        [host] { return host->roomOpen(); },
        [host](MeetingRoomInputs inputs) { return host->openRoom(std::move(inputs)); }});
}

void ChatWorkspacePage::refreshMeetings()
{
    // The ended lookup is built once per version of the records, not per painted card.
    static const SectionedDocument kNone;
    const auto& document = m_chat->inputs().workspace;
    // A missing workspace is compared as the static empty document, so changing from some document
    // to none counts as a new version too and replaces the records. The stamp is renewed together
    // with them; if it were not, each refresh would hand them over again.
    if (!m_meetingRecordsOf.matches(document ? *document : kNone)) {
        m_meetingRecordsOf.stamp(document ? *document : kNone);
        m_bubbles->setMeetingRecords(field(document ? *document : kNone, "meetingRecords"));
    }
    // Outside the version check, because the visible meeting and its busy state can change while
    // the records stay the same.
    m_meetingBar->setMeeting(m_meetings->visibleMeeting(), m_meetings->meetingBusy());
    m_toolsPane->refresh();
}

// ---- sidebar ----

QWidget* ChatWorkspacePage::buildSidebar()
{
    auto* sidebar = new QFrame();
    sidebar->setObjectName(QStringLiteral("chat-sidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    sidebar->setStyleSheet(
        QStringLiteral("QFrame#chat-sidebar{background:white;border-right:1px solid %1;}")
            .arg(QLatin1String(ui::theme::kOutline)));
    auto* layout = new QVBoxLayout(sidebar);
    // The 1 on the right keeps the contents off the frame's border line.
    layout->setContentsMargins(0, 16, 1, 0);
    layout->setSpacing(0);

    auto* brandRow = new QHBoxLayout();
    brandRow->setContentsMargins(16, 0, 16, 12);
    brandRow->setSpacing(12);
    m_brandMark = ui::plainLabel(QStringLiteral("塔"));
    m_brandMark->setObjectName(QStringLiteral("chat-brand-mark"));
    m_brandMark->setFixedSize(40, 40);
    m_brandMark->setAlignment(Qt::AlignCenter);
    m_brandMark->setStyleSheet(
        ui::theme::sheet(QStringLiteral("background:%1;color:white;border-radius:20px;font-size:@"
                                        "size.cardTitle;font-weight:@weight.bold;"))
            .arg(QLatin1String(ui::theme::kSeed)));
    ui::markDecorative(m_brandMark);
    m_conversationSearch = searchField(QStringLiteral("搜索会话"), 44);
    m_conversationSearch->setObjectName(QStringLiteral("chat-conversation-search"));
    brandRow->addWidget(m_brandMark);
    brandRow->addWidget(m_conversationSearch, 1);
    layout->addLayout(brandRow);

    auto* tabs = new QHBoxLayout();
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    const auto tab = [](const QString& text, const char* name) {
        auto* button = new QPushButton(text);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setFixedHeight(50);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(ui::theme::sheet(QStringLiteral(
            "QPushButton{border:none;border-bottom:2px solid "
            "transparent;background:transparent;color:@mutedText;font-size:@size.large;}"
            "QPushButton:checked{color:@accent;font-weight:@weight.bold;border-bottom:2px solid "
            "@accent;}"
            "QPushButton[keyboardFocus=\"true\"]:focus{background:@quietFill;}")));
        // Puts both tabs in one arrow-key group, named by the string they share.
        ui::setArrowKeyGroup(button, QStringLiteral("chat-tabs"), Qt::Horizontal);
        return button;
    };
    m_friendsTab = tab(QStringLiteral("单聊"), "chat-tab-friends");
    m_groupsTab = tab(QStringLiteral("群聊"), "chat-tab-groups");
    tabs->addWidget(m_friendsTab);
    tabs->addWidget(m_groupsTab);
    layout->addLayout(tabs);
    layout->addWidget(hline());
    // A checkable button toggles itself on a click, so clicking the open tab would switch it off.
    // The direct rebuild sets both tabs from the controller's section again, even if that did not
    // change.
    connect(m_friendsTab, &QPushButton::clicked, this, [this] {
        m_chat->selectSection(ChatSection::friends);
        rebuildSidebar();
    });
    connect(m_groupsTab, &QPushButton::clicked, this, [this] {
        m_chat->selectSection(ChatSection::groups);
        rebuildSidebar();
    });

    auto* filterBox = new QVBoxLayout();
    filterBox->setContentsMargins(16, 12, 16, 8);
    m_listFilter = searchField(QStringLiteral("搜索群聊"), 42);
    m_listFilter->setObjectName(QStringLiteral("chat-list-filter"));
    filterBox->addWidget(m_listFilter);
    layout->addLayout(filterBox);

    m_conversations = new ConversationListModel(m_chat, this);
    m_conversationList = new ConversationListView();
    m_conversationList->setObjectName(QStringLiteral("chat-conversation-list"));
    m_conversationList->setAccessibleName(QStringLiteral("会话列表"));
    m_conversationList->setModel(m_conversations);
    m_conversationList->setItemDelegate(new ConversationTileDelegate(m_conversationList));
    m_conversationList->setFrameShape(QFrame::NoFrame);
    // The view measures one row and uses its size for all, which is quick for long lists but
    // requires the delegate to give every tile the same height.
    m_conversationList->setUniformItemSizes(true);
    m_conversationList->setMouseTracking(true);
    m_conversationList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_conversationList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_conversationList->setStyleSheet(QStringLiteral("QListView{background:white;}"));
    layout->addWidget(m_conversationList, 1);
    m_emptyList = ui::plainLabel();
    m_emptyList->setAlignment(Qt::AlignCenter);
    m_emptyList->setStyleSheet(
        QStringLiteral("color:%1;").arg(QLatin1String(ui::theme::kMutedText)));
    // Has the same stretch as the list; rebuildSidebar shows one of the two, so the text fills the
    // place of the rows.
    layout->addWidget(m_emptyList, 1);
    connect(m_conversationList, &ui::RowListView::rowOpened, this,
            [this](const QModelIndex& index) {
                // The tile is looked up when the row is opened and is empty for a row that no
                // longer exists. Its kind decides how the id is selected.
                const std::optional<ConversationTile> tile = m_conversations->tile(index.row());
                if (!tile)
                    return;
                if (tile->kind == QLatin1String(chatkind::kGroup))
                    m_chat->selectGroup(tile->id);
                else
                    m_chat->selectContact(tile->id);
            });
    // Both fields lead to the same rebuild, which passes their two texts on together, so they
    // narrow the list jointly.
    connect(m_conversationSearch, &QLineEdit::textChanged, this,
            &ChatWorkspacePage::rebuildSidebar);
    connect(m_listFilter, &QLineEdit::textChanged, this, &ChatWorkspacePage::rebuildSidebar);
    return sidebar;
}

// Has three ways out: a hidden page notes that it is stale, an unfinished index asks for another
// turn, and otherwise the rows are replaced. As it can return early, callers must not count on
// fresh rows afterwards.
void ChatWorkspacePage::rebuildSidebar()
{
    // A page the shell has put away builds no rows until it is shown again.
    if (testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden()) {
        // isHidden is also true for a widget that has not been shown yet. The attribute is set by
        // an explicit show or hide, so a new page still builds its rows ahead of its first
        // showing. showEvent makes up for what is put off here.
        m_sidebarStale = true;
        return;
    }
    m_sidebarStale = false;
    // What the rows show of each conversation comes from the index of the document's messages:
    // of many messages it is made a share per turn (typing goes on meanwhile), the rows after.
    if (!m_chat->buildConversationIndex(kMessagesIndexedPerTurn)) {
        // With 10000 messages a turn, 25000 are read in three shares. Until the index is done, the
        // list keeps its previous rows.
        m_indexTurns->start();
        return;
    }
    // A direct call, from typing for example, can finish the index while a turn is still waiting;
    // that turn would build the same rows a second time.
    m_indexTurns->stop();
    const bool groups = m_chat->section() == ChatSection::groups;
    m_groupsTab->setChecked(groups);
    m_friendsTab->setChecked(!groups);
    const QString hint = groups ? QStringLiteral("搜索群聊") : QStringLiteral("搜索联系人");
    m_listFilter->setPlaceholderText(hint);
    m_listFilter->setAccessibleName(hint);
    const QString kind = QString::fromLatin1(groups ? chatkind::kGroup : chatkind::kDirect);
    const std::vector<const JsonObject*> entries = groups
        ? m_chat->filteredGroupEntries(m_conversationSearch->text(), m_listFilter->text())
        : m_chat->filteredContactEntries(m_conversationSearch->text(), m_listFilter->text());
    // The entries are pointers into the controller's data. The ids are copied out, so the model
    // holds nothing that a new document would leave dangling.
    std::vector<QString> ids;
    ids.reserve(entries.size());
    for (const JsonObject* entry : entries)
        ids.push_back(textValue(field(*entry, "id")));
    // Read before the ids are moved into the model.
    const bool empty = ids.empty();
    m_conversations->setRows(kind, std::move(ids));
    // Records which tile is now drawn as selected, so that the next selection change can find and
    // redraw it.
    m_shownSelectionKind = m_chat->selectedKind();
    m_shownSelection = m_chat->selectedId().value_or(QString());
    m_conversationList->setVisible(!empty);
    m_emptyList->setVisible(empty);
    m_emptyList->setText(groups ? QStringLiteral("暂无群聊") : QStringLiteral("暂无联系人"));
}

void ChatWorkspacePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // By the time of the show event the page no longer counts as hidden, so the rebuild goes
    // through and clears the flag.
    if (m_sidebarStale)
        rebuildSidebar();
    // Back on the chat (from another page, or the window shown again): the open conversation,
    // shown at its end, is read up to what it shows now, also what arrived while it was away.
    if (m_chat->isLatestInView())
        m_chat->markCurrentConversationRead();
}

// ---- header ----

QWidget* ChatWorkspacePage::buildHeader()
{
    auto* header = new QFrame();
    header->setObjectName(QStringLiteral("chat-header"));
    header->setFixedHeight(kHeaderHeight);
    header->setStyleSheet(
        QStringLiteral("QFrame#chat-header{background:white;border-bottom:1px solid %1;}")
            .arg(QLatin1String(ui::theme::kOutline)));
    auto* row = new QHBoxLayout(header);
    // fitHeaderTitle counts with these margins, the spacing and the button size as plain numbers;
    // change them in both places.
    row->setContentsMargins(24, 12, 16, 12);
    row->setSpacing(8);
    // The title is shortened by hand, so every change of the header's width has to reach
    // fitHeaderTitle, which it does through eventFilter.
    header->installEventFilter(this);
    m_header = header;
    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(8);
    m_title = ui::plainLabel();
    m_title->setObjectName(QStringLiteral("chat-header-title"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(ui::theme::type::kFigure);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setStyleSheet(ui::theme::sheet(QStringLiteral("color:@text;")));
    m_title->setMinimumWidth(0);
    m_groupChip = new HeaderBadge(std::nullopt, QStringLiteral("群聊"),
                                  ui::theme::color(ui::theme::kSuccessInk),
                                  ui::theme::color(ui::theme::kSuccessFill));
    m_groupChip->setObjectName(QStringLiteral("chat-header-group-chip"));
    m_pinnedBadge = new HeaderBadge(ui::Glyph::pin, QStringLiteral("置顶"),
                                    ui::theme::color(ui::theme::kSeed),
                                    ui::theme::color(ui::theme::kAccentTintStrong));
    m_pinnedBadge->setObjectName(QStringLiteral("chat-header-pinned"));
    m_mutedBadge = new HeaderBadge(ui::Glyph::bellOff, QStringLiteral("免打扰"),
                                   ui::theme::color(ui::theme::kSecondaryText),
                                   ui::theme::color(ui::theme::kIdleFill));
    m_mutedBadge->setObjectName(QStringLiteral("chat-header-muted"));
    titleLine->addWidget(m_title);
    titleLine->addWidget(m_groupChip);
    titleLine->addWidget(m_pinnedBadge);
    titleLine->addWidget(m_mutedBadge);
    titleLine->addStretch();
    texts->addLayout(titleLine);
    m_subtitle = ui::plainLabel();
    m_subtitle->setObjectName(QStringLiteral("chat-header-subtitle"));
    // Ignoring its width hint keeps a long subtitle or error text from forcing the header wider.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    m_searchButton
        = iconButton(ui::Glyph::search, QStringLiteral("搜索聊天记录"), "chat-search-button");
    m_meetingButton
        = iconButton(ui::Glyph::video, QStringLiteral("发起 TRTC 视频会议"), "chat-meeting-button");
    m_refreshButton = iconButton(ui::Glyph::sync, QStringLiteral("刷新"), "chat-refresh-button");
    m_moreButton = iconButton(ui::Glyph::more, QStringLiteral("更多"), "chat-more-button");
    // While the root refreshes, the meeting button shows a spinner and stays enabled.
    m_meetingSpinner
        = new ui::ButtonSpinner(m_meetingButton, 18, ui::theme::color(ui::theme::kSeed));
    for (QToolButton* button : {m_searchButton, m_meetingButton, m_refreshButton, m_moreButton})
        row->addWidget(button);
    connect(m_searchButton, &QToolButton::clicked, this, [this] {
        // Opened first, because a field in a hidden panel cannot take the focus.
        m_chat->openChatSearch();
        m_searchField->setFocus();
    });
    connect(m_refreshButton, &QToolButton::clicked, this, [this] {
        // Copied out of the inputs before the call: if the refresh leads to setInputs, the stored
        // function is replaced while this copy is still running.
        if (const RefreshOp refresh = m_chat->inputs().refresh)
            refresh();
    });
    return header;
}

void ChatWorkspacePage::rebuildHeader()
{
    const std::optional<JsonObject> group = m_chat->selectedGroup();
    // A selected group rules out a contact, so at most one of the two is passed on below.
    const std::optional<JsonObject> contact = group ? std::nullopt : m_chat->selectedContact();
    std::optional<JsonObject> overlaid;
    std::size_t memberCount = 0;
    if (group) {
        // Title, subtitle and member count all come from the overlaid group, so that they agree
        // with one another.
        overlaid = m_chat->groupWithMemberContext(*group);
        memberCount = m_chat->members(*overlaid).size();
    }
    m_fullTitle = chatHeaderTitle(overlaid ? &*overlaid : nullptr, contact ? &*contact : nullptr);
    // The label may show a shortened title, so tool tip and accessible name carry the whole one.
    // It is escaped for the tool tip, which would render a name that looks like HTML.
    m_title->setToolTip(m_fullTitle.toHtmlEscaped());
    m_title->setAccessibleName(m_fullTitle);
    const QString key = m_chat->currentConversationKey();
    // The order is group, pinned, muted, the same as that of the chips in fitHeaderTitle, which
    // matches the two arrays by position.
    m_headerChipsWanted = {bool(group), m_chat->isPinned(key), m_chat->isMuted(key)};
    fitHeaderTitle();
    const auto& error = m_chat->inputs().error;
    // An error takes the place of the subtitle until the inputs come without one.
    m_subtitle->setText(error ? *error
                              : chatHeaderSubtitle(overlaid ? &*overlaid : nullptr,
                                                   contact ? &*contact : nullptr, memberCount));
    // A style sheet is parsed and applied again whenever it is set: only when the colour changes.
    if (m_subtitleShowsError != error.has_value()) {
        m_subtitleShowsError = error.has_value();
        m_subtitle->setStyleSheet(
            error ? ui::theme::sheet(QStringLiteral("font-size:@size.small;color:@danger;"))
                  : ui::theme::sheet(QStringLiteral("font-size:@size.small;color:%1;"))
                        .arg(QLatin1String(ui::theme::kMutedText)));
    }
    m_refreshButton->setEnabled(!m_chat->inputs().loading);
    m_meetingSpinner->setRunning(m_chat->inputs().loading);
}

void ChatWorkspacePage::fitHeaderTitle()
{
    // The room left of the four buttons. The title keeps it first: the chips beside it give way,
    // the last one first, by shrinking to their icon, and they hide before the title is cut below
    // its first few characters.
    constexpr int kGap = 8;  // between the title and each chip, as the title line spaces them
    // Margins of 24 and 16 and four buttons of 40 with a gap of 8 each take 232, so a header 800
    // wide leaves 568.
    const int room = m_header->width() - 24 - 16 - 4 * (40 + kGap);
    const QFontMetrics metrics(m_title->font());
    const int titleWidth = metrics.horizontalAdvance(m_fullTitle);
    const QString head = firstCharacters(m_fullTitle, kHeaderTitleMinCharacters);
    // A title no longer than the minimum count needs its full width; a longer one needs its first
    // characters and the ellipsis, measured together.
    const int titleMinimum = head.size() == m_fullTitle.size()
        ? titleWidth
        : metrics.horizontalAdvance(head + QStringLiteral("…"));
    const std::array<HeaderBadge*, 3> chips{m_groupChip, m_pinnedBadge, m_mutedBadge};
    std::array<bool, 3> shown = m_headerChipsWanted;
    std::array<bool, 3> compact{};
    // Reads both arrays as they stand at the moment of the call, so the loops below see the effect
    // of each chip they change. Hidden chips cost nothing, not even their gap.
    const auto chipsWidth = [&] {
        int width = 0;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            if (shown[i])
                width += (compact[i] ? chips[i]->compactWidth() : chips[i]->fullWidth()) + kGap;
        }
        return width;
    };
    // Counting down with i-- > 0 reaches index 0 without the unsigned index wrapping. Take a title
    // of 200, room 320 and chips that cost 98, 48 and 48 in full and 32 compact, gaps included:
    // the total falls from 394 to 378, 362 and 296, so all three shrink.
    for (std::size_t i = chips.size(); i-- > 0 && titleWidth + chipsWidth() > room;)
        compact[i] = shown[i];
    // Compares with the minimum title, not the whole one: chips stay while the title can still
    // show its first characters, even if it is cut.
    for (std::size_t i = chips.size(); i-- > 0 && titleMinimum + chipsWidth() > room;)
        shown[i] = false;
    // A chip left beside a whole title takes its label back when that still leaves the title whole.
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (!shown[i] || !compact[i])
            continue;
        // Tried one by one from the first. In the example above, the first chip in full would make
        // 362 and stays compact, the second fits at 312 and gets its label back, and the third
        // would make 328 and stays compact.
        compact[i] = false;
        if (titleWidth + chipsWidth() > room)
            compact[i] = true;
    }
    for (std::size_t i = 0; i < chips.size(); ++i) {
        chips[i]->setCompact(compact[i]);
        chips[i]->setVisible(shown[i]);
    }
    // Comes last, as the width left depends on the chips that remain. The maximum keeps it from
    // going negative in a header narrower than its fixed parts.
    m_title->setText(
        metrics.elidedText(m_fullTitle, Qt::ElideRight, std::max(0, room - chipsWidth())));
}

// ---- in-chat search ----

QWidget* ChatWorkspacePage::buildSearchPanel()
{
    m_searchPanel = new QFrame();
    m_searchPanel->setObjectName(QStringLiteral("chat-search-panel"));
    m_searchPanel->setMaximumHeight(kSearchPanelMaxHeight);
    // Sized to its content (the field, the summary, the rows), at most 260 high; its rows give
    // way where the column has no room for them.
    m_searchPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_searchPanel->setStyleSheet(
        QStringLiteral("QFrame#chat-search-panel{background:white;border-bottom:1px solid %1;}")
            .arg(QLatin1String(ui::theme::kOutline)));
    auto* layout = new QVBoxLayout(m_searchPanel);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(6);
    auto* row = new QHBoxLayout();
    m_searchField = searchField(QStringLiteral("搜索当前会话记录、附件、会议、发送人"), 44);
    m_searchField->setObjectName(QStringLiteral("chat-search-field"));
    auto* close = iconButton(ui::Glyph::close, QStringLiteral("关闭搜索"), "chat-search-close");
    row->addWidget(m_searchField, 1);
    row->addWidget(close);
    layout->addLayout(row);
    m_searchSummary = ui::plainLabel();
    m_searchSummary->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.caption;color:%1;"))
            .arg(QLatin1String(ui::theme::kMutedText)));
    layout->addWidget(m_searchSummary);
    m_searchModel = new ChatSearchResultModel(m_chat, this);
    m_searchResults = new SearchHitList();
    m_searchResults->setObjectName(QStringLiteral("chat-search-results"));
    m_searchResults->setAccessibleName(QStringLiteral("搜索结果"));
    m_searchResults->setModel(m_searchModel);
    m_searchResults->setItemDelegate(new ChatSearchResultDelegate(m_searchResults));
    m_searchResults->setUniformItemSizes(true);
    m_searchResults->setMouseTracking(true);
    m_searchResults->setFrameShape(QFrame::NoFrame);
    m_searchResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_searchResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As with the message list, the filter takes the results out of the Tab order while they have
    // no height.
    m_searchResults->installEventFilter(this);
    layout->addWidget(m_searchResults);
    connect(close, &QToolButton::clicked, m_chat, &ChatController::closeChatSearch);
    // Each keystroke goes to the controller, whose chatSearchChanged signal leads back to
    // rebuildSearch; the field does not touch the rows itself.
    connect(m_searchField, &QLineEdit::textChanged, m_chat, &ChatController::setChatSearchText);
    connect(m_searchResults, &ui::RowListView::rowOpened, this, [this](const QModelIndex& index) {
        if (const JsonObject* found = m_searchModel->message(index.row())) {
            // Copied, since focusing a message may change the list that the pointer leads into.
            const JsonObject hit = *found;
            m_chat->focusMessage(hit);
        }
    });
    // The hits follow the visible messages (rows that came, went or changed) while a query is set.
    const auto follow = [this] {
        if (!m_chat->chatSearchText().trimmed().isEmpty())
            rebuildSearch();
    };
    connect(m_chat, &ChatController::messagesReset, this, follow);
    connect(m_chat, &ChatController::messagesInsertedAtTop, this, follow);
    connect(m_chat, &ChatController::messagesInsertedAtEnd, this, follow);
    connect(m_chat, &ChatController::messagesChanged, this, follow);
    m_searchField->installEventFilter(this);
    return m_searchPanel;
}

void ChatWorkspacePage::rebuildSearch()
{
    const bool open = m_chat->isChatSearchOpen();
    m_searchPanel->setVisible(open);
    // Typing comes back here with the text already in the field. Setting it again would move the
    // cursor to the end, so just a text changed elsewhere is written.
    if (m_searchField->text() != m_chat->chatSearchText())
        m_searchField->setText(m_chat->chatSearchText());
    const bool query = !m_chat->chatSearchText().trimmed().isEmpty();
    // Without a query an empty list is set, which removes the rows of the last search.
    m_searchModel->setHits(query ? m_chat->chatSearchHitIndices() : std::vector<int>());
    const std::size_t hits = m_searchModel->hitCount();
    m_searchSummary->setVisible(open && query);
    m_searchSummary->setText(chatSearchSummary(hits));
    const bool showRows = open && hits > 0;
    m_searchResults->setVisible(showRows);
    if (showRows) {
        // Sized to the rows, scrolling inside the panel's limit.
        const qint64 content = qint64(hits) * ChatSearchResultDelegate::kRowHeight + 4;
        // Two hits need 2 * 56 + 4 = 116 pixels and get exactly that; many hits get the panel's
        // limit and scroll. The product is taken in 64 bits and converted after the minimum, so a
        // huge number of hits cannot overflow int.
        m_searchResults->setMaximumHeight(
            int(std::min<qint64>(kSearchPanelMaxHeight - 90, content)));
    }
    // Its height follows what it holds now.
    m_searchPanel->layout()->invalidate();
    m_searchPanel->updateGeometry();
}

// ---- composer ----

QWidget* ChatWorkspacePage::buildComposer()
{
    auto* composer = new QFrame();
    composer->setObjectName(QStringLiteral("chat-composer"));
    composer->setStyleSheet(
        QStringLiteral("QFrame#chat-composer{background:white;border-top:1px solid %1;}")
            .arg(QLatin1String(ui::theme::kOutline)));
    auto* layout = new QVBoxLayout(composer);
    layout->setContentsMargins(16, 10, 16, 14);
    layout->setSpacing(8);
    m_status = ui::plainLabel();
    m_status->setObjectName(QStringLiteral("chat-status-line"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(ui::theme::sheet(QStringLiteral("color:%1;font-size:@size.caption;"))
                                .arg(QLatin1String(ui::theme::kMutedText)));
    layout->addWidget(m_status);
    // The file going up now (its pending bubble shows the same).
    auto* upload = new ui::UploadProgressView();
    upload->setObjectName(QStringLiteral("chat-upload-progress"));
    upload->setProgress(m_chat->sends().uploadProgress());
    layout->addWidget(upload);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    m_attach = new QPushButton();
    m_attach->setObjectName(QStringLiteral("chat-attach-button"));
    m_attach->setIcon(ui::glyphIcon(ui::Glyph::plus, ui::theme::color(ui::theme::kSeed)));
    m_attach->setFixedSize(50, 50);
    ui::setButtonKind(m_attach, ui::ButtonKind::outlined);
    ui::nameIconControl(m_attach, QStringLiteral("发送文件"));
    m_composer = new QPlainTextEdit();
    m_composer->setObjectName(QStringLiteral("chat-composer-field"));
    m_composer->setPlaceholderText(QStringLiteral("输入消息..."));
    m_composer->setAccessibleName(QStringLiteral("输入消息"));
    // Tab then moves on to the next control instead of typing a tab character, so keyboard users
    // can leave the field.
    m_composer->setTabChangesFocus(true);
    // Enter has to be caught before the field turns it into a line break; eventFilter does so.
    m_composer->installEventFilter(this);
    m_microphone = new QPushButton();
    m_microphone->setObjectName(QStringLiteral("chat-microphone-button"));
    m_microphone->setIcon(ui::glyphIcon(ui::Glyph::microphone, ui::theme::color(ui::theme::kSeed)));
    m_microphone->setFixedSize(50, 50);
    ui::setButtonKind(m_microphone, ui::ButtonKind::outlined);
    ui::nameIconControl(m_microphone, QStringLiteral("语音消息"));
    m_send = new QPushButton(QStringLiteral("发送"));
    m_send->setObjectName(QStringLiteral("chat-send-button"));
    m_send->setFixedSize(96, 50);
    ui::setButtonKind(m_send, ui::ButtonKind::filled);
    m_send->setAccessibleName(QStringLiteral("发送"));
    m_sendSpinner = new ui::ButtonSpinner(m_send, 18, Qt::white);
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    row->addWidget(m_composer, 1);
    row->addWidget(m_microphone, 0, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    layout->addLayout(row);
    installVoiceComposer(row);
    connect(m_send, &QPushButton::clicked, this, &ChatWorkspacePage::primaryClicked);
    connect(m_composer, &QPlainTextEdit::textChanged, this, &ChatWorkspacePage::fitComposerHeight);
    // No text change has come yet, so the starting height is set by hand.
    fitComposerHeight();
    return composer;
}

void ChatWorkspacePage::fitComposerHeight()
{
    const QFontMetrics metrics(m_composer->font());
    int lines = 0;
    // Counts wrapped lines, not just paragraphs. A block that is not laid out yet reports none and
    // is taken as one line. The walk ends at four lines, so a long pasted text is not gone through
    // to its end.
    for (QTextBlock block = m_composer->document()->begin(); block.isValid() && lines < 4;
         block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, 4);
    // With a line spacing of 20, one line needs 42 and gets the minimum of 50, the height of the
    // buttons beside it; two lines get 62, and four or more get 102 and scroll.
    const int height = std::max(50, lines * metrics.lineSpacing() + 22);
    if (m_composer->height() != height)
        m_composer->setFixedHeight(height);
}

void ChatWorkspacePage::rebuildComposer()
{
    // The four flags are passed by position, so their order must match the fields of
    // ComposerState.
    const ComposerEnablement enabled = composerEnablement(ComposerState{
        m_chat->sends().isSending(), m_chat->voiceMessages().isStarting(),
        m_chat->voiceMessages().isRecording(), m_chat->voiceMessages().isFinishing()});
    // Attaching also needs an open conversation, which the enablement rules are not told about.
    m_attach->setEnabled(enabled.attach && m_chat->selectedId().has_value());
    m_microphone->setEnabled(enabled.microphone);
    m_send->setEnabled(enabled.primary);
    // The spinner stands for a text being sent; in voice mode the button does not show it.
    m_sendSpinner->setRunning(m_chat->sends().isSending() && !enabled.voiceMode);
    rebuildVoiceComposer();
    const QString status = m_chat->sends().statusText();
    m_status->setVisible(!status.isEmpty());
    // Two lines at most.
    const QString friendly = friendlyClientError(status);
    const QFontMetrics metrics(m_status->font());
    // A label 400 wide gives 760, two lines less 40. Before the first layout, when the width may
    // be 0, 1200 is used, and a very narrow label still gets 100.
    const int room = std::max(100, m_status->width() > 0 ? m_status->width() * 2 - 40 : 1200);
    m_status->setText(metrics.elidedText(friendly, Qt::ElideRight, room));
}

void ChatWorkspacePage::sendComposerText()
{
    // The field is cleared when the text was accepted; a refused text stays there to be corrected
    // or sent again.
    if (m_chat->sends().sendText(m_composer->toPlainText()))
        m_composer->clear();
}

// One filter serves the header, both lists, the composer and the search field. Returning true
// swallows the event; the resize branches do not return, so those widgets still handle their own
// resizing.
bool ChatWorkspacePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::Resize)
        fitHeaderTitle();
    if ((watched == m_searchResults || watched == m_messages) && event->type() == QEvent::Resize) {
        // A list the column squeezed to nothing is no Tab stop until it has room again.
        auto* list = static_cast<QWidget*>(watched);
        list->setFocusPolicy(list->height() > 0 ? Qt::StrongFocus : Qt::NoFocus);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_composer && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & Qt::ShiftModifier)) {
            // Enter sends (also while another send runs); Shift+Enter breaks the line.
            sendComposerText();
            // Swallowed, or the field would add a line break after the text was sent.
            return true;
        }
        if (watched == m_searchField && key->key() == Qt::Key_Escape) {
            m_chat->closeChatSearch();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace taliro::chat
