/*
 * Shows tools and people for whatever is selected in the chat: a contact card, or for a group its
 * tool buttons, feedback form, pending invitations and member lists. Everything goes through
 * refresh(), which runs once at construction and again when the selection or a relevant group
 * context changes. It builds missing parts on demand, stores the merged group and its requests in
 * m_group and m_requests, and then calls refreshMembers(). The member search and the invite dialog
 * work from that stored state, so an empty m_group means there is no group to act on.
 */
#include "features/chat/group_tools_pane.h"

#include "core/brand/app_brand.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_meeting_flow.h"
#include "core/chat/group_tools_data.h"
#include "core/chat/lesson_feedback_controller.h"
#include "core/chat/member_request_controller.h"
#include "core/json/lenient.h"
#include "features/chat/group_invite_review_list.h"
#include "features/chat/group_member_list.h"
#include "features/chat/invite_member_dialog.h"
#include "features/chat/lesson_feedback_tool.h"
#include "ui/accessibility.h"
#include "ui/dialog_dismissal.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include <QCoro/QCoroTask>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::chat {

namespace {

QLabel* heading(const QString& text)
{
    return ui::styledLabel(text,
                           ui::theme::sheet(QStringLiteral(
                               "font-size:@size.subtitle;font-weight:@weight.bold;color:@text;")));
}

// The tool's 52 x 52 light blue square with its icon in blue.
QIcon toolIcon(ui::Glyph glyph)
{
    // Twice the pixels with a device pixel ratio of 2: the drawing below stays in 52 x 52 logical
    // units and is sharp on high-density screens.
    QPixmap pixmap(52 * 2, 52 * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::theme::color(ui::theme::kAccentTint));
    p.drawRoundedRect(QRectF(0, 0, 52, 52), 14, 14);
    // A 24 unit glyph in a 52 unit square leaves (52 - 24) / 2 = 14 on each side.
    ui::paintGlyph(p, QRectF(14, 14, 24, 24), glyph, ui::theme::color(ui::theme::kSeed));
    return QIcon(pixmap);
}

// Moves the focusable widgets of `part` (made after the widgets around it) right behind `before`
// in the Tab order, in their own order.
void followInTabOrder(QWidget* before, QWidget* part)
{
    // Collected first and moved afterwards, because setTabOrder() relinks the very chain this loop
    // walks.
    std::vector<QWidget*> inOrder;
    // The walk stops at the first widget outside `part`, or back at `part` itself if the chain
    // holds nothing else. It therefore relies on the children of `part` standing together right
    // behind it, as they do when newly made.
    for (QWidget* next = part->nextInFocusChain(); next != part && part->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        if (next->focusPolicy() & Qt::TabFocus)
            inOrder.push_back(next);
    }
    for (QWidget* widget : inOrder) {
        // Each widget becomes the anchor for the next: with A and B in `part` the order ends as
        // before, A, B. Anchoring both to the first widget would reverse them.
        QWidget::setTabOrder(before, widget);
        before = widget;
    }
}

// The operations the root handed the chat.
PageOperations operationsOf(ChatController* chat)
{
    return chat->inputs().ops;
}

}  // namespace

// `chat` is used without a check here and in refresh(), so it must not be null and has to outlive
// the pane's use of it. `meetings` and `toast` may be null: their handlers test them first.
GroupToolsPane::GroupToolsPane(ChatController* chat, ChatMeetingFlow* meetings,
                               ui::ToastHost* toast, QWidget* parent)
    : QFrame(parent), m_chat(chat), m_meetings(meetings), m_toast(toast),
      m_memberRequests(new MemberRequestController(this))
{
    connect(m_memberRequests, &MemberRequestController::notice, this, [this](const QString& text) {
        if (m_toast)
            m_toast->showToast(text);
    });
    setObjectName(QStringLiteral("chat-tools-pane"));
    setFixedWidth(kWidth);
    setStyleSheet(ui::theme::sheet(QStringLiteral(
        "QFrame#chat-tools-pane{background:white;border-left:1px solid @outline;}")));
    auto* outer = new QVBoxLayout(this);
    // The one pixel on the left leaves room for the pane's border, which the scroll area would
    // otherwise cover.
    outer->setContentsMargins(1, 0, 0, 0);
    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("chat-tools-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, which is why no horizontal scroll bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its controls take the focus (and are scrolled into view when they do): the scroll area is
    // no Tab stop of its own.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("chat-tools-content"));
    content->setStyleSheet(QStringLiteral("QWidget#chat-tools-content{background:white;}"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 18, 16, 18);
    m_column->setSpacing(12);
    // The card takes index 0 and the stretch comes after it; refresh() later inserts the group
    // tools at index 1, between the two.
    m_column->addWidget(buildContactCard());
    // The group tools are made when a group is first selected, the feedback form when it is
    // first opened: a sign-in builds only the part the first painted page shows.
    m_column->addStretch();
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);

    connect(m_chat, &ChatController::selectionChanged, this, &GroupToolsPane::refresh);
    // The selected group's member context (members, requests) and, while the form is open,
    // its student context (plan, feedbacks); the materials show elsewhere.
    connect(m_chat, &ChatController::groupContextChanged, this,
            [this](ChatContextTab tab, const QString& groupId) {
                // Contexts can arrive for a group that is no longer selected, so both the kind and
                // the id must match before anything is redrawn.
                const bool selected = m_chat->selectedKind() == QLatin1String(chatkind::kGroup)
                    && m_chat->selectedId() == groupId;
                // Student data matters only to the feedback form. While that is closed the event
                // is dropped, which loses nothing: opening the form calls refresh(), which reads
                // the context anew.
                if (selected
                    && (tab == ChatContextTab::members
                        || (tab == ChatContextTab::student && m_feedbackOpen)))
                    refresh();
            });
    // Covers a selection made before the pane existed, for which no signal will come.
    refresh();
}

// May be called before or after the group tools are built. The handler is stored either way, and
// buildGroupTools() sets the button's enabled state from it; an empty function disables the
// button.
void GroupToolsPane::setGroupFilesHandler(std::function<void()> open)
{
    m_openGroupFiles = std::move(open);
    if (m_filesTool)
        m_filesTool->setEnabled(bool(m_openGroupFiles));
}

// Follows the same rule as setGroupFilesHandler(): stored now, applied to the button if there is
// one, otherwise picked up by buildGroupTools().
void GroupToolsPane::setHistoryHandler(std::function<void()> open)
{
    m_openHistory = std::move(open);
    if (m_historyTool)
        m_historyTool->setEnabled(bool(m_openHistory));
}

// Makes a button without a parent; the layout it is added to gives it one. `glyph` must be the
// integer value of a ui::Glyph, since it is cast straight back.
QToolButton* GroupToolsPane::toolButton(int glyph, const QString& title, const QString& subtitle,
                                        const char* name)
{
    auto* button = new QToolButton();
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(toolIcon(ui::Glyph(glyph)));
    button->setIconSize(QSize(52, 52));
    button->setFixedWidth(86);
    button->setText(title + u'\n' + subtitle);
    // Title and subtitle are given separately to assistive tools, because the visible text joins
    // them with a line break. refresh() rewrites both the text and the description of the feedback
    // button, so its title is spelled out there again.
    button->setAccessibleName(title);
    button->setAccessibleDescription(subtitle);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    return button;
}

// Builds the hint and the contact row together; refresh() then shows exactly one of them whenever
// no group is selected.
QWidget* GroupToolsPane::buildContactCard()
{
    m_contactCard = new QWidget();
    m_contactCard->setObjectName(QStringLiteral("chat-contact-card"));
    auto* layout = new QVBoxLayout(m_contactCard);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(heading(QStringLiteral("联系人")));
    m_contactEmpty = ui::styledLabel(QStringLiteral("选择一个好友开始沟通。"),
                                     ui::theme::sheet(QStringLiteral("color:@mutedText;")));
    layout->addWidget(m_contactEmpty);
    m_contactRow = new QWidget();
    auto* row = new QHBoxLayout(m_contactRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_contactAvatar
        = ui::styledLabel(QString(),
                          ui::theme::sheet(QStringLiteral(
                              "background:@accentTintStrong;color:@accent;border-radius:22px;"
                              "font-size:@size.cardTitle;font-weight:@weight.bold;")));
    // Half of 44 is the 22px border radius above, which makes the label a circle; change both
    // together.
    m_contactAvatar->setFixedSize(44, 44);
    m_contactAvatar->setAlignment(Qt::AlignCenter);
    ui::markDecorative(m_contactAvatar);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_contactName
        = ui::styledLabel(QString(),
                          ui::theme::sheet(QStringLiteral(
                              "font-weight:@weight.bold;font-size:@size.large;color:@text;")));
    m_contactName->setObjectName(QStringLiteral("chat-contact-name"));
    // With the Ignored policy the name's length does not count as wanted width, so a long name
    // cannot push the row beyond the fixed-width pane.
    m_contactName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_contactRole = ui::styledLabel(
        QString(), ui::theme::sheet(QStringLiteral("font-size:@size.caption;color:@mutedText;")));
    m_contactRole->setObjectName(QStringLiteral("chat-contact-role"));
    texts->addWidget(m_contactName);
    texts->addWidget(m_contactRole);
    row->addWidget(m_contactAvatar);
    row->addLayout(texts, 1);
    layout->addWidget(m_contactRow);
    return m_contactCard;
}

// The list does not scroll by itself: refreshMembers() makes it exactly as tall as its rows and
// the pane's scroll area moves everything. Whoever changes the row height must keep kRowHeight,
// the delegate's size hint and that calculation in step.
QListView* GroupToolsPane::memberList(PersonRowModel* model, const char* dotColor, const char* name)
{
    auto* list = new QListView();
    list->setObjectName(QString::fromLatin1(name));
    list->setModel(model);
    // A view does not own its delegate, so the list is made its parent. A valid colour here
    // selects the dot at the row's end instead of the chevron.
    list->setItemDelegate(new PersonRowDelegate(ui::theme::color(dotColor), list));
    // Holds because the delegate gives the same size for every row; it lets the view measure one
    // row instead of all.
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListView{background:white;}"));
    list->setMouseTracking(true);
    return list;
}

// Called once, by refresh(), which puts the result into the column. The layout order matters to
// later inserts: heading 0, tool box 1, member header 2, search field 3. ensureFeedbackTool()
// counts on index 2, while the review box looks up the search field's position.
QWidget* GroupToolsPane::buildGroupTools()
{
    m_groupTools = new QWidget();
    m_groupTools->setObjectName(QStringLiteral("chat-group-tools"));
    auto* layout = new QVBoxLayout(m_groupTools);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(heading(QStringLiteral("群工具")));

    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("chat-tool-box"));
    // The tool buttons' look is the box's: one style sheet read for the four of them.
    box->setStyleSheet(
        ui::theme::sheet(QStringLiteral(
            "QFrame#chat-tool-box{border:1px solid @outline;border-radius:12px;}"
            "QToolButton{border:none;font-size:@size.caption;color:@text;padding:2px;}"
            "QToolButton:disabled{color:@faintText;}"
            "QToolButton:hover{background:@subtleFill;border-radius:10px;}"))
        + ui::focusOutlineRule(QStringLiteral("QToolButton"))
        // The outline takes the place of the padding: the tool keeps its size.
        + QStringLiteral("QToolButton[keyboardFocus=\"true\"]:focus{padding:0px;}"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(8, 12, 8, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(14);
    m_meetingTool = toolButton(int(ui::Glyph::video), QStringLiteral("视频会议"),
                               QStringLiteral("发起或加入"), "chat-tool-meeting");
    m_filesTool = toolButton(int(ui::Glyph::folder), QStringLiteral("群文件"),
                             QStringLiteral("上传资料"), "chat-tool-files");
    m_historyTool = toolButton(int(ui::Glyph::book), QStringLiteral("聊天记录"),
                               QStringLiteral("查看记录"), "chat-tool-history");
    m_feedbackTool = toolButton(int(ui::Glyph::sparkle), QStringLiteral("AI课后反馈"),
                                QStringLiteral("填写生成"), "chat-tool-feedback");
    // The handlers may have been set before these buttons existed, so their state is applied here
    // as well as in the setters.
    m_filesTool->setEnabled(bool(m_openGroupFiles));
    m_historyTool->setEnabled(bool(m_openHistory));
    const QList<QToolButton*> tools{m_meetingTool, m_filesTool, m_historyTool, m_feedbackTool};
    // Three to a row: indices 0, 1 and 2 fill the first row and index 3 goes to row 1, column 0.
    // The feedback button is last, so hiding it leaves no gap among the others.
    for (int i = 0; i < tools.size(); ++i)
        grid->addWidget(tools[i], i / 3, i % 3, Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(box);
    connect(m_meetingTool, &QToolButton::clicked, this, [this] {
        if (m_meetings)
            m_meetings->startMeeting();
    });
    connect(m_filesTool, &QToolButton::clicked, this, [this] {
        if (m_openGroupFiles)
            m_openGroupFiles();
    });
    connect(m_historyTool, &QToolButton::clicked, this, [this] {
        if (m_openHistory)
            m_openHistory();
    });
    connect(m_feedbackTool, &QToolButton::clicked, this, &GroupToolsPane::toggleFeedbackForm);

    // Kept for the feedback form and the review box, which are inserted only when first needed.
    m_groupToolsLayout = layout;

    auto* memberHeader = new QHBoxLayout();
    m_memberTitle
        = ui::styledLabel(QString(),
                          ui::theme::sheet(QStringLiteral(
                              "font-size:@size.large;font-weight:@weight.bold;color:@text;")));
    m_memberTitle->setObjectName(QStringLiteral("chat-members-title"));
    m_memberSearchButton = new QToolButton();
    m_memberSearchButton->setObjectName(QStringLiteral("chat-members-search-button"));
    m_memberSearchButton->setIcon(
        ui::glyphIcon(ui::Glyph::search, ui::theme::color(ui::theme::kStrongText)));
    m_memberSearchButton->setAutoRaise(true);
    ui::nameIconControl(m_memberSearchButton, QStringLiteral("搜索群成员"));
    m_inviteButton = new QToolButton();
    m_inviteButton->setObjectName(QStringLiteral("chat-members-invite-button"));
    m_inviteButton->setIcon(ui::glyphIcon(ui::Glyph::plus, ui::theme::color(ui::theme::kSeed)));
    m_inviteButton->setAutoRaise(true);
    memberHeader->addWidget(m_memberTitle, 1);
    memberHeader->addWidget(m_memberSearchButton);
    memberHeader->addWidget(m_inviteButton);
    layout->addLayout(memberHeader);
    connect(m_memberSearchButton, &QToolButton::clicked, this, [this] {
        m_memberSearch->setFocus();
        refreshMembers();
    });
    // The lambda drops the dialog pointer that openInviteDialog() returns.
    connect(m_inviteButton, &QToolButton::clicked, this, [this] { openInviteDialog(); });

    m_memberSearch = new QLineEdit();
    m_memberSearch->setObjectName(QStringLiteral("chat-members-search"));
    m_memberSearch->setPlaceholderText(QStringLiteral("搜索群成员"));
    m_memberSearch->setAccessibleName(QStringLiteral("搜索群成员"));
    m_memberSearch->setFixedHeight(38);
    layout->addWidget(m_memberSearch);
    // Each edit filters again from m_group without a full refresh(), so typing does not touch the
    // feedback form or the invitation list.
    connect(m_memberSearch, &QLineEdit::textChanged, this, &GroupToolsPane::refreshMembers);

    const auto sectionTitle = [](const char* dot, const char* name) {
        auto* label = ui::styledLabel(
            QString(),
            ui::theme::sheet(QStringLiteral("font-weight:@weight.bold;color:@strongText;")));
        label->setObjectName(QString::fromLatin1(name));
        Q_UNUSED(dot);
        return label;
    };
    // Puts a round mark before a section title: 10 x 10 with a radius of 5. The colour is pasted
    // into the style sheet as text, so `dot` must be a colour that style sheets understand.
    const auto dotted = [](QLabel* title, const char* dot) {
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        auto* mark = new QLabel();
        mark->setFixedSize(10, 10);
        mark->setStyleSheet(
            QStringLiteral("background:%1;border-radius:5px;").arg(QLatin1String(dot)));
        ui::markDecorative(mark);
        row->addWidget(mark);
        row->addWidget(title, 1);
        return row;
    };
    // Views do not own their models either; the pane does, and the two models last as long as it.
    m_online = new PersonRowModel(this);
    m_offline = new PersonRowModel(this);
    m_onlineTitle = sectionTitle(ui::theme::kOnline, "chat-members-online-title");
    layout->addLayout(dotted(m_onlineTitle, ui::theme::kOnline));
    m_onlineList = memberList(m_online, ui::theme::kOnline, "chat-members-online");
    m_onlineList->setAccessibleName(QStringLiteral("在线成员"));
    layout->addWidget(m_onlineList);
    m_offlineTitle = sectionTitle(ui::theme::kOffline, "chat-members-offline-title");
    layout->addLayout(dotted(m_offlineTitle, ui::theme::kOffline));
    m_offlineList = memberList(m_offline, ui::theme::kOffline, "chat-members-offline");
    m_offlineList->setAccessibleName(QStringLiteral("离线成员"));
    layout->addWidget(m_offlineList);

    m_note = ui::styledLabel(
        QString(), ui::theme::sheet(QStringLiteral("font-size:@size.caption;color:@mutedText;")));
    m_note->setObjectName(QStringLiteral("chat-members-note"));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);
    return m_groupTools;
}

// Only flips the flag and lets refresh() do the building, showing and relabelling. refresh() does
// not reset the flag, so the form stays open when another group is selected.
void GroupToolsPane::toggleFeedbackForm()
{
    m_feedbackOpen = !m_feedbackOpen;
    refresh();
}

// Needs the group tools to exist, since it uses their layout and feedback button. Later calls
// return the same form, so what it holds is not thrown away by closing it.
LessonFeedbackTool* GroupToolsPane::ensureFeedbackTool()
{
    if (!m_feedback) {
        m_feedback = new LessonFeedbackTool();
        // Hidden before it joins the layout; refresh() shows it right after, once the permission
        // and the flag have been checked.
        m_feedback->hide();
        // Below the tool buttons' box, above the member header.
        m_groupToolsLayout->insertWidget(2, m_feedback);
        // Made last, the form would otherwise be reached last by Tab, after the member lists,
        // though it stands directly below the buttons.
        followInTabOrder(m_feedbackTool, m_feedback);
    }
    return m_feedback;
}

// Safe to call repeatedly: parts already built are reused and only their content and visibility
// change. The order counts, because the widgets must exist before they are filled and m_group and
// m_requests must be set before refreshMembers() reads them.
void GroupToolsPane::refresh()
{
    const std::optional<JsonObject> group = m_chat->selectedGroup();
    // Index 1 is behind the contact card and before the stretch, which keeps the content at the
    // top.
    if (group && !m_groupTools)
        m_column->insertWidget(1, buildGroupTools());
    m_contactCard->setVisible(!group);
    if (m_groupTools)
        m_groupTools->setVisible(bool(group));
    if (!group) {
        // Clearing both turns refreshMembers() and openInviteDialog() into no-ops or early
        // returns, so nothing acts on the group that was left.
        m_group = JsonObject();
        m_requests.clear();
        const std::optional<JsonObject> contact = m_chat->selectedContact();
        m_contactEmpty->setVisible(!contact);
        m_contactRow->setVisible(bool(contact));
        if (contact) {
            const QString name = displayName(*contact);
            const QString letter = firstGrapheme(name);
            m_contactAvatar->setText(letter.isEmpty() ? QStringLiteral("?") : letter);
            m_contactName->setText(name);
            m_contactName->setAccessibleName(name);
            m_contactRole->setText(roleName(textValue(field(*contact, "role"))));
        }
        // Everything below uses widgets made by buildGroupTools(), which may not have run yet when
        // only contacts have been selected.
        return;
    }
    // Stands in while there is no workspace, so the lookups below always get a document; being
    // static, it outlives the reference bound to it.
    static const SectionedDocument kEmpty;
    const SectionedDocument& document
        = m_chat->inputs().workspace ? *m_chat->inputs().workspace : kEmpty;
    // From here on the merged m_group is used, not the plain selected record, so that permissions,
    // members and requests all come from the same data.
    m_group = m_chat->groupWithMemberContext(*group);
    const QString groupId = textValue(field(m_group, "id"));
    const JsonObject& user = m_chat->inputs().user;
    const bool canManage = canManageChatGroup(user, m_group);
    const bool canFeedback = canUseAiFeedback(user);
    // Stored, not local: openInviteDialog() later uses the same requests to work out who can still
    // be invited.
    m_requests = chatGroupMemberRequests(m_group, document,
                                         m_chat->groupContext(ChatContextTab::members, groupId));

    m_feedbackTool->setVisible(canFeedback);
    m_feedbackTool->setAccessibleDescription(m_feedbackOpen ? QStringLiteral("收起填写")
                                                            : QStringLiteral("填写生成"));
    // The label and the accessible description change together, so the button announces the same
    // action that it shows.
    m_feedbackTool->setText(
        QStringLiteral("AI课后反馈\n")
        + (m_feedbackOpen ? QStringLiteral("收起填写") : QStringLiteral("填写生成")));
    // Both conditions are needed: a user who may not use the feedback never sees the form, even if
    // the flag is still set from before.
    const bool formShown = canFeedback && m_feedbackOpen;
    if (formShown)
        ensureFeedbackTool();
    // Tests the pointer instead of calling ensureFeedbackTool(), so hiding a form that was never
    // opened does not create it.
    if (m_feedback)
        m_feedback->setVisible(formShown);
    if (formShown) {
        // Null until the student context has arrived. The plan lookup gets the null as it is, the
        // feedback lookup an empty list; when the context comes, groupContextChanged runs
        // refresh() again.
        const JsonObject* student = m_chat->groupContext(ChatContextTab::student, groupId);
        m_feedback->controller()->setOperations(operationsOf(m_chat), m_chat->reloadOp());
        LessonFeedbackTool::Inputs inputs;
        inputs.plan = chatPlanForGroup(m_group, document, student);
        // The plan is passed by address from `inputs`, so this has to happen before `inputs` is
        // moved into the form.
        inputs.feedbacks = chatFeedbacksForPlan(inputs.plan ? &*inputs.plan : nullptr, document,
                                                student ? std::vector<const JsonObject*>{student}
                                                        : std::vector<const JsonObject*>{});
        m_feedback->setInputs(std::move(inputs));
    }

    const QString inviteTip
        = canManage ? QStringLiteral("邀请群成员") : QStringLiteral("申请邀请群成员");
    ui::nameIconControl(m_inviteButton, inviteTip);
    // Handed over on every refresh, before the review box or the invite dialog can send anything
    // through this controller.
    m_memberRequests->setOperations(operationsOf(m_chat), m_chat->reloadOp());
    // The review box is made for the first group with invitations waiting.
    if (!m_review && !pendingMemberRequests(m_requests).empty()) {
        m_review = new GroupInviteReviewList(m_memberRequests);
        // The position is looked up because the form may have shifted it: the search field is at 3
        // without the form and at 4 with it. The box lands between the member header and the
        // search field, and its Tab order follows the invite button accordingly.
        m_groupToolsLayout->insertWidget(m_groupToolsLayout->indexOf(m_memberSearch), m_review);
        followInTabOrder(m_inviteButton, m_review);
    }
    // Updated even when no invitation is waiting, so a box made for one group does not keep that
    // group's entries after a switch.
    if (m_review)
        m_review->setInputs(GroupInviteReviewList::Inputs{groupId, m_requests, canManage});
    m_note->setText(
        canManage ? QStringLiteral("你可以管理邀请。新成员需要班主任或企业管理员确认后才能入群。")
                  : QStringLiteral("邀请新成员需要班主任或企业管理员确认后才能入群。"));
    refreshMembers();
    // Laid out now, inside out: the pane is painted at its new size only, not once before.
    for (QWidget* widget :
         {m_groupTools, m_scroll->widget(), m_scroll->viewport(), static_cast<QWidget*>(m_scroll)})
        QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
}

// Also runs straight from the search field, when m_group may already be empty. The search text
// goes into chatGroupMembers(), so the counts in the titles are those of the list it returns for
// that text.
void GroupToolsPane::refreshMembers()
{
    if (m_group.empty())
        return;
    // The people are read once per document (by the chat), not on every keystroke of the member
    // search.
    const std::vector<JsonObject> members = chatGroupMembers(
        m_group, m_chat->people(),
        m_chat->groupContext(ChatContextTab::members, textValue(field(m_group, "id"))),
        m_memberSearch->text());
    std::vector<PersonRow> online;
    std::vector<PersonRow> offline;
    online.reserve(std::min<std::size_t>(members.size(), kOnlineMembers));
    // The comparison comes first because the sizes are unsigned: with fewer members than
    // kOnlineMembers, a bare subtraction would wrap round to a huge reserve.
    offline.reserve(members.size() > kOnlineMembers ? members.size() - kOnlineMembers : 0);
    // The split goes by position alone: the first kOnlineMembers entries go to the online list and
    // the rest to the offline one, each keeping its order.
    for (std::size_t i = 0; i < members.size(); ++i)
        (i < kOnlineMembers ? online : offline).push_back(personRow(members[i]));
    m_memberTitle->setText(QStringLiteral("群成员（%1）").arg(members.size()));
    m_onlineTitle->setText(QStringLiteral("在线成员（%1）").arg(online.size()));
    m_offlineTitle->setText(QStringLiteral("离线成员（%1）").arg(offline.size()));
    // As tall as their rows; a list without rows is not shown (no Tab stop without a size).
    m_onlineList->setFixedHeight(int(online.size()) * PersonRowDelegate::kRowHeight);
    // Three rows make 3 x 52 = 156 pixels; none make 0, and the list is then hidden below.
    m_offlineList->setFixedHeight(int(offline.size()) * PersonRowDelegate::kRowHeight);
    m_onlineList->setVisible(!online.empty());
    m_offlineList->setVisible(!offline.empty());
    // The vectors are moved away last, since the titles, heights and visibility above still need
    // their sizes.
    m_online->setRows(std::move(online));
    m_offline->setRows(std::move(offline));
}

// Returns null when no group is selected. Otherwise the dialog deletes itself on closing, so
// callers must not keep the pointer beyond that.
InviteMemberDialog* GroupToolsPane::openInviteDialog()
{
    if (m_group.empty())
        return nullptr;
    auto* dialog
        = new InviteMemberDialog(inviteCandidates(m_group, m_chat->people(), m_requests), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Copied into the lambda, so the invitation goes to the group the dialog was opened for even
    // if the selection changes while it is open.
    const QString groupId = textValue(field(m_group, "id"));
    connect(dialog, &InviteMemberDialog::personChosen, this,
            [this, groupId](const JsonObject& person) {
                (void)m_memberRequests->invite(groupId, person);
            });
    ui::openDismissibleDialog(dialog);
    return dialog;
}

}  // namespace taliro::chat
