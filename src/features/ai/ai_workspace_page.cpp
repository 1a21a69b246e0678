#include "features/ai/ai_workspace_page.h"

#include "core/ai/ai_management_service.h"
#include "core/attachments/file_types.h"
#include "features/ai/ai_conversation_list_model.h"
#include "features/ai/ai_management_panel.h"
#include "features/ai/ai_message_bubble.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/dialog_dismissal.h"
#include "ui/elided_label.h"
#include "ui/focus_rules.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/layout/clear_layout.h"
#include "ui/list_row_size.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include "ui/upload_progress_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace taliro::ai {

namespace {

constexpr int kHeaderHeight = 68;
constexpr int kHeaderSpacing = 12;
constexpr int kRouteChipLeast = 96;  // the route symbol and the start of the model's name
constexpr int kSidebarWidth = 272;
constexpr int kAgentPanelWidth = 286;
constexpr int kAgentPanelFromWidth = 1180;
constexpr int kTopBarHeight = 54;
constexpr int kShownTools = 12;
constexpr QSize kManagementBox{1080, 720};  // the AI management dialog's box, where it fits
constexpr int kManagementInset = 32;

const QStringList& managementScopes()
{
    static const QStringList scopes{
        QStringLiteral("ai_usage_view"), QStringLiteral("ai_agent_manage"),
        QStringLiteral("ai_credit_manage"), QStringLiteral("ai_conversation_audit")};
    return scopes;
}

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

// A style sheet rule on a property follows the property once the widget is polished again.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// A widget made in a parent that is already shown comes into view with the parent's next paint,
// laid out with it (a layout would show it only after that paint, and the parent would be laid
// out and painted once more). In a hidden parent it waits to be shown with the parent, laid out
// then at the size it gets.
void showInShownParent(QWidget* widget)
{
    if (widget->parentWidget()->isVisible())
        widget->show();
}

QProgressBar* spinner(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 6);
    bar->setAccessibleName(QStringLiteral("加载中"));
    return bar;
}

// Sidebar rows: glyph, title on one line, time label under it; the selected row in light blue.
class ConversationDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return ui::listRowSize(58);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(4, 3, -4, -3);
        const bool selected = index.data(AiConversationListModel::SelectedRole).toBool();
        if (selected || (option.state & QStyle::State_MouseOver)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(selected ? ui::theme::color(ui::theme::assistant::kSelected)
                                       : ui::theme::color(ui::theme::assistant::kIdleFill));
            painter->drawRoundedRect(box, 8, 8);
        }
        if (option.state & QStyle::State_HasFocus)
            ui::paintFocusOutline(*painter, box, 8);
        const bool pinned = index.data(AiConversationListModel::PinnedRole).toBool();
        const QColor ink = selected ? ui::theme::color(ui::theme::assistant::kSelectedInk)
                                    : ui::theme::color(ui::theme::assistant::kIcon);
        ui::paintGlyph(*painter, QRectF(box.left() + 10, box.top() + 11, 16, 16),
                       pinned ? ui::Glyph::pin : ui::Glyph::chat, ink);
        QFont titleFont = option.font;
        titleFont.setWeight(selected ? ui::theme::type::kSemiBold : ui::theme::type::kRegular);
        painter->setFont(titleFont);
        painter->setPen(ui::theme::color(ui::theme::assistant::kInk));
        const QRectF titleBox(box.left() + 36, box.top() + 7, box.width() - 44, 20);
        const QString title = QFontMetrics(titleFont).elidedText(
            index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(titleBox.width()));
        painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
        QFont small = option.font;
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

QString relativeTime(const QDateTime& time, const QDateTime& now)
{
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" 分钟前");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral(" 小时前");
    const QDate date = time.date();
    return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
}

AiWorkspacePage::AiWorkspacePage(ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast)
{
    setObjectName(QStringLiteral("ai-workspace-page"));
    setStyleSheet(ui::theme::sheet(QStringLiteral(
        "#ai-workspace-page { background:@assistant.page; }"
        "#ai-header, #ai-sidebar, #ai-chat-area, #ai-agent-panel-body { background:@card; }"
        "#ai-banner { background:@assistant.bannerFill; border:1px solid @assistant.bannerOutline; "
        "border-radius:8px; }"
        "#ai-composer { border:1px solid @assistant.composerOutline; border-radius:10px; "
        "padding:6px; background:@card; }"
        "#ai-composer[readOnly=\"true\"] { background:@assistant.page; "
        "color:@assistant.mutedText; }"
        "QLabel[chip=\"true\"] { background:@assistant.chip; border-radius:12px; padding:4px 10px; "
        "color:@assistant.bodyText; }"
        "#ai-stop-button { background:@assistant.ink; color:@card; border-radius:8px; padding:6px "
        "14px; }"
        "#ai-message-list QScrollBar::handle:vertical:disabled { background:transparent; }"
        "QPushButton[agentCard=\"true\"] { text-align:left; border:1px solid @assistant.outline; "
        "border-radius:10px;"
        " padding:10px; background:@card; }"
        "QPushButton[agentCard=\"true\"]:checked { background:@assistant.selected; "
        "border-color:@assistant.selectedOutline; }"
        // The page's texts are styled here, once, rather than each with a sheet of its own.
        "#ai-divider { color:@assistant.outline; }"
        "#ai-connection-card { background:@card; border:1px solid @assistant.outline; "
        "border-radius:14px; }"
        "#ai-connection-heading { font-size:@size.sectionTitle; font-weight:@weight.semiBold; }"
        "#ai-connection-message { color:@assistant.mutedText; }"
        "#ai-banner-text { color:@assistant.bannerText; }"
        "#ai-logo { background:@assistant.ink; border-radius:10px; }"
        "#ai-title { font-size:@size.cardTitle; font-weight:@weight.bold; color:@assistant.ink; }"
        "#ai-subtitle { color:@assistant.caption; font-size:@size.caption; }"
        "#ai-selector-label { color:@assistant.icon; }"
        "#ai-list-heading { color:@assistant.icon; font-weight:@weight.semiBold; }"
        "#ai-empty-list { color:@assistant.placeholder; }"
        "#ai-chat-title { font-size:@size.subtitle; font-weight:@weight.semiBold; "
        "color:@assistant.ink; }"
        "#ai-empty-prompt { font-size:@size.headline; font-weight:@weight.semiBold; "
        "color:@assistant.ink; }"
        "#ai-empty-line { color:@assistant.mutedText; }"
        "#ai-audit-notice { color:@assistant.caption; font-size:@size.micro; }"
        "#ai-panel-heading, #ai-tools-heading { font-weight:@weight.bold; color:@assistant.ink; }"
        "#ai-chosen-agent { font-weight:@weight.bold; }"
        "#ai-capabilities { color:@assistant.bodyText; }"
        "#ai-tools-grant, #ai-route-reason { color:@assistant.caption; font-size:@size.caption; }"
        "#ai-tool { color:@assistant.success; }"
        "#ai-card-name { font-weight:@weight.semiBold; background:transparent; }"
        "#ai-card-description { color:@assistant.mutedText; font-size:@size.caption; "
        "background:transparent; }"
        "#bubble[user=\"true\"] { background:@assistant.userBubble; border:1px solid "
        "@assistant.userBubbleOutline; border-radius:12px; }"
        "#bubble[user=\"false\"] { background:@assistant.page; border:1px solid "
        "@assistant.bubbleOutline; border-radius:12px; }"
        "#ai-bubble-author { color:@assistant.icon; font-size:@size.caption; "
        "font-weight:@weight.semiBold; }"
        "#ai-bubble-attachment { background:@card; border:1px solid @assistant.attachmentOutline; "
        "border-radius:8px; padding:3px 8px; }"
        "#ai-bubble-tool-state { color:@assistant.mutedText; font-size:@size.caption; }")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The shell decides the window's width (its narrow layout included); a narrow page clips.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(1, 1);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // Every widget is made in the one it is shown in: the page's style sheet then styles it
    // once, where a part made on its own would be styled again with each part it joins.
    // 0: loading
    auto* loading = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner(loading), 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    m_stack->addWidget(loading);
    m_loadingView = loading;
    loading->installEventFilter(this);

    // The page below the header is made after the first frame or when the connection is made,
    // whichever comes first (mainView), the connection card the first time a connection fails:
    // the page's first frame is the spinner alone.
    m_stack->setCurrentWidget(m_loadingView);
    m_model = new AiConversationListModel(this);

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(220);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                m_messageList->verticalScrollBar()->setValue(value.toInt());
            });
}

AiWorkspacePage::~AiWorkspacePage() = default;

void AiWorkspacePage::setInputs(const AiWorkspaceInputs& inputs)
{
    if (!inputs.aiService)
        return;
    m_document = inputs.document;
    static const SectionedDocument kEmpty;
    const SectionedDocument& document = m_document ? *m_document : kEmpty;
    if (m_controller && m_serviceSections.matches(document))
        return;  // the same settings: the service in use stays
    m_serviceSections.stamp(document);
    // Made of its settings only: it keeps nothing else of the document alive.
    std::shared_ptr<AiService> service = inputs.aiService(
        std::make_shared<const SectionedDocument>(document.only(aiIntegrationSections())));
    if (m_controller) {
        m_controller->setService(std::move(service));
        return;
    }
    m_controller = std::make_unique<AiAssistantController>(std::move(service), inputs.picker);
    AiAssistantController* c = m_controller.get();
    m_model->setController(c);
    // The view is brought up to date before it is shown: the main view, shown when the
    // connection is made, is then laid out once, with what it shows.
    connect(c, &AiAssistantController::stateChanged, this, [this] {
        updateHeader();
        updateControls();
        updateAgentPanel();
        showPageState();
    });
    connect(c, &AiAssistantController::errorChanged, this, [this] {
        showPageState();
        showBanner();
    });
    connect(c, &AiAssistantController::conversationsChanged, this, [this] {
        m_model->refilter();
        updateListHeading();
    });
    connect(c, &AiAssistantController::conversationChanged, m_model,
            &AiConversationListModel::conversationChanged);
    connect(c, &AiAssistantController::selectionChanged, this, [this] {
        m_model->selectionChanged();
        syncMessages();
        updateControls();
    });
    connect(c, &AiAssistantController::messageAppended, this,
            [this](const QString& id, const QString& text) {
                const auto it = m_bubbles.find(id);
                if (it != m_bubbles.end())
                    it->second->appendText(text);
            });
    connect(c, &AiAssistantController::messageChanged, this, [this](const QString& id) {
        const auto it = m_bubbles.find(id);
        if (it == m_bubbles.end() || !m_controller->selected())
            return;
        for (const AiMessage& message : m_controller->selected()->messages) {
            if (message.id == id)
                it->second->setToolStates(message.toolStates);
        }
    });
    connect(c, &AiAssistantController::pendingAttachmentsChanged, this,
            &AiWorkspacePage::updatePendingAttachments);
    connect(c, &AiAssistantController::composerCleared, this, [this] {
        if (m_composer)
            m_composer->clear();
    });
    connect(c, &AiAssistantController::scrollToBottomRequested, this,
            &AiWorkspacePage::scrollToBottomSoon);
    showAssistant();
    showPageState();
    c->connectService();
}

bool AiWorkspacePage::agentPanelShown() const
{
    return m_agentPanel && !m_agentPanel->isHidden();
}

void AiWorkspacePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeader();
    fitAgentPanel(event->size().width());
}

// The agent panel is part of the layout where the page is wide enough for it; it is made the
// first time it is.
void AiWorkspacePage::fitAgentPanel(int width)
{
    if (!m_mainView)
        return;
    const bool wide = width >= kAgentPanelFromWidth;
    if (wide && !m_agentPanel) {
        m_divider = divider(m_mainView, Qt::Vertical);
        m_body->addWidget(m_divider);
        m_body->addWidget(buildAgentPanel(m_mainView));
        updateAgentPanel();
    }
    if (m_agentPanel) {
        m_agentPanel->setVisible(wide);
        m_divider->setVisible(wide);
    }
}

// ---- building ---------------------------------------------------------------------------------

QWidget* AiWorkspacePage::mainView()
{
    if (m_mainView)
        return m_mainView;
    m_mainView = new QWidget(m_stack);
    buildMainView(m_mainView);
    m_stack->addWidget(m_mainView);
    fitAgentPanel(width());
    showAssistant();
    return m_mainView;
}

// What the page below the header shows, from the assistant as it is now.
void AiWorkspacePage::showAssistant()
{
    if (!m_mainView || !m_controller)
        return;
    m_uploadView->setProgress(m_controller->uploadProgress());
    updateListHeading();
    updateHeader();
    updateControls();
    updateAgentPanel();
    syncMessages();
    updatePendingAttachments();
}

bool AiWorkspacePage::eventFilter(QObject* watched, QEvent* event)
{
    // The page below the header is made once the first frame (the spinner) is painted, while
    // the connection is made, if the connection has not needed it before.
    if (watched == m_loadingView && event->type() == QEvent::Paint) {
        m_loadingView->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { mainView(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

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
    body->addWidget(buildChat(main), 1);
    // The agent panel and its divider follow, made when the page is first wide enough for them.
    m_body = body;
    layout->addLayout(body, 1);
}

QWidget* AiWorkspacePage::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    m_header = header;
    header->setObjectName(QStringLiteral("ai-header"));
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
    connect(m_managementButton, &QPushButton::clicked, this,
            &AiWorkspacePage::openManagementDialog);
    layout->addWidget(m_managementButton);

    // The drop-down's label sits beside it, or above it where the header is short of room.
    auto* agentLabel = ui::plainLabel(QStringLiteral("智能体"), header);
    agentLabel->setObjectName(QStringLiteral("ai-selector-label"));
    m_selectorLabel = agentLabel;
    m_selectorBox = new QBoxLayout(QBoxLayout::LeftToRight);
    m_selectorBox->setSpacing(kHeaderSpacing);
    m_selectorBox->addWidget(agentLabel);
    m_agentSelector = new QComboBox(header);
    m_agentSelector->setObjectName(QStringLiteral("ai-agent-selector"));
    m_agentSelector->setFixedWidth(210);
    ui::labelField(agentLabel, m_agentSelector);
    connect(m_agentSelector, &QComboBox::activated, this, [this](int index) {
        m_controller->chooseAgent(m_agentSelector->itemData(index).toString());
        updateAgentPanel();
    });
    m_selectorBox->addWidget(m_agentSelector);
    layout->addLayout(m_selectorBox);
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
    m_list->setItemDelegate(new ConversationDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    connect(m_list, &ui::RowListView::rowOpened, this, [this](const QModelIndex& index) {
        m_controller->selectConversation(index.data(AiConversationListModel::IdRole).toString());
    });
    layout->addWidget(m_list, 1);
    m_emptyList = ui::plainLabel(QStringLiteral("暂无会话"), sidebar);
    m_emptyList->setAlignment(Qt::AlignCenter);
    m_emptyList->setObjectName(QStringLiteral("ai-empty-list"));
    layout->addWidget(m_emptyList, 1);
    m_emptyList->hide();
    return sidebar;
}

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
    connect(m_renameButton, &QToolButton::clicked, this, &AiWorkspacePage::openRenameDialog);
    connect(m_deleteButton, &QToolButton::clicked, this, &AiWorkspacePage::openDeleteDialog);
    for (QToolButton* button : {m_pinButton, m_archiveButton, m_renameButton, m_deleteButton})
        top->addWidget(button);
    layout->addWidget(topBar);
    layout->addWidget(divider(chat, Qt::Horizontal));

    m_messageStack = new QStackedWidget(chat);
    // The prompt shown over a conversation without messages is made the first time it shows.
    m_messageList = new QScrollArea(m_messageStack);
    m_messageList->setObjectName(QStringLiteral("ai-message-list"));
    m_messageList->setAccessibleName(QStringLiteral("消息"));
    m_messageList->setWidgetResizable(true);
    m_messageList->setFrameShape(QFrame::NoFrame);
    // The scroll bar keeps its room, so the messages keep their width when a conversation grows
    // past one screen (or another is opened) and a long answer is laid out once; with nothing
    // to scroll it shows nothing.
    m_messageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar* messageBar = m_messageList->verticalScrollBar();
    messageBar->setEnabled(false);
    connect(messageBar, &QScrollBar::rangeChanged, messageBar,
            [messageBar](int minimum, int maximum) { messageBar->setEnabled(maximum > minimum); });
    auto* column = new QWidget(m_messageList->viewport());
    m_messageColumn = new QVBoxLayout(column);
    m_messageColumn->setContentsMargins(24, 18, 24, 18);
    m_messageColumn->setSpacing(14);
    m_messageColumn->addStretch();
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
    inputRow->addWidget(m_attachButton, 0, Qt::AlignBottom);
    m_composer = new QPlainTextEdit(composer);
    m_composer->setObjectName(QStringLiteral("ai-composer"));
    m_composer->setPlaceholderText(QStringLiteral("输入消息，Enter 换行，点击发送开始"));
    m_composer->setAccessibleName(QStringLiteral("输入消息"));
    // A plain text field does not expose its placeholder: the hint is its description.
    m_composer->setAccessibleDescription(m_composer->placeholderText());
    m_composer->setTabChangesFocus(true);
    m_composer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    m_sendButton->setStyleSheet(
        m_sendButton->styleSheet()
        + ui::theme::sheet(QStringLiteral(
            "QPushButton[ready=\"false\"] { background:@outline; color:@mutedText; "
            "border:1px solid @outline; }"
            "QPushButton[ready=\"false\"]:focus { border:2px solid @accentStrong; }")));
    connect(m_sendButton, &QPushButton::clicked, this, [this] { m_controller->send(); });
    inputRow->addWidget(m_sendButton, 0, Qt::AlignBottom);
    m_stopButton = new QPushButton(QStringLiteral("■ 停止"), composer);
    m_stopButton->setObjectName(QStringLiteral("ai-stop-button"));
    // A click on 发送 or 停止 leaves the keyboard in the composer; Tab reaches both.
    for (QPushButton* button : {m_sendButton, m_stopButton})
        button->setFocusPolicy(Qt::TabFocus);
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_controller->stop(); });
    inputRow->addWidget(m_stopButton, 0, Qt::AlignBottom);
    m_stopButton->hide();
    composerLayout->addLayout(inputRow);
    m_auditNotice = ui::plainLabel(QString(), composer);
    m_auditNotice->setWordWrap(true);
    m_auditNotice->setObjectName(QStringLiteral("ai-audit-notice"));
    m_auditNotice->hide();
    composerLayout->addWidget(m_auditNotice);
    layout->addWidget(composer);
    updateComposerHeight();
    return chat;
}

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
    m_agentPanel->hide();
    return m_agentPanel;
}

QWidget* AiWorkspacePage::connectionView()
{
    if (m_connectionView)
        return m_connectionView;
    auto* failed = new QWidget(m_stack);
    auto* failedLayout = new QVBoxLayout(failed);
    auto* card = new QFrame(failed);
    card->setObjectName(QStringLiteral("ai-connection-card"));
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
    failedLayout->addStretch();
    failedLayout->addWidget(card, 0, Qt::AlignCenter);
    failedLayout->addStretch();
    m_stack->addWidget(failed);
    m_connectionView = failed;
    return m_connectionView;
}

// ---- updating ---------------------------------------------------------------------------------

// The sidebar's heading of the view shown, and its list or "暂无会话".
void AiWorkspacePage::updateListHeading()
{
    if (!m_mainView)
        return;
    m_emptyList->setVisible(m_model->rowCount() == 0);
    m_list->setVisible(m_model->rowCount() != 0);
    m_listHeading->setText(m_controller->showArchived() ? QStringLiteral("已归档会话")
                                                        : QStringLiteral("最近会话"));
}

void AiWorkspacePage::showPageState()
{
    if (!m_controller || m_controller->loading()) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (!m_controller->error().isEmpty() && m_controller->agents().empty()
        && m_controller->models().empty()) {
        QWidget* card = connectionView();
        m_connectionMessage->setText(m_controller->error());
        m_stack->setCurrentWidget(card);
        return;
    }
    QWidget* main = mainView();
    showMessagesOrPrompt();
    m_stack->setCurrentWidget(main);
    fitHeader();
    showBanner();
}

// The banner under the header with the error text, made the first time there is one.
void AiWorkspacePage::showBanner()
{
    const QString& error = m_controller->error();
    if (!m_mainView || (!m_banner && error.isEmpty()))
        return;
    if (!m_banner) {
        m_banner = new QWidget(m_mainView);
        auto* bannerBox = new QFrame(m_banner);
        bannerBox->setObjectName(QStringLiteral("ai-banner"));
        auto* bannerLayout = new QHBoxLayout(bannerBox);
        bannerLayout->setContentsMargins(14, 8, 8, 8);
        m_bannerText = ui::plainLabel(QString(), bannerBox);
        m_bannerText->setWordWrap(true);
        m_bannerText->setObjectName(QStringLiteral("ai-banner-text"));
        bannerLayout->addWidget(m_bannerText, 1);
        auto* close = new QPushButton(QStringLiteral("关闭"), bannerBox);
        close->setObjectName(QStringLiteral("ai-banner-close"));
        ui::setButtonKind(close, ui::ButtonKind::outlined);
        connect(close, &QPushButton::clicked, this, [this] { m_controller->clearError(); });
        bannerLayout->addWidget(close);
        auto* bannerPadLayout = new QVBoxLayout(m_banner);
        bannerPadLayout->setContentsMargins(16, 8, 16, 0);
        bannerPadLayout->addWidget(bannerBox);
        m_mainLayout->insertWidget(1, m_banner);
    }
    m_bannerText->setText(error);
    m_banner->setVisible(!error.isEmpty());
}

void AiWorkspacePage::updateHeader()
{
    if (!m_mainView)
        return;
    const AiAssistantController* c = m_controller.get();
    bool manage = false;
    for (const QString& scope : managementScopes())
        manage = manage || c->scopes().contains(scope);
    m_managementButton->setVisible(manage);

    m_agentSelector->blockSignals(true);
    if (m_agentSelector->count() != int(c->agents().size())) {
        m_agentSelector->clear();
        for (const AiAgent& agent : c->agents())
            m_agentSelector->addItem(agent.name, agent.id);
    }
    m_agentSelector->setCurrentIndex(m_agentSelector->findData(c->agentId()));
    m_agentSelector->blockSignals(false);
    m_agentSelector->setEnabled(!c->sending());

    m_routeChip->setFullText(
        QStringLiteral("⇢ ")
        + (c->routedModel().isEmpty() ? QStringLiteral("模型自动选择") : c->routedModel()));
    m_creditsChip->setText(QStringLiteral("⚡ ") + QString::number(c->credits()));
    m_creditsChip->setAccessibleName(QStringLiteral("企业剩余AI算力 ")
                                     + QString::number(c->credits()));
    m_auditNotice->setText(c->auditNotice());
    m_auditNotice->setVisible(!c->auditNotice().isEmpty());
    fitHeader();
}

// Where the header's row, its texts whole, is wider than the page, the drop-down's label goes
// above the drop-down; what is still short of room is taken from the routing chip's text.
void AiWorkspacePage::fitHeader()
{
    // Measured as shown, styled: a hidden header is fitted when the page shows it.
    if (!m_header || !m_header->isVisible())
        return;
    const bool stacked = m_selectorBox->direction() == QBoxLayout::TopToBottom;
    const int labelShare = m_selectorLabel->sizeHint().width() + kHeaderSpacing;
    const int sideBySide = m_header->sizeHint().width() + (stacked ? labelShare : 0);
    const bool stack = width() < sideBySide;
    if (stack == stacked)
        return;
    m_selectorBox->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_selectorBox->setSpacing(stack ? 0 : kHeaderSpacing);
    m_selectorBox->setAlignment(m_selectorLabel, stack ? Qt::AlignLeft : Qt::Alignment());
}

void AiWorkspacePage::updateControls()
{
    if (!m_controller || !m_mainView)
        return;
    const AiAssistantController* c = m_controller.get();
    const bool sending = c->sending();
    const auto& selected = c->selected();
    const bool actOnSelected = selected.has_value() && !sending;
    m_newButton->setEnabled(!sending);
    for (QToolButton* button : {m_pinButton, m_archiveButton, m_renameButton, m_deleteButton})
        button->setEnabled(actOnSelected);
    m_chatTitle->setFullText(selected ? selected->title : QStringLiteral("新会话"));
    const bool pinned = selected && selected->pinned;
    const bool archived = selected && selected->archived;
    // A pinned conversation's pin is filled; an archived one's box lets it out again.
    const QString pinTip = pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶");
    if (m_pinButton->toolTip() != pinTip) {
        m_pinButton->setIcon(ui::glyphIcon(pinned ? ui::Glyph::pinFilled : ui::Glyph::pin,
                                           ui::theme::color(ui::theme::assistant::kIcon)));
        ui::nameIconControl(m_pinButton, pinTip);
    }
    const QString archiveTip = archived ? QStringLiteral("取消归档") : QStringLiteral("归档");
    if (m_archiveButton->toolTip() != archiveTip) {
        m_archiveButton->setIcon(ui::glyphIcon(archived ? ui::Glyph::unarchive : ui::Glyph::archive,
                                               ui::theme::color(ui::theme::assistant::kIcon)));
        ui::nameIconControl(m_archiveButton, archiveTip);
    }

    m_attachButton->setEnabled(!c->uploading() && !sending);
    m_attachButton->setText(c->uploading() ? QStringLiteral("…") : QString());
    m_attachButton->setToolButtonStyle(c->uploading() ? Qt::ToolButtonTextOnly
                                                      : Qt::ToolButtonIconOnly);
    if (sending != m_showsSending) {
        m_showsSending = sending;
        keepFocusInComposer(sending);
        // While the reply streams the composer takes no input but keeps the focus: a disabled
        // one would hand it on to whatever comes next, and the follow-up typed after the reply
        // would go there.
        m_composer->setReadOnly(sending);
        repolish(m_composer);
    }
    m_sendButton->setVisible(!sending);
    m_stopButton->setVisible(sending);
    const bool ready
        = !m_composer->toPlainText().trimmed().isEmpty() || !c->pendingAttachments().empty();
    if (m_sendButton->property("ready").toBool() != ready) {
        m_sendButton->setProperty("ready", ready);
        repolish(m_sendButton);
    }
    for (int i = 0; m_pendingLayout && i < m_pendingLayout->count(); ++i) {
        if (QWidget* chip = m_pendingLayout->itemAt(i)->widget())
            chip->setEnabled(!sending);
    }
    for (auto& [id, bubble] : m_bubbles)
        bubble->setSending(sending);
}

// A send hides or disables the control it was pressed with (发送, 重试, a bubble's buttons) and
// its end hides 停止; Qt would hand the focus on to the next Tab stop. The composer takes it
// first, so the keyboard stays where the next message is typed.
void AiWorkspacePage::keepFocusInComposer(bool sending)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == m_composer)
        return;
    const bool pressedHere = sending ? !focus || isAncestorOf(focus) : focus == m_stopButton;
    if (pressedHere)
        m_composer->setFocus(Qt::OtherFocusReason);
}

void AiWorkspacePage::updateAgentPanel()
{
    if (!m_agentPanel || !m_controller)
        return;
    const AiAssistantController* c = m_controller.get();
    // The cards are made again only when the agents changed; a choice or a reply being sent
    // changes them in place (every state change of the assistant comes here).
    QStringList madeFrom;
    for (const AiAgent& agent : c->agents())
        madeFrom << agent.id << agent.name << agent.description;
    if (madeFrom != m_cardsMadeFrom)
        makeAgentCards(std::move(madeFrom));
    for (const auto& [id, card] : m_cards) {
        card->setChecked(id == c->agentId());
        card->setEnabled(!c->sending());
    }
    const AiAgent* chosen = c->agentById(c->agentId());
    m_chosenAgent->setText(chosen ? chosen->name : QString());
    m_chosenAgent->setVisible(chosen != nullptr);
    m_capabilities->setText(chosen ? chosen->capabilities.join(QStringLiteral(" · ")) : QString());
    m_capabilities->setVisible(chosen && !chosen->capabilities.isEmpty());
    m_toolsToggle->blockSignals(true);
    m_toolsToggle->setChecked(c->toolsEnabled());
    m_toolsToggle->blockSignals(false);
    m_toolsToggle->setEnabled(!c->sending() && !c->tools().isEmpty());
    m_routeReason->setText(QStringLiteral("本次路由：") + c->routeReason());
    m_routeReason->setVisible(!c->routeReason().isEmpty());
    if (m_toolsMadeFrom == c->tools())
        return;
    m_toolsMadeFrom = c->tools();
    ui::clearLayout(m_toolList);
    QWidget* panel = m_toolList->parentWidget();
    if (c->tools().isEmpty()) {
        auto* none = ui::plainLabel(QStringLiteral("当前智能体未开放工具"), panel);
        m_toolList->addWidget(none);
        showInShownParent(none);
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(kShownTools, c->tools().size()); ++i) {
        auto* tool = ui::plainLabel(QStringLiteral("✓ ") + c->tools().at(i), panel);
        tool->setObjectName(QStringLiteral("ai-tool"));
        m_toolList->addWidget(tool);
        showInShownParent(tool);
    }
}

void AiWorkspacePage::makeAgentCards(QStringList madeFrom)
{
    const AiAssistantController* c = m_controller.get();
    m_cardsMadeFrom = std::move(madeFrom);
    m_cards.clear();
    ui::clearLayout(m_agentCards);
    QWidget* panel = m_agentCards->parentWidget();
    if (c->agents().empty()) {
        auto* none = ui::plainLabel(QStringLiteral("暂无可用智能体"), panel);
        m_agentCards->addWidget(none);
        showInShownParent(none);
    }
    for (const AiAgent& agent : c->agents()) {
        const QString description
            = agent.description.isEmpty() ? QStringLiteral("企业智能体") : agent.description;
        auto* card = new QPushButton(panel);
        card->setObjectName(QStringLiteral("ai-agent-") + agent.id);
        card->setProperty("agentCard", true);
        card->setCheckable(true);
        card->setChecked(agent.id == c->agentId());
        card->setEnabled(!c->sending());
        card->setAccessibleName(agent.name);
        card->setAccessibleDescription(description);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(10, 8, 10, 8);
        auto* name = ui::plainLabel(agent.name, card);
        name->setObjectName(QStringLiteral("ai-card-name"));
        auto* text = ui::plainLabel(description, card);
        text->setWordWrap(true);
        // Measured in the font it is shown in, and the card tall enough for its two lines.
        QFont small = text->font();
        small.setPixelSize(ui::theme::type::kCaption);
        text->setFont(small);
        const int twoLines = text->fontMetrics().lineSpacing() * 2 + 2;
        text->setMaximumHeight(twoLines);
        text->setObjectName(QStringLiteral("ai-card-description"));
        for (QLabel* label : {name, text})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        cardLayout->addWidget(name);
        cardLayout->addWidget(text);
        // In the panel and styled before it is measured, so the name is measured in the page's
        // style.
        m_agentCards->addWidget(card);
        card->ensurePolished();
        showInShownParent(card);
        card->setMinimumHeight(
            std::max(64,
                     cardLayout->contentsMargins().top() + cardLayout->contentsMargins().bottom()
                         + name->sizeHint().height() + cardLayout->spacing() + twoLines));
        const QString id = agent.id;
        connect(card, &QPushButton::clicked, this, [this, id] {
            m_controller->chooseAgent(id);
            updateAgentPanel();
            updateHeader();
        });
        m_cards.emplace_back(id, card);
    }
    // Made after the panel's other controls: in the Tab order they come where they are shown.
    QList<QWidget*> cards;
    for (const auto& [id, card] : m_cards)
        cards << card;
    ui::insertInTabOrderBefore(cards, m_toolsToggle);
}

void AiWorkspacePage::updatePendingAttachments()
{
    if (!m_mainView)
        return;
    const auto& pending = m_controller->pendingAttachments();
    if (!m_pendingRow && pending.empty()) {
        updateControls();
        return;
    }
    if (!m_pendingRow) {
        m_pendingRow = new QWidget(m_composerLayout->parentWidget());
        m_pendingLayout = new QHBoxLayout(m_pendingRow);
        m_pendingLayout->setContentsMargins(0, 0, 0, 0);
        m_pendingLayout->addStretch();
        m_composerLayout->insertWidget(0, m_pendingRow);
    }
    ui::clearLayout(m_pendingLayout, ui::WidgetDisposal::now, 1);  // the stretch at the end stays
    int place = 0;
    for (const AiAttachment& attachment : pending) {
        auto* chip = new QToolButton(m_pendingRow);
        chip->setObjectName(QStringLiteral("ai-pending-attachment-") + attachment.id);
        // The name as the server keeps it, shown without the controls that could disguise its
        // suffix.
        const QString name = withoutBidiControls(attachment.name);
        chip->setText(name + QStringLiteral("  ✕"));
        chip->setToolTip(QStringLiteral("移除"));
        chip->setAccessibleName(QStringLiteral("移除 ") + name);
        const QString id = attachment.id;
        connect(chip, &QToolButton::clicked, this,
                [this, id] { m_controller->removePendingAttachment(id); });
        m_pendingLayout->insertWidget(place++, chip);
        showInShownParent(chip);
    }
    m_pendingRow->setVisible(!pending.empty());
    updateControls();
}

// The messages of the open conversation, or the prompt where it has none or none is open.
void AiWorkspacePage::showMessagesOrPrompt()
{
    const auto& selected = m_controller->selected();
    const bool any = selected && !selected->messages.empty();
    m_messageStack->setCurrentWidget(any ? m_messageList : emptyPrompt());
}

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
    m_messageStack->insertWidget(0, empty);
    m_emptyPrompt = empty;
    return m_emptyPrompt;
}

void AiWorkspacePage::syncMessages()
{
    if (!m_mainView)
        return;
    const auto& selected = m_controller->selected();
    std::map<QString, AiMessageBubble*> kept;
    QList<QWidget*> shown;
    bool moved = false;
    if (selected) {
        int place = 0;
        for (const AiMessage& message : selected->messages) {
            AiMessageBubble* bubble = nullptr;
            if (const auto it = m_bubbles.find(message.id); it != m_bubbles.end()) {
                bubble = it->second;
                m_bubbles.erase(it);
            } else {
                bubble = new AiMessageBubble(message.id, message.isUser(),
                                             m_messageColumn->parentWidget());
                connect(bubble, &AiMessageBubble::copyRequested, this,
                        &AiWorkspacePage::copyMessage);
                connect(bubble, &AiMessageBubble::editRequested, this,
                        &AiWorkspacePage::openEditDialog);
                connect(bubble, &AiMessageBubble::retryRequested, this,
                        [this] { m_controller->retry(); });
            }
            const AiAgent* agent = m_controller->agentById(
                message.agentId.isEmpty() ? m_controller->agentId() : message.agentId);
            bubble->setMessage(message,
                               message.isUser() ? QStringLiteral("我")
                                                : (agent ? agent->name : QStringLiteral("NuviAI")));
            bubble->setSending(m_controller->sending());
            if (m_messageColumn->indexOf(bubble) != place) {
                m_messageColumn->insertWidget(place, bubble);
                moved = true;
            }
            showInShownParent(bubble);
            ++place;
            kept.emplace(message.id, bubble);
            shown << bubble;
        }
    }
    // Hidden at once: the bubbles kept or made are shown at once.
    for (auto& [id, bubble] : m_bubbles) {
        bubble->hide();
        bubble->deleteLater();
    }
    m_bubbles = std::move(kept);
    // Shown once the bubbles are there: a list that comes into view is laid out once, with them.
    showMessagesOrPrompt();
    // In the Tab order the messages' buttons come where they are shown: above the composer.
    if (moved)
        ui::insertInTabOrderBefore(shown, m_attachButton);
}

void AiWorkspacePage::updateComposerHeight()
{
    const int lines = std::clamp(int(m_composer->document()->lineCount()), 1, 6);
    const int line = m_composer->fontMetrics().lineSpacing();
    m_composer->setFixedHeight(lines * line + 26);
    m_composer->setVerticalScrollBarPolicy(
        m_composer->document()->lineCount() > 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void AiWorkspacePage::scrollToBottomSoon()
{
    if (m_scrollQueued)
        return;
    m_scrollQueued = true;
    // After the next frame, once the new text is laid out; one animation, retargeted.
    QTimer::singleShot(16, this, [this] {
        m_scrollQueued = false;
        if (!m_messageList || !m_messageList->isVisible())
            return;
        QScrollBar* bar = m_messageList->verticalScrollBar();
        if (bar->value() == bar->maximum())
            return;
        m_scrollAnimation->stop();
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(bar->maximum());
        m_scrollAnimation->start();
    });
}

// ---- dialogs ----------------------------------------------------------------------------------

namespace {

QDialog* dialogFrame(QWidget* parent, const QString& title, QVBoxLayout** body)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(12);
    auto* heading = ui::plainLabel(title);
    heading->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size:@size.cardTitle; font-weight:@weight.semiBold;")));
    layout->addWidget(heading);
    *body = layout;
    return dialog;
}

QHBoxLayout* dialogButtons(QVBoxLayout* layout, QDialog* dialog, QPushButton* confirm)
{
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    ui::setButtonKind(cancel, ui::ButtonKind::outlined);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    return row;
}

}  // namespace

void AiWorkspacePage::openRenameDialog()
{
    if (!m_controller->selected())
        return;
    QVBoxLayout* layout = nullptr;
    QDialog* dialog = dialogFrame(this, QStringLiteral("重命名会话"), &layout);
    auto* input = new QLineEdit(m_controller->selected()->title);
    input->setObjectName(QStringLiteral("ai-rename-input"));
    input->setAccessibleName(QStringLiteral("会话名称"));
    layout->addWidget(input);
    auto* save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("ai-rename-submit"));
    ui::setButtonKind(save, ui::ButtonKind::filled);
    dialogButtons(layout, dialog, save);
    QPointer<AiAssistantController> controller(m_controller.get());
    // An earlier action's answer can move the selection while the dialog is open: it renames
    // the conversation it was opened for.
    const QString conversationId = m_controller->selected()->id;
    const auto submit = [dialog, input, controller, conversationId] {
        const QString title = input->text().trimmed();
        dialog->accept();
        if (controller)
            controller->renameConversation(conversationId, title);
    };
    connect(save, &QPushButton::clicked, dialog, submit);
    connect(input, &QLineEdit::returnPressed, dialog, submit);
    ui::openDismissibleDialog(dialog);
    input->setFocus();
    input->selectAll();
}

void AiWorkspacePage::openDeleteDialog()
{
    if (!m_controller->selected())
        return;
    QVBoxLayout* layout = nullptr;
    QDialog* dialog = dialogFrame(this, QStringLiteral("删除会话？"), &layout);
    auto* text = ui::plainLabel(QStringLiteral("“") + m_controller->selected()->title
                                + QStringLiteral("”将从会话历史中删除。"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* confirm = new QPushButton(QStringLiteral("删除"));
    confirm->setObjectName(QStringLiteral("ai-delete-confirm"));
    confirm->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "QPushButton { background:@assistant.danger; color:white; border-radius:8px;"
        " padding:6px 16px; } QPushButton:focus { outline:2px solid @assistant.ink; }")));
    dialogButtons(layout, dialog, confirm);
    QPointer<AiAssistantController> controller(m_controller.get());
    // An earlier action's answer can move the selection while it is open: it deletes the
    // conversation it names.
    const QString conversationId = m_controller->selected()->id;
    connect(confirm, &QPushButton::clicked, dialog, [dialog, controller, conversationId] {
        dialog->accept();
        if (controller)
            controller->deleteConversation(conversationId);
    });
    ui::openDismissibleDialog(dialog);
}

void AiWorkspacePage::openEditDialog(const QString& messageId)
{
    if (!m_controller->mayEditMessage(messageId))
        return;
    QString content;
    for (const AiMessage& message : m_controller->selected()->messages) {
        if (message.id == messageId)
            content = message.content;
    }
    QVBoxLayout* layout = nullptr;
    QDialog* dialog = dialogFrame(this, QStringLiteral("编辑并重新发送"), &layout);
    dialog->setMinimumWidth(520);
    auto* input = new QPlainTextEdit(content);
    input->setObjectName(QStringLiteral("ai-edit-message-input"));
    input->setAccessibleName(QStringLiteral("消息内容"));
    input->setTabChangesFocus(true);
    const int line = input->fontMetrics().lineSpacing();
    input->setMinimumHeight(3 * line + 16);
    input->setMaximumHeight(10 * line + 16);
    layout->addWidget(input);
    auto* send = new QPushButton(QStringLiteral("发送"));
    send->setObjectName(QStringLiteral("ai-edit-message-submit"));
    ui::setButtonKind(send, ui::ButtonKind::filled);
    dialogButtons(layout, dialog, send);
    QPointer<AiAssistantController> controller(m_controller.get());
    // The window gets the focus back in the composer: the edit button it was opened from is
    // hidden while the message is sent again.
    QPointer<QPlainTextEdit> composer(m_composer);
    connect(send, &QPushButton::clicked, dialog, [dialog, input, controller, composer, messageId] {
        const QString text = input->toPlainText().trimmed();
        dialog->accept();
        if (composer && !text.isEmpty())
            composer->setFocus(Qt::OtherFocusReason);
        if (controller && !text.isEmpty())
            controller->editAndResend(messageId, text);
    });
    ui::openDismissibleDialog(dialog);
    input->setFocus();
}

void AiWorkspacePage::openManagementDialog()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("ai-management-dialog"));
    dialog->setWindowTitle(QStringLiteral("AI管理"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(kManagementInset, kManagementInset, kManagementInset,
                               kManagementInset);
    // The box is 1080 x 720 where the screen has room for it; on a smaller screen the dialog is
    // bounded to the screen (ui::fitDialogToScreen) and the box takes what is left: the panel's
    // sections scroll, its header with the close button stays in view.
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("ai-management-box"));
    box->setMaximumSize(kManagementBox);
    const QSize inset(2 * kManagementInset, 2 * kManagementInset);
    dialog->setMaximumSize(kManagementBox + inset);
    dialog->resize(kManagementBox + inset);
    box->setStyleSheet(ui::theme::sheet(
        QStringLiteral("#ai-management-box { background:@card; border-radius:14px; }")));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    const std::shared_ptr<AiService>& service = m_controller->service();
    auto* panel = new AiManagementPanel(service ? service->management() : nullptr, m_document);
    boxLayout->addWidget(panel);
    connect(panel, &AiManagementPanel::closeRequested, dialog, &QDialog::reject);
    layout->addWidget(box);
    ui::openDismissibleDialog(dialog);
}

void AiWorkspacePage::copyMessage(const QString& messageId)
{
    if (!m_controller->selected())
        return;
    for (const AiMessage& message : m_controller->selected()->messages) {
        if (message.id != messageId)
            continue;
        QApplication::clipboard()->setText(message.content);
        if (m_toast)
            m_toast->showToast(QStringLiteral("已复制"));
        return;
    }
}

}  // namespace taliro::ai
