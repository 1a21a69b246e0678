#include "features/ai/ai_workspace_page.h"

#include "core/attachments/file_types.h"
#include "features/ai/ai_conversation_dialogs.h"
#include "features/ai/ai_conversation_list_model.h"
#include "features/ai/ai_message_bubble.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/elided_label.h"
#include "ui/focus_rules.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/layout/clear_layout.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"
#include "ui/upload_progress_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace taliro::ai {

namespace {

constexpr int kShownTools = 12;

const QStringList& managementScopes()
{
    static const QStringList scopes{
        QStringLiteral("ai_usage_view"), QStringLiteral("ai_agent_manage"),
        QStringLiteral("ai_credit_manage"), QStringLiteral("ai_conversation_audit")};
    return scopes;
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
                connect(bubble, &AiMessageBubble::editRequested, this, [this](const QString& id) {
                    openEditDialog(this, m_controller.get(), id, m_composer);
                });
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
