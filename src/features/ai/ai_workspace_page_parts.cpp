// The assistant page's parts as they are made: the header, the conversation sidebar, the chat
// with its composer, the agent panel, the connection card and the empty conversation's prompt;
// and how the header and the agent panel fit the page's width.

#include "core/ai/ai_service.h"
#include "features/ai/ai_conversation_dialogs.h"
#include "features/ai/ai_conversation_list_model.h"
#include "features/ai/ai_workspace_page.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/elided_label.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/list_row_size.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"
#include "ui/upload_progress_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::ai {

namespace {

// The fixed header height bounds what fitHeader may do: with the label stacked above the
// drop-down, both have to fit in these 68 pixels.
constexpr int kHeaderHeight = 68;
constexpr int kHeaderSpacing = 12;
constexpr int kRouteChipLeast = 96;  // the route symbol and the start of the model's name
constexpr int kSidebarWidth = 272;
constexpr int kAgentPanelWidth = 286;
// Compared with the page's width, not the chat's. At exactly 1180 the sidebar (272) and the panel
// (286) leave 622 pixels, less the two dividers, for the chat; one pixel narrower and the panel is
// hidden, so the chat gets that room back.
constexpr int kAgentPanelFromWidth = 1180;
constexpr int kTopBarHeight = 54;

// Makes a flat 34 by 34 button with room for an 18 pixel icon. The callers pass an empty symbol
// and set an icon straight afterwards, so the button shows no text; the tooltip is also handed to
// nameIconControl, as there is no caption to tell what the button does. A caller that later
// changes the tooltip has to repeat that call, as the archive view button does.
QToolButton* iconButton(QWidget* parent, const QString& objectName, const QString& symbol,
                        const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(symbol);
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(34, 34);
    ui::nameIconControl(button, tooltip);
    return button;
}

// The orientation is that of the line itself: Vertical separates columns standing side by side,
// Horizontal separates parts stacked above each other.
QFrame* divider(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    line->setObjectName(QStringLiteral("ai-divider"));
    ui::markDecorative(line);
    return line;
}

// The brand's sparkle in blue, `size` pixels square, decorative.
QLabel* sparkleMark(QWidget* parent, int size)
{
    auto* mark = new QLabel(parent);
    mark->setPixmap(
        ui::glyphIcon(ui::Glyph::sparkle, QColor(ui::theme::assistant::kBrand)).pixmap(size, size));
    ui::markDecorative(mark);
    return mark;
}

// Sidebar rows: glyph, title on one line, time label under it; the selected row in light blue.
class ConversationDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The size ignores the option and the index, so rows are equally high whatever they hold. The
    // list's setUniformItemSizes(true) depends on this: a height that varied by row would break
    // the view's layout.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return ui::listRowSize(58);
    }
    // Draws back to front: fill, focus outline, glyph, title, time. Offsets count from the inset
    // box, not from the row. In a row 58 pixels high the box is 52 high, the title takes 7 to 27
    // and the time 28 to 46, which leaves 6 pixels below. Changing the row height or one of these
    // offsets means checking the others.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The view paints its rows with one painter, so the pen, brush, font and render hint set
        // here are put back at the end; otherwise they would leak into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The inset leaves a gap of 6 pixels between the fills of two neighbouring rows (3 from
        // each) and 4 at either side.
        const QRectF box = QRectF(option.rect).adjusted(4, 3, -4, -3);
        const bool selected = index.data(AiConversationListModel::SelectedRole).toBool();
        // Selection wins over hover: a selected row under the mouse keeps the selected colour. A
        // row that is neither gets no fill and shows the list's own background.
        if (selected || (option.state & QStyle::State_MouseOver)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(selected ? ui::theme::color(ui::theme::assistant::kSelected)
                                       : ui::theme::color(ui::theme::assistant::kIdleFill));
            painter->drawRoundedRect(box, 8, 8);
        }
        // Drawn after the fill, which would otherwise cover it. Focus is separate from selection:
        // the keyboard can stand on a row whose conversation is not the open one.
        if (option.state & QStyle::State_HasFocus)
            ui::paintFocusOutline(*painter, box, 8);
        const bool pinned = index.data(AiConversationListModel::PinnedRole).toBool();
        const QColor ink = selected ? ui::theme::color(ui::theme::assistant::kSelectedInk)
                                    : ui::theme::color(ui::theme::assistant::kIcon);
        // A pinned conversation shows the pin in place of the chat glyph, not beside it, so the
        // title starts at the same place in both cases.
        ui::paintGlyph(*painter, QRectF(box.left() + 10, box.top() + 11, 16, 16),
                       pinned ? ui::Glyph::pin : ui::Glyph::chat, ink);
        QFont titleFont = option.font;
        titleFont.setWeight(selected ? ui::theme::type::kSemiBold : ui::theme::type::kRegular);
        painter->setFont(titleFont);
        painter->setPen(ui::theme::color(ui::theme::assistant::kInk));
        // The 44 is the 36 pixels left of the text plus 8 kept free on the right. In a row 248
        // wide (the sidebar's 272 less its margins of 12) the box is 240 wide and the title gets
        // 196.
        const QRectF titleBox(box.left() + 36, box.top() + 7, box.width() - 44, 20);
        // Measured with the title's own font, after its weight is set: semi-bold text runs wider
        // than regular, so measuring with the option's font could let a selected title overrun its
        // box.
        const QString title = QFontMetrics(titleFont).elidedText(
            index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(titleBox.width()));
        painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
        QFont small = option.font;
        // Scaled from the view's font, so the time label follows a larger or smaller base size: 10
        // points give 8.5. The fractional setter keeps the half point.
        small.setPointSizeF(option.font.pointSizeF() * 0.85);
        painter->setFont(small);
        painter->setPen(ui::theme::color(ui::theme::assistant::kCaption));
        painter->drawText(QRectF(box.left() + 36, box.top() + 28, box.width() - 44, 18),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(AiConversationListModel::TimeRole).toString());
        painter->restore();
    }
};

}  // namespace

// The agent panel is part of the layout where the page is wide enough for it; it is made the
// first time it is.
void AiWorkspacePage::fitAgentPanel(int width)
{
    // The parts below are made as children of the main view and added to its body row, so a width
    // that arrives before the main view exists is ignored. The panel then has to be fitted again
    // once the view is made.
    if (!m_mainView)
        return;
    const bool wide = width >= kAgentPanelFromWidth;
    // Runs once: buildAgentPanel sets m_agentPanel, so later widths just switch visibility. The
    // divider is added first, which puts it between the chat and the panel.
    if (wide && !m_agentPanel) {
        m_divider = divider(m_mainView, Qt::Vertical);
        m_body->addWidget(m_divider);
        m_body->addWidget(buildAgentPanel(m_mainView));
        // The panel is built with empty labels and no cards or tools; it is filled here, before it
        // is shown below, so it does not appear blank.
        updateAgentPanel();
    }
    // Once made, the panel is hidden rather than deleted when the page narrows, so its cards and
    // the tools check box are still there when it widens. The divider goes with it, or a stray
    // line would remain at the chat's right edge.
    if (m_agentPanel) {
        m_agentPanel->setVisible(wide);
        m_divider->setVisible(wide);
    }
}

// Stacks the header over a row of sidebar and chat. m_model has to be made before this runs, as
// buildSidebar hands it to the list. The two layouts are kept in fields because the banner and the
// agent panel join them later.
void AiWorkspacePage::buildMainView(QWidget* main)
{
    auto* layout = new QVBoxLayout(main);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader(main));
    // The error banner goes here, made when there is a first error to show (showBanner).
    m_mainLayout = layout;

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildSidebar(main));
    body->addWidget(divider(main, Qt::Vertical));
    // The chat alone has a stretch factor: the sidebar's width is fixed, so widening the page
    // widens the chat.
    body->addWidget(buildChat(main), 1);
    // The agent panel and its divider follow, made when the page is first wide enough for them.
    m_body = body;
    layout->addLayout(body, 1);
}

// The logo and titles stay at the left; the stretch after them pushes the controls to the right
// edge. The selector's box, its label and the header itself are kept in fields because fitHeader
// measures and rearranges them.
QWidget* AiWorkspacePage::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    m_header = header;
    header->setObjectName(QStringLiteral("ai-header"));
    // Lets this plain widget paint the background that a style sheet gives it.
    header->setAttribute(Qt::WA_StyledBackground);
    header->setFixedHeight(kHeaderHeight);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(kHeaderSpacing);
    auto* logo = new QLabel(header);
    logo->setFixedSize(38, 38);
    logo->setAlignment(Qt::AlignCenter);
    logo->setObjectName(QStringLiteral("ai-logo"));
    logo->setPixmap(ui::glyphIcon(ui::Glyph::sparkle, Qt::white).pixmap(22, 22));
    ui::markDecorative(logo);
    layout->addWidget(logo);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    auto* title = ui::plainLabel(QStringLiteral("NuviAI"), header);
    title->setObjectName(QStringLiteral("ai-title"));
    auto* subtitle = ui::plainLabel(QStringLiteral("桌面智能工作台"), header);
    subtitle->setObjectName(QStringLiteral("ai-subtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    layout->addLayout(titles);
    layout->addStretch();

    m_managementButton = new QPushButton(QStringLiteral("AI管理"), header);
    m_managementButton->setObjectName(QStringLiteral("ai-management-button"));
    ui::setButtonKind(m_managementButton, ui::ButtonKind::outlined);
    m_managementButton->setIcon(
        ui::glyphIcon(ui::Glyph::admin, ui::theme::color(ui::theme::assistant::kBrand)));
    // The service and the document are looked up at the click, not when the button is made, so the
    // dialog gets those of the latest feed. Without a service it is opened with a null management
    // pointer.
    connect(m_managementButton, &QPushButton::clicked, this, [this] {
        const std::shared_ptr<AiService>& service = m_controller->service();
        openManagementDialog(this, service ? service->management() : nullptr, m_document);
    });
    layout->addWidget(m_managementButton);

    // The drop-down's label sits beside it, or above it where the header is short of room.
    auto* agentLabel = ui::plainLabel(QStringLiteral("智能体"), header);
    agentLabel->setObjectName(QStringLiteral("ai-selector-label"));
    m_selectorLabel = agentLabel;
    // A QBoxLayout rather than a QHBoxLayout, because fitHeader turns its direction at run time.
    // It starts side by side, with the same spacing as the header's row; fitHeader's sums rely on
    // that.
    m_selectorBox = new QBoxLayout(QBoxLayout::LeftToRight);
    m_selectorBox->setSpacing(kHeaderSpacing);
    m_selectorBox->addWidget(agentLabel);
    m_agentSelector = new QComboBox(header);
    m_agentSelector->setObjectName(QStringLiteral("ai-agent-selector"));
    m_agentSelector->setFixedWidth(210);
    ui::labelField(agentLabel, m_agentSelector);
    // The activated signal comes from the user's choice and not from code that fills the box or
    // sets its index, so refreshing the entries does not choose an agent. The entry's data goes to
    // the controller, not its visible text. The panel is updated afterwards, to show the new
    // choice.
    connect(m_agentSelector, &QComboBox::activated, this, [this](int index) {
        m_controller->chooseAgent(m_agentSelector->itemData(index).toString());
        updateAgentPanel();
    });
    m_selectorBox->addWidget(m_agentSelector);
    layout->addLayout(m_selectorBox);
    // Keeps the box at its own height in the middle of the header. When stacked, label and
    // drop-down stay together instead of being spread over the full height.
    layout->setAlignment(m_selectorBox, Qt::AlignVCenter);

    // A long model name is cut with an ellipsis (whole in its tooltip) rather than pushing the
    // header past the page.
    m_routeChip = new ui::ElidedLabel(QStringLiteral("⇢ 模型自动选择"), header);
    m_routeChip->setObjectName(QStringLiteral("ai-auto-model"));
    m_routeChip->setProperty("chip", true);
    m_routeChip->setMinimumWidth(kRouteChipLeast);
    // The chip's padding is its only inset: the text is measured and cut to the room inside it.
    m_routeChip->setIndent(0);
    layout->addWidget(m_routeChip, 0, Qt::AlignVCenter);
    m_creditsChip = ui::plainLabel(QStringLiteral("⚡ 0"), header);
    m_creditsChip->setObjectName(QStringLiteral("ai-credits"));
    m_creditsChip->setProperty("chip", true);
    m_creditsChip->setToolTip(QStringLiteral("企业剩余AI算力"));
    m_creditsChip->setAccessibleDescription(QStringLiteral("企业剩余AI算力"));
    layout->addWidget(m_creditsChip, 0, Qt::AlignVCenter);
    return header;
}

// The sidebar keeps no conversation state of its own: its controls pass each action to the
// controller, and the rows come from m_model. The list and the empty label share the space below
// the heading.
QWidget* AiWorkspacePage::buildSidebar(QWidget* parent)
{
    auto* sidebar = new QWidget(parent);
    sidebar->setObjectName(QStringLiteral("ai-sidebar"));
    sidebar->setAttribute(Qt::WA_StyledBackground);
    sidebar->setFixedWidth(kSidebarWidth);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(12, 14, 12, 12);
    layout->setSpacing(10);
    m_newButton = new QPushButton(QStringLiteral("＋ 新建会话"), sidebar);
    m_newButton->setObjectName(QStringLiteral("ai-new-conversation"));
    ui::setButtonKind(m_newButton, ui::ButtonKind::filled);
    connect(m_newButton, &QPushButton::clicked, this, [this] { m_controller->newConversation(); });
    layout->addWidget(m_newButton);
    m_search = new QLineEdit(sidebar);
    m_search->setObjectName(QStringLiteral("ai-conversation-search"));
    m_search->setPlaceholderText(QStringLiteral("搜索会话"));
    m_search->setAccessibleName(QStringLiteral("搜索会话"));
    // textChanged fires for text set by code as well as for typing, so the guard lets the field
    // change while there is no controller. Each change is passed on at once, without waiting for
    // Enter.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_controller)
            m_controller->setSearchText(text);
    });
    m_search->setMinimumHeight(34);
    layout->addWidget(m_search);
    auto* row = new QHBoxLayout();
    m_listHeading = ui::plainLabel(QStringLiteral("最近会话"), sidebar);
    m_listHeading->setObjectName(QStringLiteral("ai-list-heading"));
    row->addWidget(m_listHeading, 1);
    m_archiveViewButton = iconButton(sidebar, QStringLiteral("ai-show-archived"), QString(),
                                     QStringLiteral("查看归档"));
    m_archiveViewButton->setIcon(
        ui::glyphIcon(ui::Glyph::archive, ui::theme::color(ui::theme::assistant::kIcon)));
    // Toggles first, then reads the state back, so the button describes what the next click will
    // do: in the archive it shows the chat glyph and the way back, otherwise the archive glyph.
    // The tooltip and the control's name change together with the icon.
    connect(m_archiveViewButton, &QToolButton::clicked, this, [this] {
        m_controller->toggleArchivedView();
        const bool archived = m_controller->showArchived();
        const QString tip = archived ? QStringLiteral("返回最近会话") : QStringLiteral("查看归档");
        m_archiveViewButton->setIcon(ui::glyphIcon(archived ? ui::Glyph::chat : ui::Glyph::archive,
                                                   ui::theme::color(ui::theme::assistant::kIcon)));
        m_archiveViewButton->setToolTip(tip);
        ui::nameIconControl(m_archiveViewButton, tip);
    });
    row->addWidget(m_archiveViewButton);
    layout->addLayout(row);

    m_list = new ui::RowListView(sidebar);
    m_list->setObjectName(QStringLiteral("ai-conversation-list"));
    m_list->setAccessibleName(QStringLiteral("会话"));
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate; making it a child of the list ties its
    // lifetime to the list's.
    m_list->setItemDelegate(new ConversationDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest, which keeps long lists quick
    // to lay out. It holds because ConversationDelegate gives the same size for each row.
    m_list->setUniformItemSizes(true);
    // Reports mouse moves with no button pressed, for the hover fill that the delegate draws.
    m_list->setMouseTracking(true);
    // The conversation is named by the id stored in the row, not by its position, which can shift
    // when the list is searched or reordered.
    connect(m_list, &ui::RowListView::rowOpened, this, [this](const QModelIndex& index) {
        m_controller->selectConversation(index.data(AiConversationListModel::IdRole).toString());
    });
    layout->addWidget(m_list, 1);
    m_emptyList = ui::plainLabel(QStringLiteral("暂无会话"), sidebar);
    m_emptyList->setAlignment(Qt::AlignCenter);
    m_emptyList->setObjectName(QStringLiteral("ai-empty-list"));
    // Has the same stretch as the list, so whichever of the two is visible fills the rest of the
    // sidebar. It starts hidden; showing it without hiding the list would split the height between
    // them.
    layout->addWidget(m_emptyList, 1);
    m_emptyList->hide();
    return sidebar;
}

// Three bands from top to bottom: a title bar of fixed height, the message stack, which takes the
// spare height, and the composer. The text field is made before the final updateComposerHeight,
// which sizes it.
QWidget* AiWorkspacePage::buildChat(QWidget* parent)
{
    auto* chat = new QWidget(parent);
    chat->setObjectName(QStringLiteral("ai-chat-area"));
    chat->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(chat);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* topBar = new QWidget(chat);
    topBar->setFixedHeight(kTopBarHeight);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(20, 0, 14, 0);
    // A long title is cut with an ellipsis; the buttons beside it keep their place.
    m_chatTitle = new ui::ElidedLabel(QStringLiteral("新会话"), topBar);
    m_chatTitle->setObjectName(QStringLiteral("ai-chat-title"));
    top->addWidget(m_chatTitle, 1);
    m_pinButton
        = iconButton(topBar, QStringLiteral("ai-pin-button"), QString(), QStringLiteral("置顶"));
    m_pinButton->setIcon(
        ui::glyphIcon(ui::Glyph::pin, ui::theme::color(ui::theme::assistant::kIcon)));
    m_archiveButton = iconButton(topBar, QStringLiteral("ai-archive-button"), QString(),
                                 QStringLiteral("归档"));
    m_archiveButton->setIcon(
        ui::glyphIcon(ui::Glyph::archive, ui::theme::color(ui::theme::assistant::kIcon)));
    m_renameButton = iconButton(topBar, QStringLiteral("ai-rename-button"), QString(),
                                QStringLiteral("重命名"));
    m_renameButton->setIcon(
        ui::glyphIcon(ui::Glyph::edit, ui::theme::color(ui::theme::assistant::kIcon)));
    m_deleteButton
        = iconButton(topBar, QStringLiteral("ai-delete-button"), QString(), QStringLiteral("删除"));
    m_deleteButton->setIcon(
        ui::glyphIcon(ui::Glyph::trash, ui::theme::color(ui::theme::assistant::kIcon)));
    connect(m_pinButton, &QToolButton::clicked, this, [this] { m_controller->togglePin(); });
    connect(m_archiveButton, &QToolButton::clicked, this,
            [this] { m_controller->toggleArchive(); });
    connect(m_renameButton, &QToolButton::clicked, this,
            [this] { openRenameDialog(this, m_controller.get()); });
    // Renaming and deleting go through a dialog, which gets the controller to act on; pinning and
    // archiving call the controller directly.
    connect(m_deleteButton, &QToolButton::clicked, this,
            [this] { openDeleteDialog(this, m_controller.get()); });
    for (QToolButton* button : {m_pinButton, m_archiveButton, m_renameButton, m_deleteButton})
        top->addWidget(button);
    layout->addWidget(topBar);
    layout->addWidget(divider(chat, Qt::Horizontal));

    m_messageStack = new QStackedWidget(chat);
    // The prompt shown over a conversation without messages is made the first time it shows.
    m_messageList = new QScrollArea(m_messageStack);
    m_messageList->setObjectName(QStringLiteral("ai-message-list"));
    m_messageList->setAccessibleName(QStringLiteral("消息"));
    // The column follows the viewport's width, so messages wrap to it, and grows in height with
    // its content; without this it would stay at its own size hint.
    m_messageList->setWidgetResizable(true);
    m_messageList->setFrameShape(QFrame::NoFrame);
    // The scroll bar keeps its room, so the messages keep their width when a conversation grows
    // past one screen (or another is opened) and a long answer is laid out once; with nothing
    // to scroll it shows nothing.
    m_messageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar* messageBar = m_messageList->verticalScrollBar();
    // Set by hand because rangeChanged reports changes only: a bar that starts at 0 to 0 sends no
    // signal and would stay enabled. From then on the range decides: 0 to 400 enables it, back to
    // 0 to 0 disables it.
    messageBar->setEnabled(false);
    connect(messageBar, &QScrollBar::rangeChanged, messageBar,
            [messageBar](int minimum, int maximum) { messageBar->setEnabled(maximum > minimum); });
    auto* column = new QWidget(m_messageList->viewport());
    m_messageColumn = new QVBoxLayout(column);
    m_messageColumn->setContentsMargins(24, 18, 24, 18);
    m_messageColumn->setSpacing(14);
    // Takes the spare height when the messages are shorter than the viewport, so they keep their
    // own heights instead of being pulled apart.
    m_messageColumn->addStretch();
    // setWidget turns on the content's background fill, so the calls that turn it off have to come
    // after it.
    m_messageList->setWidget(column);
    // On the chat area's white (a scroll area fills its content with the window colour).
    column->setAutoFillBackground(false);
    m_messageList->viewport()->setAutoFillBackground(false);
    m_messageStack->addWidget(m_messageList);
    layout->addWidget(m_messageStack, 1);

    // Composer
    auto* composer = new QWidget(chat);
    auto* composerLayout = new QVBoxLayout(composer);
    composerLayout->setContentsMargins(20, 8, 20, 14);
    composerLayout->setSpacing(6);
    // The row of picked files goes first, made when files are first picked.
    m_composerLayout = composerLayout;
    // The picked files going up.
    m_uploadView = new ui::UploadProgressView(composer);
    m_uploadView->setObjectName(QStringLiteral("ai-upload-progress"));
    composerLayout->addWidget(m_uploadView);
    auto* inputRow = new QHBoxLayout();
    inputRow->setSpacing(8);
    m_attachButton = iconButton(composer, QStringLiteral("ai-attach-button"), QString(),
                                QStringLiteral("添加文件"));
    m_attachButton->setIcon(
        ui::glyphIcon(ui::Glyph::attach, ui::theme::color(ui::theme::assistant::kIcon)));
    connect(m_attachButton, &QToolButton::clicked, this, [this] { m_controller->pickFiles(); });
    // Bottom alignment, here and for the send and stop buttons, keeps them level with the last
    // line as the text field grows taller.
    inputRow->addWidget(m_attachButton, 0, Qt::AlignBottom);
    m_composer = new QPlainTextEdit(composer);
    m_composer->setObjectName(QStringLiteral("ai-composer"));
    m_composer->setPlaceholderText(QStringLiteral("输入消息，Enter 换行，点击发送开始"));
    m_composer->setAccessibleName(QStringLiteral("输入消息"));
    // A plain text field does not expose its placeholder: the hint is its description.
    m_composer->setAccessibleDescription(m_composer->placeholderText());
    // Tab leaves the field instead of typing a tab character, so the keyboard can reach the send
    // and stop buttons.
    m_composer->setTabChangesFocus(true);
    m_composer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The controller gets the text first, so whatever the two updates read from it is already
    // current. The updates run even without a controller, since the field's height has to follow
    // its text in any case.
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        if (m_controller)
            m_controller->setComposerText(m_composer->toPlainText());
        updateComposerHeight();
        updateControls();
    });
    inputRow->addWidget(m_composer, 1);
    m_sendButton = new QPushButton(QStringLiteral("↑ 发送"), composer);
    m_sendButton->setObjectName(QStringLiteral("ai-send-button"));
    ui::setButtonKind(m_sendButton, ui::ButtonKind::filled);
    // With nothing to send it looks disabled but stays a Tab stop (pressed, it sends nothing),
    // so the composer's next stop does not change as one types.
    m_sendButton->setProperty("ready", false);
    // Appended to the sheet the button already has, so this has to come after setButtonKind and
    // must not replace what is there. Style sheets evaluate a property selector when the style is
    // applied: after a later change of the ready property the button has to be polished again
    // before its look follows.
    m_sendButton->setStyleSheet(
        m_sendButton->styleSheet()
        + ui::theme::sheet(
            QStringLiteral("QPushButton[ready=\"false\"] { background:@outline; color:@mutedText; "
                           "border:1px solid @outline; }")));
    connect(m_sendButton, &QPushButton::clicked, this, [this] { m_controller->send(); });
    inputRow->addWidget(m_sendButton, 0, Qt::AlignBottom);
    m_stopButton = new QPushButton(QStringLiteral("■ 停止"), composer);
    m_stopButton->setObjectName(QStringLiteral("ai-stop-button"));
    // A click on 发送 or 停止 leaves the keyboard in the composer; Tab reaches both.
    for (QPushButton* button : {m_sendButton, m_stopButton})
        button->setFocusPolicy(Qt::TabFocus);
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_controller->stop(); });
    inputRow->addWidget(m_stopButton, 0, Qt::AlignBottom);
    // Matches m_showsSending, which starts false: nothing is being sent yet, so the send button is
    // the one to show.
    m_stopButton->hide();
    composerLayout->addLayout(inputRow);
    m_auditNotice = ui::plainLabel(QString(), composer);
    m_auditNotice->setWordWrap(true);
    m_auditNotice->setObjectName(QStringLiteral("ai-audit-notice"));
    // Hidden while it has no text, so the layout gives it neither a line nor the spacing above it.
    m_auditNotice->hide();
    composerLayout->addWidget(m_auditNotice);
    layout->addWidget(composer);
    // An untouched field sends no textChanged, so its starting height has to be set once here.
    updateComposerHeight();
    return chat;
}

// Builds the panel's frame with empty labels and two empty layouts, m_agentCards and m_toolList,
// which are filled later. It sets m_agentPanel itself, which is what fitAgentPanel tests to avoid
// making a second one.
QWidget* AiWorkspacePage::buildAgentPanel(QWidget* parent)
{
    m_agentPanel = new QScrollArea(parent);
    m_agentPanel->setObjectName(QStringLiteral("ai-agent-panel"));
    m_agentPanel->setFixedWidth(kAgentPanelWidth);
    m_agentPanel->setWidgetResizable(true);
    m_agentPanel->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(m_agentPanel->viewport());
    body->setObjectName(QStringLiteral("ai-agent-panel-body"));
    body->setAttribute(Qt::WA_StyledBackground);
    // Set while empty: the area measures its content when it is set, and the panel is measured
    // once, styled, when it first shows.
    m_agentPanel->setWidget(body);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto* heading = ui::plainLabel(QStringLiteral("智能体"), body);
    heading->setObjectName(QStringLiteral("ai-panel-heading"));
    layout->addWidget(heading);
    m_agentCards = new QVBoxLayout();
    m_agentCards->setSpacing(8);
    layout->addLayout(m_agentCards);
    m_chosenAgent = ui::plainLabel(QString(), body);
    m_chosenAgent->setObjectName(QStringLiteral("ai-chosen-agent"));
    layout->addWidget(m_chosenAgent);
    m_capabilities = ui::plainLabel(QString(), body);
    m_capabilities->setWordWrap(true);
    m_capabilities->setObjectName(QStringLiteral("ai-capabilities"));
    layout->addWidget(m_capabilities);
    layout->addWidget(divider(body, Qt::Horizontal));
    auto* tools = ui::plainLabel(QStringLiteral("可用工具"), body);
    tools->setObjectName(QStringLiteral("ai-tools-heading"));
    layout->addWidget(tools);
    m_toolsToggle = new QCheckBox(QStringLiteral("允许工具调用"), body);
    m_toolsToggle->setObjectName(QStringLiteral("ai-tools-toggle"));
    // The toggled signal also fires when code changes the box, not just on a click, so showing a
    // different stored setting calls setToolsEnabled with that same value. Setting the state it
    // already has sends nothing.
    connect(m_toolsToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_controller)
            m_controller->setToolsEnabled(on);
    });
    layout->addWidget(m_toolsToggle);
    auto* grant = ui::plainLabel(QStringLiteral("仅使用企业和本人获授的工具"), body);
    grant->setObjectName(QStringLiteral("ai-tools-grant"));
    layout->addWidget(grant);
    m_routeReason = ui::plainLabel(QString(), body);
    m_routeReason->setWordWrap(true);
    m_routeReason->setObjectName(QStringLiteral("ai-route-reason"));
    layout->addWidget(m_routeReason);
    m_toolList = new QVBoxLayout();
    m_toolList->setSpacing(4);
    layout->addLayout(m_toolList);
    layout->addStretch();
    // Stays hidden until fitAgentPanel has added and filled it; that method decides the visibility
    // from then on.
    m_agentPanel->hide();
    return m_agentPanel;
}

// Made on the first call and returned as it is afterwards. The message label starts empty, so the
// caller has to set its text. Adding the view to a stack that already has a page does not bring it
// to the front; that is a separate step.
QWidget* AiWorkspacePage::connectionView()
{
    if (m_connectionView)
        return m_connectionView;
    auto* failed = new QWidget(m_stack);
    auto* failedLayout = new QVBoxLayout(failed);
    auto* card = new QFrame(failed);
    card->setObjectName(QStringLiteral("ai-connection-card"));
    // A limit, not a fixed width: the card can shrink on a narrow page. At its widest, the side
    // margins of 32 leave 396 pixels for the message, which wraps.
    card->setMaximumWidth(460);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(32, 28, 32, 28);
    cardLayout->setSpacing(12);
    cardLayout->addWidget(sparkleMark(card, 40), 0, Qt::AlignCenter);
    auto* heading = ui::plainLabel(QStringLiteral("NuviAI暂未连接"), card);
    heading->setObjectName(QStringLiteral("ai-connection-heading"));
    cardLayout->addWidget(heading, 0, Qt::AlignCenter);
    m_connectionMessage = ui::plainLabel(QString(), card);
    m_connectionMessage->setWordWrap(true);
    m_connectionMessage->setAlignment(Qt::AlignCenter);
    m_connectionMessage->setObjectName(QStringLiteral("ai-connection-message"));
    cardLayout->addWidget(m_connectionMessage);
    auto* reconnect = new QPushButton(ui::glyphIcon(ui::Glyph::sync, Qt::white),
                                      QStringLiteral("重新连接"), card);
    reconnect->setObjectName(QStringLiteral("ai-connect-retry"));
    ui::setButtonKind(reconnect, ui::ButtonKind::filled);
    connect(reconnect, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->connectService();
    });
    cardLayout->addWidget(reconnect, 0, Qt::AlignCenter);
    // Equal stretches above and below the card keep it in the middle of the page's height.
    failedLayout->addStretch();
    failedLayout->addWidget(card, 0, Qt::AlignCenter);
    failedLayout->addStretch();
    m_stack->addWidget(failed);
    m_connectionView = failed;
    return m_connectionView;
}

// Where the header's row, its texts whole, is wider than the page, the drop-down's label goes
// above the drop-down; what is still short of room is taken from the routing chip's text.
void AiWorkspacePage::fitHeader()
{
    // Measured as shown, styled: a hidden header is fitted when the page shows it.
    if (!m_header || !m_header->isVisible())
        return;
    // The box's direction is the only record of the current arrangement, so there is no separate
    // flag to keep in step with it.
    const bool stacked = m_selectorBox->direction() == QBoxLayout::TopToBottom;
    const int labelShare = m_selectorLabel->sizeHint().width() + kHeaderSpacing;
    // The width the row would need side by side, whichever way it stands now. Stacked, the
    // narrower label adds nothing to the row, so its share is added back. With a label of 42 the
    // share is 54: a row of 900 measures 846 once stacked, and 846 + 54 is 900 again. Without
    // this, a page 880 wide would stack, find that 846 fits, unstack, and go on switching.
    const int sideBySide = m_header->sizeHint().width() + (stacked ? labelShare : 0);
    // Strictly less: a page exactly as wide as the row keeps the label beside the drop-down.
    const bool stack = width() < sideBySide;
    // Leaves the layout alone when nothing changes, so repeated calls during a resize do not cause
    // new layout passes.
    if (stack == stacked)
        return;
    m_selectorBox->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Stacked, the spacing runs vertically, where the fixed header height has none to spare; side
    // by side it returns to the value that labelShare counts on.
    m_selectorBox->setSpacing(stack ? 0 : kHeaderSpacing);
    // Above the drop-down the label lines up with its left edge. The empty alignment clears that
    // again when the two stand side by side.
    m_selectorBox->setAlignment(m_selectorLabel, stack ? Qt::AlignLeft : Qt::Alignment());
}

// Made on the first call and reused afterwards. It needs m_messageStack, so buildChat has to have
// run. It returns the page without making it the current one.
QWidget* AiWorkspacePage::emptyPrompt()
{
    if (m_emptyPrompt)
        return m_emptyPrompt;
    auto* empty = new QWidget(m_messageStack);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto* block = new QWidget(empty);
    block->setMaximumWidth(520);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setSpacing(10);
    blockLayout->addWidget(sparkleMark(block, 56), 0, Qt::AlignCenter);
    auto* prompt = ui::plainLabel(QStringLiteral("今天想一起完成什么？"), block);
    prompt->setObjectName(QStringLiteral("ai-empty-prompt"));
    blockLayout->addWidget(prompt, 0, Qt::AlignCenter);
    auto* line = ui::plainLabel(
        QStringLiteral("可以处理文档、调用企业智能体，也可以执行获准的电脑任务。"), block);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setObjectName(QStringLiteral("ai-empty-line"));
    blockLayout->addWidget(line);
    emptyLayout->addWidget(block, 0, Qt::AlignCenter);
    emptyLayout->addStretch();
    // Goes in front of the message list, whose index moves from 0 to 1. The stack keeps showing
    // the same page through the insertion, but code that switches pages should name the widget,
    // not an index.
    m_messageStack->insertWidget(0, empty);
    m_emptyPrompt = empty;
    return m_emptyPrompt;
}

}  // namespace taliro::ai
