/*
 * Shows the management data for AI credits, model providers, agents, grants and audits, and passes
 * each change the user asks for to a controller. The constructor builds the frame and a set of
 * empty section layouts. From then on the controller's changed signal runs render, which picks a
 * page and, when the data revision has moved, runs renderSections to refill the sections whose
 * input differs. Controls do not edit the shown data: a click calls the controller or opens a form
 * that gets the controller, and the result comes back through its signals. The fill methods read
 * the current snapshot, so they run after render has checked that one exists.
 */
#include "features/ai/ai_management_panel.h"

#include "core/ai/ai_management_service.h"
#include "features/ai/ai_agent_form.h"
#include "features/ai/ai_agent_test_form.h"
#include "features/ai/ai_enterprise_supplement_form.h"
#include "features/ai/ai_form_parts.h"
#include "features/ai/ai_management_tile.h"
#include "features/ai/ai_provider_form.h"
#include "features/ai/ai_recharge_request_form.h"
#include "features/ai/ai_tile_column.h"
#include "features/ai/ai_top_up_form.h"
#include "features/ai/ai_user_policy_form.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/dialog_dismissal.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/layout/clear_layout.h"
#include "ui/layout/flow_row.h"
#include "ui/theme/theme.h"
#include "ui/toast_widget.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::ai {

using namespace ai_admin;
using namespace ai_form_parts;

namespace {

// Caps the lines of a usage grouping and of the recent usage list, and is also handed to the two
// tile columns. With 45 usage records, 30 lines are drawn while the title still says 45.
constexpr int kShownRows = 30;
const QColor kIconColor = ui::theme::color(ui::theme::assistant::kManagementIcon);

// Passes "0" as the fallback, so a figure the record lacks reads as zero in running text such as
// "0 次" and does not leave a gap.
QString zero(const JsonObject& record, std::string_view key)
{
    return value(record, key, QStringLiteral("0"));
}

// A card 180 wide: the label in grey over the value in large bold type.
QWidget* metricCard(const QString& label, const QString& text)
{
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("ai-metric"));
    card->setFixedWidth(180);
    card->setStyleSheet(
        ui::theme::sheet(QStringLiteral("#ai-metric { background:@assistant.tile; border:1px solid "
                                        "@assistant.tileOutline; border-radius:10px; }")));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->addWidget(ui::wrappedLabel(label, kGrey));
    // An empty text becomes "0" here, so a card still shows a number when the record holds an
    // empty string and not just when the key is absent.
    auto* number = heading(text.isEmpty() ? QStringLiteral("0") : text, 18, 800);
    layout->addWidget(number);
    // Reads the text back from the label, so the accessible name carries the substituted "0" as
    // well and matches what is on screen.
    card->setAccessibleName(label + u' ' + number->text());
    return card;
}

// Draws a 20 pixel icon in a 22 pixel box of fixed size, so the titles of stacked lines start at
// the same x whatever the glyph. It is marked decorative because the text beside it carries the
// meaning.
QLabel* glyphLabel(ui::Glyph glyph)
{
    auto* icon = new QLabel();
    icon->setPixmap(ui::glyphIcon(glyph, kIconColor).pixmap(20, 20));
    icon->setFixedSize(22, 22);
    ui::markDecorative(icon);
    return icon;
}

// A dense line: optional icon, title over subtitle, then the trailing widgets.
QWidget* denseLine(const QString& title, const QString& subtitle,
                   std::optional<ui::Glyph> glyph = std::nullopt, const QString& trailingText = {},
                   bool card = false)
{
    auto* row = new QFrame();
    if (card) {
        // The style is bound to this object name, which keeps the border off the child labels. A
        // caller that renames the row loses the match and has to set a style sheet for the new
        // name, as the recharge, provider and audit cards do.
        row->setObjectName(QStringLiteral("ai-card"));
        row->setStyleSheet(ui::theme::sheet(
            QStringLiteral("#ai-card { background:@assistant.tile; border:1px solid "
                           "@assistant.tileOutline; border-radius:10px; }")));
    }
    // trailingOf casts this layout back to QHBoxLayout, so the row has to keep a horizontal box as
    // its top layout.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(card ? 12 : 4, card ? 8 : 3, card ? 12 : 4, card ? 8 : 3);
    layout->setSpacing(10);
    if (glyph)
        layout->addWidget(glyphLabel(*glyph));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    texts->addWidget(
        ui::wrappedLabel(title, ui::theme::sheet(QStringLiteral("color:@assistant.tileText;"))));
    if (!subtitle.isEmpty())
        texts->addWidget(ui::wrappedLabel(subtitle, kGrey));
    // The stretch of 1 gives the text column the spare width, which pushes the trailing text, and
    // whatever callers append later, to the right edge.
    layout->addLayout(texts, 1);
    if (!trailingText.isEmpty())
        layout->addWidget(
            ui::wrappedLabel(trailingText,
                             ui::theme::sheet(QStringLiteral(
                                 "color:@assistant.tileText; font-weight:@weight.semiBold;"))));
    return row;
}

// Gives callers the row's layout so they can append buttons or switches after the text. The
// argument has to be a widget made by denseLine: with another kind of layout the cast yields null,
// and callers use the result without checking.
QHBoxLayout* trailingOf(QWidget* line)
{
    return qobject_cast<QHBoxLayout*>(line->layout());
}

QToolButton* iconButton(ui::Glyph glyph, const QString& tip, const QString& key = {})
{
    auto* b = new QToolButton();
    b->setIcon(ui::glyphIcon(glyph, kIconColor));
    b->setIconSize(QSize(18, 18));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    // The button has no text, so the tip also serves as its name for assistive tools.
    ui::nameIconControl(b, tip);
    if (!key.isEmpty())
        b->setObjectName(key);
    return b;
}

// A grant switch: it shows the server's value only. Whatever asks it to change (a click, Space,
// the accessible Press or Toggle action, a plain toggle()) sends one wish for the other value
// and leaves the shown value alone; the reload that follows shows the server's answer.
class GatedSwitch : public QCheckBox
{
public:
    GatedSwitch(const QString& text, std::function<void(bool)> wished)
        : QCheckBox(text), m_wished(std::move(wished))
    {
        // A change that did not come through a click (toggle(), setChecked(), Qt's accessible
        // Toggle) is taken back at once and becomes the same wish.
        connect(this, &QCheckBox::toggled, this, [this](bool asked) {
            // setChecked inside showValue emits toggled too. Without this return, displaying a
            // server value would be taken for a user's request and sent back as a wish.
            if (m_showing)
                return;
            // Undo first, then ask. If the switch shows off and toggle() is called, toggled(true)
            // arrives here, showValue(false) puts it back to off, and wish(true) passes the
            // request on.
            showValue(!asked);
            wish(asked);
        });
    }

    // The one way to change the shown value for good. A plain setChecked that alters the state is
    // reverted by the toggled handler and turned into a wish.
    void showValue(bool on)
    {
        // Keeps the previous flag and restores it afterwards, so a nested call does not clear the
        // guard while an outer one is still changing the value.
        const bool was = std::exchange(m_showing, true);
        setChecked(on);
        m_showing = was;
    }

protected:
    // A click asks for the other value instead of showing it.
    void nextCheckState() override { wish(!isChecked()); }

private:
    void wish(bool value)
    {
        // A disabled box can still be changed from code through toggle() or setChecked(). The
        // handler has reverted the value by then, and this return drops the request, so a user
        // without the right to manage grants sends nothing.
        if (!isEnabled())
            return;
        // After the input is handled: the wish may rebuild the section this switch is in.
        QMetaObject::invokeMethod(
            this, [this, value] { m_wished(value); }, Qt::QueuedConnection);
    }

    // Receives the value asked for, not the one shown. It runs from the event loop with this
    // switch as context object, so Qt drops the call if the switch is destroyed before its turn.
    std::function<void(bool)> m_wished;
    // True while showValue is changing the check state, which tells the toggled handler to ignore
    // the signal.
    bool m_showing = false;
};

GatedSwitch* gatedSwitch(const QString& text, const QString& key, bool checked, bool enabled,
                         std::function<void(bool)> wished)
{
    auto* box = new GatedSwitch(text, std::move(wished));
    box->setObjectName(key);
    // Uses showValue because setChecked(true) on a fresh box would be reverted and sent as a wish
    // as soon as the switch is built.
    box->showValue(checked);
    box->setEnabled(enabled);
    return box;
}

// Needs dynamic_cast because GatedSwitch has no Q_OBJECT macro, so qobject_cast and findChildren
// cannot pick it out by type. Callers therefore look for QCheckBox and convert here; a box of
// another kind is left as it is.
void setSwitch(QCheckBox* box, bool checked)
{
    if (auto* gated = dynamic_cast<GatedSwitch*>(box))
        gated->showValue(checked);
}

}  // namespace

// Builds the permanent parts once and in order: header, divider, error banner, then a stack of
// three pages. The section layouts made here last as long as the panel, and later updates replace
// what is in them. The controller is a child of the panel and is destroyed with it.
AiManagementPanel::AiManagementPanel(std::shared_ptr<AiManagementService> service,
                                     WorkspaceDocument bootstrap, QWidget* parent)
    : QWidget(parent),
      m_controller(new AiManagementController(std::move(service), std::move(bootstrap), this))
{
    setObjectName(QStringLiteral("ai-management-panel"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 18);
    root->setSpacing(10);

    auto* header = new QHBoxLayout();
    m_title = heading(QStringLiteral("企业AI与算力管理"), 20, 800);
    m_title->setObjectName(QStringLiteral("ai-management-title"));
    header->addWidget(m_title, 1);
    m_createAgent = button(QStringLiteral("新建智能体"), ui::ButtonKind::outlined,
                           QStringLiteral("platform-agent-create"));
    m_createAgent->setIcon(ui::glyphIcon(ui::Glyph::sparkle, kIconColor));
    // A null record asks the form for a new agent; the edit button on an agent's tile passes the
    // existing record to the same method.
    connect(m_createAgent, &QPushButton::clicked, this, [this] { openAgentForm(nullptr); });
    header->addWidget(m_createAgent);
    header->addSpacing(8);
    m_topUp = button(QStringLiteral("增加算力"), ui::ButtonKind::filled,
                     QStringLiteral("ai-credit-top-up"));
    m_topUp->setIcon(ui::glyphIcon(ui::Glyph::money, Qt::white));
    connect(m_topUp, &QPushButton::clicked, this, &AiManagementPanel::openTopUp);
    header->addWidget(m_topUp);
    m_recharge = button(QStringLiteral("申请充值"), ui::ButtonKind::filled,
                        QStringLiteral("ai-recharge-request"));
    m_recharge->setIcon(ui::glyphIcon(ui::Glyph::approval, Qt::white));
    connect(m_recharge, &QPushButton::clicked, this, &AiManagementPanel::openRechargeRequest);
    header->addWidget(m_recharge);
    auto* close = iconButton(ui::Glyph::close, QStringLiteral("关闭"),
                             QStringLiteral("ai-management-close"));
    connect(close, &QToolButton::clicked, this, &AiManagementPanel::closeRequested);
    header->addWidget(close);
    root->addLayout(header);
    auto* divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(ui::theme::sheet(QStringLiteral("color:@assistant.tileOutline;")));
    root->addWidget(divider);

    // The banner sits outside the page stack, so an error from a reload can be shown above the
    // content that is already there, with the retry button next to it.
    m_banner = new QFrame();
    m_banner->setObjectName(QStringLiteral("ai-management-banner"));
    m_banner->setStyleSheet(ui::theme::sheet(
        QStringLiteral("#ai-management-banner { background:@assistant.errorFill; border:1px solid "
                       "@assistant.errorOutline; border-radius:8px; }")));
    auto* bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(12, 6, 8, 6);
    m_bannerText = ui::wrappedLabel({}, ui::theme::sheet(QStringLiteral("color:@dangerInk;")));
    m_bannerText->setObjectName(QStringLiteral("ai-management-error"));
    bannerLayout->addWidget(m_bannerText, 1);
    auto* retry = textButton(QStringLiteral("重试"), QStringLiteral("ai-management-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { m_controller->load(); });
    bannerLayout->addWidget(retry);
    root->addWidget(m_banner);

    // The order in which pages are added fixes the indexes render uses: 0 is the loading page, 1
    // the empty notice and 2 the scrolling content. Inserting a page before these means changing
    // the numbers there too.
    m_body = new QStackedWidget();
    auto* spinnerPage = new QWidget();
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* spinner = new QProgressBar();
    spinner->setObjectName(QStringLiteral("ai-management-loading"));
    // A range of 0 to 0 turns the progress bar into a busy indicator, since the length of the load
    // is not known.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(160);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(QStringLiteral("正在加载"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerPage);
    auto* empty = ui::wrappedLabel(QStringLiteral("暂无管理数据"), kGrey);
    empty->setObjectName(QStringLiteral("ai-management-empty"));
    empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(empty);
    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("ai-management-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 4, 12, 12);
    sections->setSpacing(18);
    // Gives a section its own widget and returns the layout inside it. The separate widget lets
    // the code hide a whole section through parentWidget() and search it for its switches. The
    // order of the calls below is the order on screen.
    const auto section = [sections] {
        auto* box = new QWidget();
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        sections->addWidget(box);
        return layout;
    };
    m_wallet = section();
    m_usageSummary = section();
    m_recharges = section();
    m_providers = section();
    m_platformAgents = section();
    m_enterpriseAgents = section();
    m_subjectTiles = section();
    // Kept apart from the layout because updateSubjects shows or hides the whole section, heading
    // included, without touching the tiles in it.
    m_subjectSection = m_subjectTiles->parentWidget();
    m_subjectTiles->addWidget(heading(QStringLiteral("部门与岗位智能体分配")));
    m_subjectTiles->addWidget(ui::wrappedLabel(
        QStringLiteral("先按企业授权，再按部门或岗位分配；员工单独设置优先。"), kGrey));
    m_employeeTiles = section();
    m_employeeSection = m_employeeTiles->parentWidget();
    m_employeeTiles->addWidget(heading(QStringLiteral("员工智能体分配")));
    // The subject and employee columns are created once and do not pass through the clearing step
    // of renderSections. Their tiles can therefore stay in place over a reload, and only the
    // switches inside are brought up to date.
    m_subjectColumn = new AiTileColumn(m_scroll, kShownRows);
    m_subjectTiles->addWidget(m_subjectColumn);
    m_employeeColumn = new AiTileColumn(m_scroll, kShownRows);
    m_employeeTiles->addWidget(m_employeeColumn);
    m_recentUsage = section();
    m_audit = section();
    // Takes up the height left over when there is little content, so the sections stay together at
    // the top.
    sections->addStretch(1);
    // The layout has to be on the content widget before it is handed to the scroll area; Qt does
    // not show the widget properly when the layout is added afterwards.
    m_scroll->setWidget(content);
    m_body->addWidget(m_scroll);
    root->addWidget(m_body, 1);

    m_toast = new ui::Toast(this);

    connect(m_controller, &AiManagementController::changed, this, &AiManagementPanel::render);
    connect(m_controller, &AiManagementController::toastRequested, m_toast, &ui::Toast::showToast);
    connect(m_controller, &AiManagementController::auditedConversationLoaded, this,
            &AiManagementPanel::showAuditedConversation);
    connect(m_controller, &AiManagementController::agentTestFinished, this,
            &AiManagementPanel::showAgentTestResult);
    // Puts the page, title and button visibility into a defined state before the first load. The
    // signals are connected above, so what load reports, even during the call itself, reaches
    // render.
    render();
    m_controller->load();
}

AiManagementPanel::~AiManagementPanel() = default;

// Runs on each changed signal. Without a snapshot it shows the loading page or, when no load is
// running, the empty notice. Once there is a snapshot the content page stays up, also while a
// reload is under way, so the user does not lose the place in the list.
void AiManagementPanel::render()
{
    const ScopeView view = m_controller->scopeView();
    renderHeader(view);
    m_bannerText->setText(m_controller->error());
    m_banner->setVisible(!m_controller->error().isEmpty());
    if (!m_controller->snapshot()) {
        m_body->setCurrentIndex(m_controller->loading() ? 0 : 1);
        return;
    }
    m_body->setCurrentIndex(2);
    // Header and banner are refreshed on every call, but the sections wait for a new revision. A
    // signal that reports just a changed loading state or error under the same revision leaves
    // them untouched.
    if (m_renderedRevision != m_controller->revision()) {
        m_renderedRevision = m_controller->revision();
        renderSections();
    }
}

void AiManagementPanel::renderHeader(const ScopeView& view)
{
    m_title->setText(view.title);
    // The title can be set from the view alone, but the action buttons also wait for a snapshot,
    // so they stay hidden during the first load and after a first load that failed.
    const bool ready = m_controller->snapshot().has_value();
    m_createAgent->setVisible(ready && view.platform);
    m_topUp->setVisible(ready && view.topUp);
    m_recharge->setVisible(ready && view.rechargeRequest);
}

// Brings the sections in line with the current snapshot. It dereferences the snapshot directly, so
// the caller has to make sure there is one, as render does.
void AiManagementPanel::renderSections()
{
    const ScopeView view = m_controller->scopeView();
    const AiAdminSnapshot& snapshot = *m_controller->snapshot();
    // Copies the records into one JSON array so that a whole list can be compared with, and stored
    // as, the input of the previous run.
    const auto list = [](const std::vector<JsonObject>& items) {
        JsonArray out;
        out.reserve(items.size());
        for (const JsonObject& item : items)
            out.push_back(item);
        return JsonValue(std::move(out));
    };
    // A section is built again only when what it shows changed: a toggle reloads everything,
    // and most sections come back the same.
    const auto section
        = [this](QVBoxLayout* layout, JsonValue shows, const std::function<void()>& fill) {
              // A layout seen for the first time has a null entry, and null means not filled yet,
              // so the first run fills the section. After that an equal input returns early and
              // keeps the widgets, along with any open tile or keyboard focus inside them.
              JsonValue& before = m_sectionInputs[layout];
              if (before == shows && !before.is_null())
                  return;
              before = std::move(shows);
              // The old widgets have to go first because the fill functions just append; without
              // this a changed section would show its old rows above the new ones.
              ui::clearLayout(layout);
              fill();
              // A fill function hides its section by adding nothing. This is how the provider
              // block disappears for a view that is not the platform's, with no separate
              // visibility rule.
              layout->parentWidget()->setVisible(layout->count() > 0);
          };
    section(m_wallet, JsonArray{snapshot.wallet}, [&] { fillWallet(m_wallet); });
    // The array has to name everything the fill function depends on, including the view flags. A
    // value read by the function but left out here could change without the section being built
    // again.
    section(m_usageSummary, JsonArray{view.usageSummary, snapshot.usageSummary},
            [&] { fillUsageSummary(m_usageSummary); });
    section(m_recharges,
            JsonArray{view.platform, view.rechargeRequest, view.topUp,
                      list(m_controller->platformRechargeRequests()),
                      list(snapshot.rechargeRequests)},
            [&] { fillRecharges(m_recharges, view); });
    // The flag is tested inside the fill function and not around the call, so when the view stops
    // being the platform's the section is still cleared and hidden.
    section(m_providers, JsonArray{view.platform, list(m_controller->platformProviders())}, [&] {
        if (view.platform)
            fillProviders(m_providers);
    });
    section(m_platformAgents, JsonArray{view.platform, list(m_controller->platformAgents())}, [&] {
        if (view.platform)
            fillPlatformAgents(m_platformAgents);
    });
    section(m_enterpriseAgents, JsonArray{view.agentManage, list(snapshot.agents)},
            [&] { fillEnterpriseAgents(m_enterpriseAgents, view); });
    // Every switch shows what this snapshot says, also where its section stayed.
    for (const JsonObject& agent : snapshot.agents) {
        if (auto* box = m_enterpriseAgents->parentWidget()->findChild<QCheckBox*>(
                QStringLiteral("ai-enterprise-agent-switch-") + idOf(agent)))
            setSwitch(box, enterpriseSwitchOn(agent));
    }
    // These two keep their own rows and so bypass the comparison above. They run for every new
    // revision, since a grant can change while the list of people or departments stays the same.
    updateSubjects(view);
    updateEmployees(view);
    section(m_recentUsage, JsonArray{list(snapshot.usage)},
            [&] { fillRecentUsage(m_recentUsage); });
    section(m_audit,
            JsonArray{view.audit, view.sensitiveContent, list(m_controller->auditedConversations()),
                      list(snapshot.auditEvents)},
            [&] {
                if (view.audit)
                    fillAudit(m_audit, view);
            });
}

void AiManagementPanel::fillWallet(QVBoxLayout* layout)
{
    // All four figures are taken as the server sent them. The remaining amount is read from its
    // own key and not worked out from total and used, so the cards need not add up here.
    const JsonObject& wallet = m_controller->snapshot()->wallet;
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("ai-wallet"));
    auto* row = new ui::FlowRow(12, holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(metricCard(QStringLiteral("总算力"), zero(wallet, "total")));
    row->addWidget(metricCard(QStringLiteral("已使用"), zero(wallet, "used")));
    row->addWidget(metricCard(QStringLiteral("剩余"), zero(wallet, "remaining")));
    row->addWidget(metricCard(QStringLiteral("冻结中"), zero(wallet, "frozen")));
    layout->addWidget(holder);
}

void AiManagementPanel::fillUsageSummary(QVBoxLayout* layout)
{
    const AiAdminSnapshot& snapshot = *m_controller->snapshot();
    // Returning before the heading leaves the layout empty, and renderSections then hides the
    // section.
    if (!m_controller->scopeView().usageSummary || snapshot.usageSummary.empty())
        return;
    const JsonObject& summary = snapshot.usageSummary;
    layout->addWidget(heading(QStringLiteral("企业用量汇总")));
    // The figures come from two nested objects: today and month lie directly under periods, while
    // the running total is the credits_used entry of total.
    const JsonObject periods = mapValue(field(summary, "periods"));
    const JsonObject total = mapValue(field(summary, "total"));
    auto* holder = new QWidget();
    auto* row = new ui::FlowRow(12, holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(metricCard(QStringLiteral("今日消耗"), zero(periods, "today")));
    row->addWidget(metricCard(QStringLiteral("本月消耗"), zero(periods, "month")));
    row->addWidget(metricCard(QStringLiteral("累计消耗"), zero(total, "credits_used")));
    layout->addWidget(holder);
    // The first text of a pair is the key in the summary and also ends the tile's object name; the
    // second is the label shown. The labels are plain UTF-8 literals, hence fromUtf8 below.
    static const std::pair<const char*, const char*> kGroupings[]
        = {{"byDepartment", "部门"}, {"byPosition", "岗位"},   {"byUser", "员工"},
           {"byAgent", "智能体"},    {"byCapability", "能力"}, {"byModel", "模型"}};
    for (const auto& [key, label] : kGroupings) {
        const std::vector<JsonObject> rows = ai_json::nonEmptyObjects(field(summary, key));
        // A grouping without rows gets no tile, so the number of tiles varies with the data.
        if (rows.empty())
            continue;
        auto* tile = new AiManagementTile(QStringLiteral("ai-usage-summary-") + QLatin1String(key),
                                          QString::fromUtf8(label) + QStringLiteral("用量"), {});
        // The rows are captured by value because the tile may be opened long after this method has
        // returned, when the local list is gone and the snapshot may have been replaced. Building
        // them on first opening also keeps closed tiles cheap.
        tile->setOnFirstOpen([rows](AiManagementTile* t) {
            // Stops at the list's end or at the cap, whichever comes first: 12 rows give 12 lines
            // and 42 give the first 30, in list order. Nothing is sorted here.
            for (size_t i = 0; i < rows.size() && i < size_t(kShownRows); ++i) {
                const JsonObject& r = rows[i];
                t->body()->addWidget(
                    denseLine(value(r, "id", QStringLiteral("未归属")),
                              zero(r, "request_count") + QStringLiteral(" 次 · 输入 ")
                                  + zero(r, "input_tokens") + QStringLiteral(" · 输出 ")
                                  + zero(r, "output_tokens"),
                              std::nullopt, zero(r, "credits_used") + QStringLiteral(" 算力")));
            }
        });
        layout->addWidget(tile);
    }
}

void AiManagementPanel::fillRecharges(QVBoxLayout* layout, const ScopeView& view)
{
    // The platform view lists the requests of all tenants in its list and can decide on them, then
    // returns before the tenant's own history below. It also differs when there is nothing to
    // show: this branch prints a notice, the other adds nothing and its section is hidden.
    if (view.platform) {
        layout->addWidget(heading(QStringLiteral("企业充值申请")));
        const auto& requests = m_controller->platformRechargeRequests();
        if (requests.empty())
            layout->addWidget(
                denseLine(QStringLiteral("暂无充值申请"), {}, std::nullopt, {}, true));
        for (const JsonObject& request : requests) {
            const QString id = idOf(request);
            QWidget* card = denseLine(
                QStringLiteral("企业 ") + value(request, "tenant_id") + QStringLiteral(" · ")
                    + zero(request, "amount") + QStringLiteral(" 算力"),
                value(request, "note") + QStringLiteral(" · ") + value(request, "status")
                    + QStringLiteral(" · ") + value(request, "created_at"),
                std::nullopt, {}, true);
            // The new name has to be set before the style sheet is composed, because the sheet is
            // bound to it. The theme step runs first on the template and arg() then puts the name
            // in place of %1.
            card->setObjectName(QStringLiteral("platform-recharge-") + id);
            card->setStyleSheet(
                ui::theme::sheet(
                    QStringLiteral("#%1 { background:@assistant.tile; border:1px solid "
                                   "@assistant.tileOutline; border-radius:10px; }"))
                    .arg(card->objectName()));
            // The two decision buttons appear while the status is exactly "pending". Any other
            // status, an empty one included, is printed as text in the same spot, so a settled
            // request cannot be decided again from here.
            if (value(request, "status") == QLatin1String("pending")) {
                auto* reject = textButton(QStringLiteral("驳回"),
                                          QStringLiteral("platform-recharge-reject-") + id);
                connect(reject, &QPushButton::clicked, this,
                        [this, id] { m_controller->reviewRecharge(id, false); });
                auto* approve = button(QStringLiteral("确认入账"), ui::ButtonKind::filled,
                                       QStringLiteral("platform-recharge-approve-") + id);
                connect(approve, &QPushButton::clicked, this,
                        [this, id] { m_controller->reviewRecharge(id, true); });
                trailingOf(card)->addWidget(reject);
                trailingOf(card)->addWidget(approve);
            } else {
                trailingOf(card)->addWidget(ui::wrappedLabel(value(request, "status"), kGrey));
            }
            layout->addWidget(card);
        }
        return;
    }
    // The tenant's own requests are read-only: each line ends with its status, and there is
    // nothing to press.
    const auto& own = m_controller->snapshot()->rechargeRequests;
    if (own.empty())
        return;
    layout->addWidget(heading(QStringLiteral("充值申请记录")));
    for (const JsonObject& request : own)
        layout->addWidget(
            denseLine(zero(request, "amount") + QStringLiteral(" 算力"),
                      value(request, "note") + QStringLiteral(" · ") + value(request, "created_at"),
                      std::nullopt, value(request, "status"), true));
}

void AiManagementPanel::fillProviders(QVBoxLayout* layout)
{
    auto* head = new QHBoxLayout();
    head->addWidget(heading(QStringLiteral("模型供应商")), 1);
    auto* create = button(QStringLiteral("新建供应商"), ui::ButtonKind::outlined,
                          QStringLiteral("platform-provider-create"));
    create->setIcon(ui::glyphIcon(ui::Glyph::route, kIconColor));
    connect(create, &QPushButton::clicked, this, [this] { openProviderForm(nullptr); });
    head->addWidget(create);
    layout->addLayout(head);
    layout->addWidget(
        ui::wrappedLabel(QStringLiteral("密钥仅加密保存在服务器，客户端只显示掩码。"), kGrey));
    const auto& providers = m_controller->platformProviders();
    if (providers.empty())
        layout->addWidget(
            denseLine(QStringLiteral("尚未配置模型供应商"), {}, std::nullopt, {}, true));
    for (const JsonObject& provider : providers) {
        const QString id = idOf(provider);
        const bool enabled = flag(field(provider, "enabled"));
        // The id stands in for a missing provider name. The subtitle is one text with two line
        // breaks: address, models, key mask. Of the key, only the mask field is read here.
        QWidget* card = denseLine(value(provider, "providerName", id),
                                  value(provider, "baseUrl") + QStringLiteral("\n模型：")
                                      + joined(field(provider, "modelIds"), QStringLiteral("、"))
                                      + QStringLiteral("\n密钥：")
                                      + value(provider, "apiKeyMask", QStringLiteral("未配置")),
                                  enabled ? ui::Glyph::cloudCheck : ui::Glyph::cloudOff, {}, true);
        card->setObjectName(QStringLiteral("platform-provider-") + id);
        card->setStyleSheet(
            ui::theme::sheet(QStringLiteral("#%1 { background:@assistant.tile; border:1px solid "
                                            "@assistant.tileOutline; border-radius:10px; }"))
                .arg(card->objectName()));
        auto* test = button(QStringLiteral("测试连接"), ui::ButtonKind::outlined,
                            QStringLiteral("platform-provider-test-") + id);
        // A disabled provider keeps its card and its edit button but cannot be tested; the icon
        // above is chosen from the same flag.
        test->setEnabled(enabled);
        connect(test, &QPushButton::clicked, this, [this, id] { m_controller->testProvider(id); });
        auto* edit = iconButton(ui::Glyph::more, QStringLiteral("编辑供应商"),
                                QStringLiteral("platform-provider-edit-") + id);
        // The lambda holds a copy of the record and passes a pointer to that copy, so a click does
        // not depend on the list this loop walked. The copy goes away with the button, so code
        // that needs the record for longer has to keep its own.
        connect(edit, &QToolButton::clicked, this,
                [this, provider] { openProviderForm(&provider); });
        trailingOf(card)->addWidget(test);
        trailingOf(card)->addWidget(edit);
        layout->addWidget(card);
    }
}

void AiManagementPanel::fillPlatformAgents(QVBoxLayout* layout)
{
    layout->addWidget(heading(QStringLiteral("平台智能体与版本")));
    const auto& agents = m_controller->platformAgents();
    if (agents.empty())
        layout->addWidget(
            denseLine(QStringLiteral("尚未创建平台智能体"), {}, std::nullopt, {}, true));
    for (const JsonObject& agent : agents) {
        const QString id = idOf(agent);
        // The status decides which buttons follow. A draft, which includes an agent without a
        // status, gets publish and disable; "disabled" gets neither; any other status gets disable
        // alone. Test and edit are there in all cases.
        const QString status = value(agent, "status", QStringLiteral("draft"));
        const QString version = value(agent, "version", QStringLiteral("1"));
        auto* tile
            = new AiManagementTile(QStringLiteral("platform-agent-") + id, agentNameOf(agent),
                                   QStringLiteral("版本 ") + version + QStringLiteral(" · ")
                                       + status + QStringLiteral(" · ") + value(agent, "source"));
        auto* test = button(QStringLiteral("测试"), ui::ButtonKind::outlined,
                            QStringLiteral("platform-agent-test-") + id);
        connect(test, &QPushButton::clicked, this, [this, agent] { openAgentTest(agent); });
        tile->trailing()->addWidget(test);
        auto* edit = iconButton(ui::Glyph::more, QStringLiteral("编辑并创建新草稿版本"),
                                QStringLiteral("platform-agent-edit-") + id);
        connect(edit, &QToolButton::clicked, this, [this, agent] { openAgentForm(&agent); });
        tile->trailing()->addWidget(edit);
        if (status == QLatin1String("draft")) {
            auto* publish = button(QStringLiteral("发布"), ui::ButtonKind::filled,
                                   QStringLiteral("platform-agent-publish-") + id);
            connect(publish, &QPushButton::clicked, this,
                    [this, id] { m_controller->publishAgent(id); });
            tile->trailing()->addWidget(publish);
        }
        if (status != QLatin1String("disabled")) {
            auto* disable = textButton(QStringLiteral("停用"),
                                       QStringLiteral("platform-agent-disable-") + id);
            connect(disable, &QPushButton::clicked, this,
                    [this, id] { m_controller->disableAgent(id); });
            tile->trailing()->addWidget(disable);
        }
        // Extracted now and captured by value below, since the tile asks for its lines when it is
        // first opened and the agent record may have been replaced by then.
        const std::vector<JsonObject> versions = ai_json::nonEmptyObjects(field(agent, "versions"));
        tile->setOnFirstOpen([this, id, versions, version](AiManagementTile* t) {
            for (const JsonObject& entry : versions) {
                const QString number = value(entry, "version");
                QWidget* line
                    = denseLine(QStringLiteral("版本 ") + number + QStringLiteral(" · ")
                                    + value(entry, "status"),
                                QStringLiteral("操作人 ") + value(entry, "createdBy")
                                    + QStringLiteral(" · ") + value(entry, "publishedAt"));
                // The current version offers no rollback to itself. With version "3" and entries
                // 1, 2 and 3, the first two get a button. The comparison is on text, so it works
                // the same whether the server sends numbers or strings.
                if (number != version) {
                    auto* rollback = textButton(QStringLiteral("基于此版本回滚"),
                                                QStringLiteral("platform-agent-rollback-") + id
                                                    + u'-' + number);
                    // Sends the version back as the JSON value that was received, not as the
                    // display text, so a number stays a number in the request.
                    const JsonValue raw = field(entry, "version");
                    connect(rollback, &QPushButton::clicked, this,
                            [this, id, raw] { m_controller->rollbackAgent(id, raw); });
                    trailingOf(line)->addWidget(rollback);
                }
                t->body()->addWidget(line);
            }
        });
        layout->addWidget(tile);
    }
}

void AiManagementPanel::fillEnterpriseAgents(QVBoxLayout* layout, const ScopeView& view)
{
    // The heading is added even when there are no agents, so this section stays visible in every
    // view.
    layout->addWidget(heading(QStringLiteral("企业智能体授权")));
    for (const JsonObject& agent : m_controller->snapshot()->agents) {
        const QString id = idOf(agent);
        const bool on = enterpriseSwitchOn(agent);
        auto* card = new QFrame();
        card->setObjectName(QStringLiteral("ai-enterprise-agent-") + id);
        card->setStyleSheet(
            ui::theme::sheet(QStringLiteral("#%1 { background:@assistant.tile; border:1px solid "
                                            "@assistant.tileOutline; border-radius:10px; }"))
                .arg(card->objectName()));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(0, 0, 8, 4);
        cardLayout->setSpacing(0);
        QWidget* line
            = denseLine(agentNameOf(agent),
                        QStringLiteral("版本 ") + value(agent, "version", QStringLiteral("1"))
                            + QStringLiteral(" · 算力倍率 ")
                            + value(agent, "credit_multiplier", QStringLiteral("1")));
        // The right to manage agents decides whether the switch can be used, not whether it is
        // shown; others see the current state greyed out. The callback holds a copy of the agent,
        // which stays current because a changed agent list rebuilds this section.
        QCheckBox* grant = gatedSwitch(
            QStringLiteral("企业授权"), QStringLiteral("ai-enterprise-agent-switch-") + id, on,
            view.agentManage,
            [this, agent](bool wished) { m_controller->toggleEnterpriseAgent(agent, wished); });
        // The visible text is the same on every card, so the agent's name is put in front to tell
        // the switches apart when they are read aloud.
        grant->setAccessibleName(agentNameOf(agent) + QStringLiteral(" 企业授权"));
        trailingOf(line)->addWidget(grant);
        cardLayout->addWidget(line);
        // The extra prompt can be edited just for an agent that is switched on, by someone who may
        // manage agents. Switching the agent off removes the button at the next rebuild.
        if (on && view.agentManage) {
            // Spaces and line breaks alone count as no prompt, so a stored text of two blanks
            // still gives the "设置" label and not "修改".
            const bool has = !value(agent, "supplement_prompt").trimmed().isEmpty();
            auto* supplement = textButton(has ? QStringLiteral("修改企业补充要求")
                                              : QStringLiteral("设置企业补充要求"),
                                          QStringLiteral("ai-enterprise-supplement-") + id);
            supplement->setIcon(ui::glyphIcon(ui::Glyph::book, ui::theme::color(ui::theme::kSeed)));
            connect(supplement, &QPushButton::clicked, this,
                    [this, agent] { openSupplement(agent); });
            cardLayout->addWidget(supplement, 0, Qt::AlignRight);
        }
        layout->addWidget(card);
    }
}

void AiManagementPanel::updateSubjects(const ScopeView& view)
{
    // One of the two lists is enough: a company with positions but no departments still gets the
    // section.
    const bool shown = view.agentManage
        && (!m_controller->departments().empty() || !m_controller->positions().empty());
    m_subjectSection->setVisible(shown);
    if (!shown)
        return;
    // exchange returns the old flag and sets it in one step. The first call that gets this far
    // sees false and builds the rows; later calls see true and just refresh. A hidden section
    // returns earlier and leaves the flag alone, so its rows are built when it is first shown.
    if (std::exchange(m_subjectRowsSet, true)) {
        m_subjectColumn->refresh();
        return;
    }
    std::vector<AiTileColumn::Row> rows;
    const auto place
        = [this, &rows](const JsonObject& subject, const QString& label, const QString& type) {
              const QString id = idOf(subject);
              // A row consists of the object name, the title, the label beneath it and a callback
              // that fills the tile. The callback captures type and id by value, as both are
              // locals of this method, and looks up the grants afresh each time it runs.
              rows.push_back(
                  {QStringLiteral("ai-subject-grants-") + type + u'-' + id, value(subject, "name"),
                   label, [this, type, id](AiManagementTile* t) { fillSubjectTile(t, type, id); }});
          };
    for (const JsonObject& department : m_controller->departments())
        place(department, QStringLiteral("部门"), QStringLiteral("department"));
    for (const JsonObject& position : m_controller->positions())
        place(position, QStringLiteral("岗位"), QStringLiteral("position"));
    m_subjectColumn->setRows(std::move(rows));
}

void AiManagementPanel::fillSubjectTile(AiManagementTile* tile, const QString& type,
                                        const QString& subjectId)
{
    // Switches are reused by agent while the enterprise-enabled agents stay the same.
    const auto& agents = m_controller->assignableAgents();
    // Collects the switches in the order they were added, which is the order of the agents, so
    // position i in both lists means the same agent. This relies on the tile holding no check
    // boxes besides these.
    QList<QCheckBox*> boxes = tile->findChildren<QCheckBox*>();
    // A different count settles it at once; otherwise the names are compared one by one. Agents A
    // and B replaced by A and C, or reordered to B and A, fail the name test and cause a rebuild.
    // With no agents and no boxes the two match and nothing is built.
    bool same = boxes.size() == qsizetype(agents.size());
    for (qsizetype i = 0; same && i < boxes.size(); ++i)
        same = boxes[i]->objectName()
            == QStringLiteral("ai-subject-grant-") + type + u'-' + subjectId + u'-'
                + idOf(agents[size_t(i)]);
    if (!same) {
        ui::clearLayout(tile->body());
        for (const JsonObject& agent : agents) {
            const QString agentId = idOf(agent);
            tile->body()->addWidget(gatedSwitch(
                agentNameOf(agent),
                QStringLiteral("ai-subject-grant-") + type + u'-' + subjectId + u'-' + agentId,
                false, true, [this, type, subjectId, agentId](bool wished) {
                    m_controller->setSubjectGrant(type, subjectId, agentId, wished);
                }));
        }
        // The list has to be fetched again because the old pointers belong to the widgets that
        // were just cleared. The loop below indexes the agents by position, so there must be
        // exactly as many boxes as agents.
        boxes = tile->findChildren<QCheckBox*>();
    }
    // Sets the real state for new and reused switches alike. New ones are created as off, and this
    // pass, in the same call, gives them the value from the grants.
    for (qsizetype i = 0; i < boxes.size(); ++i)
        setSwitch(boxes[i],
                  m_controller->grants().subjectAgentEnabled(type, subjectId, agents[size_t(i)]));
}

void AiManagementPanel::updateEmployees(const ScopeView& view)
{
    const bool shown = view.agentManage && !m_controller->employees().empty();
    m_employeeSection->setVisible(shown);
    if (!shown)
        return;
    // Works as for the subjects: the first pass that is shown creates the rows, and later passes
    // refresh the tiles.
    if (std::exchange(m_employeeRowsSet, true)) {
        m_employeeColumn->refresh();
        return;
    }
    std::vector<AiTileColumn::Row> rows;
    rows.reserve(m_controller->employees().size());
    for (const JsonObject& user : m_controller->employees()) {
        const QString id = userIdOf(user);
        // Object names and grant requests are both keyed by the user id, so a record without one
        // could not be told apart or changed and gets no row.
        if (id.isEmpty())
            continue;
        // Prefers the display name of the role, then the raw role, then a general word for
        // employee, so the line under the name has something to say when the first two are
        // missing.
        QString role = value(user, "roleName");
        if (role.isEmpty())
            role = value(user, "role", QStringLiteral("员工"));
        rows.push_back(
            {QStringLiteral("ai-user-grants-") + id, userNameOf(user), role,
             [this, record = &user](AiManagementTile* t) { fillEmployeeTile(t, *record); }});
    }
    m_employeeColumn->setRows(std::move(rows));
}

void AiManagementPanel::fillEmployeeTile(AiManagementTile* tile, const JsonObject& user)
{
    const QString userId = userIdOf(user);
    const auto& agents = m_controller->assignableAgents();
    QList<QCheckBox*> boxes = tile->findChildren<QCheckBox*>();
    // The extra count test matters when there are no assignable agents. Zero boxes then equal zero
    // agents, and a fresh tile would pass as up to date without ever getting its policy button. An
    // empty body forces the first build.
    bool same = tile->body()->count() > 0 && boxes.size() == qsizetype(agents.size());
    for (qsizetype i = 0; same && i < boxes.size(); ++i)
        same = boxes[i]->objectName()
            == QStringLiteral("ai-user-grant-") + userId + u'-' + idOf(agents[size_t(i)]);
    if (!same) {
        ui::clearLayout(tile->body());
        auto* policy = new QPushButton(
            QStringLiteral("员工额度与工具权限\n设置日/月额度及工具、电脑、文件权限"));
        policy->setObjectName(QStringLiteral("ai-user-policy-") + userId);
        policy->setIcon(ui::glyphIcon(ui::Glyph::dashboard, kIconColor));
        policy->setFlat(true);
        policy->setStyleSheet(
            ui::theme::sheet(QStringLiteral("QPushButton { text-align:left; border:none; "
                                            "padding:6px 4px; color:@assistant.tileText; }")));
        // The button's text has two lines, a title and an explanation; the shorter name keeps just
        // the title for assistive tools.
        policy->setAccessibleName(QStringLiteral("员工额度与工具权限"));
        // Captures the whole record by value, because the tile keeps this button over later
        // reloads, for as long as the set of agents is the same.
        connect(policy, &QPushButton::clicked, this, [this, user] { openUserPolicy(user); });
        tile->body()->addWidget(policy);
        for (const JsonObject& agent : agents) {
            const QString agentId = idOf(agent);
            tile->body()->addWidget(gatedSwitch(
                agentNameOf(agent), QStringLiteral("ai-user-grant-") + userId + u'-' + agentId,
                false, true, [this, userId, agentId](bool wished) {
                    m_controller->setUserGrant(userId, agentId, wished);
                }));
        }
        boxes = tile->findChildren<QCheckBox*>();
    }
    // Asks for the employee's value for each agent, whether the boxes were just built or reused.
    // The grants object works out the answer; this method does no merging of department, position
    // and personal settings.
    for (qsizetype i = 0; i < boxes.size(); ++i)
        setSwitch(boxes[i], m_controller->grants().userAgentEnabled(userId, agents[size_t(i)]));
}

void AiManagementPanel::fillRecentUsage(QVBoxLayout* layout)
{
    const auto& usage = m_controller->snapshot()->usage;
    // Counts all the records and not the lines drawn: with 120 records the title says 120 and 30
    // lines follow.
    auto* title = heading(QStringLiteral("近期用量 %1 条").arg(usage.size()));
    title->setObjectName(QStringLiteral("ai-recent-usage-title"));
    layout->addWidget(title);
    for (size_t i = 0; i < usage.size() && i < size_t(kShownRows); ++i) {
        const JsonObject& r = usage[i];
        QWidget* line
            = denseLine(value(r, "model_id") + QStringLiteral(" · ") + value(r, "capability_type"),
                        QStringLiteral("用户 ") + value(r, "user_id") + QStringLiteral(" · ")
                            + value(r, "created_at"),
                        ui::Glyph::progress, zero(r, "credits_used") + QStringLiteral(" 算力"));
        line->setObjectName(QStringLiteral("ai-recent-usage-line"));
        layout->addWidget(line);
    }
}

void AiManagementPanel::fillAudit(QVBoxLayout* layout, const ScopeView& view)
{
    const auto& conversations = m_controller->auditedConversations();
    layout->addWidget(heading(QStringLiteral("企业AI会话 %1 个").arg(conversations.size())));
    layout->addWidget(ui::wrappedLabel(
        QStringLiteral(
            "会话目录需要审计权限；查看消息正文还需敏感内容权限，且每次查看都会记录审计日志。"),
        kGrey));
    if (conversations.empty())
        layout->addWidget(ui::wrappedLabel(QStringLiteral("暂无可审计会话"), kGrey));
    for (const JsonObject& conversation : conversations) {
        const QString id = idOf(conversation);
        const QString title = value(conversation, "title", QStringLiteral("新会话"));
        const QString subtitle = QStringLiteral("员工 ") + value(conversation, "owner_user_id")
            + QStringLiteral(" · ") + zero(conversation, "message_count")
            + QStringLiteral(" 条消息 · ") + value(conversation, "updated_at");
        // The right to sensitive content decides between a card that opens the conversation and a
        // plain line marked as directory only. Both carry the same object name, so a lookup by
        // conversation id works in either view.
        if (view.sensitiveContent) {
            // The whole card is one button; one without id does nothing when pressed.
            auto* card = new QPushButton();
            card->setObjectName(QStringLiteral("ai-audited-conversation-") + id);
            card->setFlat(true);
            card->setStyleSheet(ui::theme::sheet(
                QStringLiteral("QPushButton { background:@assistant.tile; border:1px solid "
                               "@assistant.tileOutline; border-radius:10px; }")));
            auto* inner = new QHBoxLayout(card);
            inner->setContentsMargins(0, 0, 8, 0);
            QWidget* line = denseLine(title, subtitle, ui::Glyph::chat);
            // Lets mouse events pass through to the button below. Without it the line would lie
            // over most of the card and clicks on the text could miss the button.
            line->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(line, 1);
            auto* chevron
                = ui::wrappedLabel(QStringLiteral("›"),
                                   ui::theme::sheet(QStringLiteral(
                                       "color:@assistant.chevron; font-size:@size.sectionTitle;")));
            ui::markDecorative(chevron);
            inner->addWidget(chevron);
            // A push button works out its size from its own text and icon and ignores a layout
            // placed inside it. With no text it would collapse, so the height is taken from the
            // line, plus 4 pixels.
            card->setMinimumHeight(line->sizeHint().height() + 4);
            // The button itself has no text, so its name is put together from the same title and
            // subtitle the line shows.
            card->setAccessibleName(title + u' ' + subtitle);
            // Only asks for the conversation. The messages arrive later through
            // auditedConversationLoaded, which opens the dialog in showAuditedConversation.
            connect(card, &QPushButton::clicked, this,
                    [this, id] { m_controller->viewAuditedConversation(id); });
            layout->addWidget(card);
        } else {
            QWidget* card
                = denseLine(title, subtitle, ui::Glyph::chat, QStringLiteral("仅目录"), true);
            card->setObjectName(QStringLiteral("ai-audited-conversation-") + id);
            // The rename above took the line out of reach of its "#ai-card" rule, so the same look
            // is set again for the new name.
            card->setStyleSheet(
                ui::theme::sheet(
                    QStringLiteral("#%1 { background:@assistant.tile; border:1px solid "
                                   "@assistant.tileOutline; border-radius:10px; }"))
                    .arg(card->objectName()));
            layout->addWidget(card);
        }
    }
    // Of the audit events just the number is shown; the single events are not listed.
    layout->addWidget(
        heading(QStringLiteral("审计操作 %1 条").arg(m_controller->snapshot()->auditEvents.size()),
                15, 700));
}

// ---- Forms and results ----

void AiManagementPanel::openTopUp()
{
    (new AiTopUpForm(m_controller, this))->present();
}

void AiManagementPanel::openRechargeRequest()
{
    (new AiRechargeRequestForm(m_controller, this))->present();
}

void AiManagementPanel::openSupplement(const JsonObject& agent)
{
    (new AiEnterpriseSupplementForm(m_controller, agent, this))->present();
}

void AiManagementPanel::openUserPolicy(const JsonObject& user)
{
    (new AiUserPolicyForm(m_controller, user, this))->present();
}

// A null provider means a new one, from the create button; otherwise the pointer refers to the
// record held by the edit button's handler.
void AiManagementPanel::openProviderForm(const JsonObject* provider)
{
    (new AiProviderForm(m_controller, provider, this))->present();
}

void AiManagementPanel::openAgentForm(const JsonObject* agent)
{
    (new AiAgentForm(m_controller, agent, this))->present();
}

void AiManagementPanel::openAgentTest(const JsonObject& agent)
{
    (new AiAgentTestForm(m_controller, agent, this))->present();
}

// Runs when the controller reports a finished test, which may be well after the test was asked
// for, so the answer gets a dialog of its own.
void AiManagementPanel::showAgentTestResult(const QString& text)
{
    DialogParts parts = makeDialog(this, QStringLiteral("智能体测试结果"), 680,
                                   QStringLiteral("platform-agent-test-result"));
    auto* answer = new QPlainTextEdit(text);
    answer->setObjectName(QStringLiteral("platform-agent-test-answer"));
    // Read-only still lets the user scroll through a long answer, select it and copy it.
    answer->setReadOnly(true);
    answer->setMinimumHeight(220);
    answer->setAccessibleName(QStringLiteral("智能体测试结果"));
    parts.content->addWidget(answer);
    auto* close = button(QStringLiteral("关闭"), ui::ButtonKind::filled);
    parts.actions->addWidget(close);
    connect(close, &QPushButton::clicked, parts.dialog, &QDialog::accept);
    ui::openDismissibleDialog(parts.dialog);
}

void AiManagementPanel::showAuditedConversation(const JsonObject& result)
{
    const JsonObject conversation = mapValue(field(result, "conversation"));
    const std::vector<JsonObject> messages = ai_json::nonEmptyObjects(field(result, "messages"));
    // The message area is fixed at 720 wide, and the dialog is made 48 wider to leave room around
    // it.
    DialogParts parts = makeDialog(this, value(conversation, "title", QStringLiteral("会话记录")),
                                   720 + 48, QStringLiteral("ai-audited-conversation-dialog"));
    auto* area = new QScrollArea();
    area->setFixedSize(720, 520);
    area->setWidgetResizable(true);
    auto* inner = new QWidget();
    auto* list = new QVBoxLayout(inner);
    list->setSpacing(8);
    if (messages.empty()) {
        auto* none = ui::wrappedLabel(QStringLiteral("暂无消息"), kGrey);
        none->setAlignment(Qt::AlignCenter);
        list->addWidget(none, 1);
    }
    // Puts dividers between messages and not before the first or after the last: three messages
    // get two lines.
    bool first = true;
    for (const JsonObject& message : messages) {
        if (!first) {
            auto* divider = new QFrame();
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(
                ui::theme::sheet(QStringLiteral("color:@assistant.tileOutline;")));
            list->addWidget(divider);
        }
        first = false;
        // The test has two outcomes, so a message with any role other than "assistant", or with
        // none, is labelled as the employee's.
        const bool assistant = value(message, "role") == QLatin1String("assistant");
        auto* head = new QHBoxLayout();
        head->addWidget(glyphLabel(assistant ? ui::Glyph::sparkle : ui::Glyph::person));
        head->addWidget(
            ui::wrappedLabel(assistant ? QStringLiteral("智能体") : QStringLiteral("员工"),
                             ui::theme::sheet(QStringLiteral("font-weight:@weight.bold;"))),
            1);
        list->addLayout(head);
        auto* content = ui::wrappedLabel(value(message, "content"));
        // Labels cannot be selected by default; this allows copying from a message with mouse or
        // keyboard and still gives no way to edit it.
        content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        list->addWidget(content);
    }
    // Keeps a short conversation at the top of the fixed-height area instead of spreading the
    // messages over it.
    list->addStretch(1);
    // Comes after the layout has been set up, as QScrollArea expects of a widget it is given.
    area->setWidget(inner);
    parts.content->addWidget(area);
    auto* close = button(QStringLiteral("关闭"), ui::ButtonKind::filled);
    parts.actions->addWidget(close);
    connect(close, &QPushButton::clicked, parts.dialog, &QDialog::accept);
    ui::openDismissibleDialog(parts.dialog);
}

}  // namespace taliro::ai
