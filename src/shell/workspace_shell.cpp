/*
 * Lays out the shell: an app bar and a stack of module pages, with the destinations in a rail when
 * it is wide and in a bottom bar when it is narrow. setConfiguration takes in the module entries,
 * then brings the page stack, the navigation buttons and the view up to date, in that order. A
 * click on a destination goes to the controller, and updateView reads the selection back to set
 * page, highlight and texts. Pages are borrowed: syncPages notes the parent a page came from, and
 * releasePage returns it there.
 */
#include "shell/workspace_shell.h"

#include "core/brand/app_brand.h"
#include "shell/workspace_shell_controller.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/toast_widget.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace taliro {

namespace {

// These are worked out once, as the program's statics are set up, so a later change of the theme's
// colours would not reach them.
const QColor kIconColor = ui::theme::color(ui::theme::kSecondaryText);
const QColor kSelectedIconColor = ui::theme::color(ui::theme::kAccentStrong);
const QColor kOnlineColor = ui::theme::color(ui::theme::kConnected);
const QColor kOfflineColor = ui::theme::color(ui::theme::kDisconnected);
const QColor kBackgroundColor = ui::theme::color(ui::theme::kPageBackground);
constexpr int kRailWidth = 96;
constexpr int kNavIconSize = 24;

// The @names are filled in by ui::theme::sheet. The selectors rely on the object names and the
// navDestination property set in the build methods and makeDestination, so a rename there must be
// made here too.
const char* const kStyle = R"(
QFrame#shell-rail { background: @card; border: none; border-right: 1px solid @outline; }
QLabel#shell-rail-avatar { background: @accent; color: @onAccent; border-radius: 22px;
    font-size: @size.figure; font-weight: @weight.extraBold; }
QToolButton[navDestination="true"] { border: none; border-radius: 14px; padding: 4px 2px;
    color: @secondaryText; font-size: @size.caption; background: transparent; }
QToolButton[navDestination="true"]:hover { background: @quietFill; }
QToolButton[navDestination="true"]:checked { background: @accentTintStrong; color: @accentStrong; font-weight: @weight.bold; }
QToolButton#shell-logout-button, QToolButton#shell-back-button, QToolButton#shell-sync-button {
    border: none; border-radius: 18px; padding: 6px; background: transparent; }
QToolButton#shell-logout-button:hover, QToolButton#shell-back-button:hover,
QToolButton#shell-sync-button:hover { background: @quietFill; }
QFrame#shell-app-bar { background: @card; border: none; border-bottom: 1px solid @outline; }
QLabel#shell-title { font-size: @size.figure; font-weight: @weight.bold; color: @text; }
QLabel#shell-app-name { font-size: @size.caption; color: @mutedText; }
QLabel#shell-connection-text { font-size: @size.small; font-weight: @weight.semiBold; }
QLabel#shell-user-name { font-size: @size.body; font-weight: @weight.bold; color: @text; }
QFrame#shell-bottom-bar { background: @card; border: none; border-top: 1px solid @outline; }
)";

// Where the page stack sits: the shown page fills it, and where the window is smaller than the
// page's least size the page keeps that size and scrolls here. So a page's least size never
// reaches the window: nothing a page shows (a panel, a banner) can grow the window past its
// screen; the page gives way instead. Only the shown page counts, not the hidden ones.
class PageViewport : public QScrollArea
{
public:
    PageViewport(QStackedWidget* stack, QWidget* parent) : QScrollArea(parent), m_stack(stack)
    {
        setObjectName(QStringLiteral("shell-page-viewport"));
        setFrameShape(QFrame::NoFrame);
        // A frame around the pages, not a stop of its own.
        setFocusPolicy(Qt::NoFocus);
        // The shell's page colour shows through.
        viewport()->setAutoFillBackground(false);
        // This also makes the scroll area filter the stack's events, which is how eventFilter sees
        // its layout requests. The area is not told to resize its widget, so the stack's size is
        // left to fit.
        setWidget(m_stack);
        connect(m_stack, &QStackedWidget::currentChanged, this, &PageViewport::fit);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }

    // The event is still passed on, because QScrollArea does its own work with the events of its
    // widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A page's least size changed (it showed a panel, say).
        if (watched == m_stack && event->type() == QEvent::LayoutRequest)
            fit();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // Gives the stack the viewport's size, widened to what the shown page needs. With a viewport
    // of 800 x 600 and a page needing 900 x 400 the stack becomes 900 x 600 and scrolls sideways
    // only.
    void fit()
    {
        QSize size = viewport()->size();
        if (const QWidget* page = m_stack->currentWidget()) {
            const QSize least = page->minimumSize().expandedTo(page->minimumSizeHint());
            // The size hint may exceed a maximum set on the page, and the maximum wins. Without
            // that bound the stack would grow past what the page can fill.
            size = size.expandedTo(least.boundedTo(page->maximumSize()));
        }
        // Layout requests come often and mostly change nothing here, so the stack is resized only
        // for a new size.
        if (m_stack->size() != size)
            m_stack->resize(size);
    }

    QStackedWidget* m_stack;
};

// Turns "a.b" into "a-b" for use at the end of an object name.
QString destinationSuffix(const QString& id)
{
    QString suffix = id;
    suffix.replace(QLatin1Char('.'), QLatin1Char('-'));
    return suffix;
}

}  // namespace

QString WorkspaceShell::Entry::id() const
{
    return module.definition ? module.definition->id : QString();
}

bool WorkspaceShell::Entry::primary() const
{
    return module.definition && module.definition->primary;
}

WorkspaceShell::WorkspaceShell(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspace-shell"));
    // The shell's own look is set on its bars, not on the shell: a style sheet on an ancestor of
    // the page stack would make Qt style every widget of every page again as it enters the stack.
    QPalette background = palette();
    background.setColor(QPalette::Window, kBackgroundColor);
    setPalette(background);
    setAutoFillBackground(true);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    buildRail();
    outer->addWidget(m_rail);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildAppBar();
    column->addWidget(m_appBar);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("shell-page-stack"));
    column->addWidget(new PageViewport(m_stack, this), 1);
    buildBottomBar();
    column->addWidget(m_bottomBar);
    outer->addLayout(column, 1);

    // A destination shows its ring only while the keyboard is on it: a click moves the focus to
    // the clicked destination without a ring, so only the filled one looks chosen.
    const QString style = ui::theme::sheet(QString::fromUtf8(kStyle))
        + ui::focusOutlineRule(QStringLiteral(
            "QToolButton[navDestination=\"true\"], QToolButton#shell-logout-button,"
            " QToolButton#shell-back-button, QToolButton#shell-sync-button"));
    for (QWidget* bar : {static_cast<QWidget*>(m_rail), static_cast<QWidget*>(m_appBar),
                         static_cast<QWidget*>(m_bottomBar)})
        bar->setStyleSheet(style);

    // Made after the bars and the stack, so it lies above these siblings. It must exist before the
    // next two calls, as updateView sets its bottom inset.
    m_toast = new ui::Toast(this);
    applyLayoutMode(width());
    updateView();
}

// The child widgets are still alive in this body, as QWidget deletes them afterwards. Each release
// shortens the stack by one, so taking index 0 again and again ends the loop.
WorkspaceShell::~WorkspaceShell()
{
    // The pages outlive the shell: give them back before the stack would delete them.
    while (m_stack->count() > 0)
        releasePage(m_stack->widget(0));
}

ui::ToastHost* WorkspaceShell::toastHost() const
{
    return m_toast;
}

void WorkspaceShell::buildRail()
{
    m_rail = new QFrame(this);
    m_rail->setObjectName(QStringLiteral("shell-rail"));
    m_rail->setFixedWidth(kRailWidth);
    auto* layout = new QVBoxLayout(m_rail);
    layout->setContentsMargins(8, 18, 8, 16);
    layout->setSpacing(6);

    m_avatar = new QLabel(m_rail);
    m_avatar->setObjectName(QStringLiteral("shell-rail-avatar"));
    m_avatar->setFixedSize(44, 44);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setTextFormat(Qt::PlainText);
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    layout->addSpacing(14);

    // Left empty here; rebuildNavigation fills it. The stretch after it takes the spare height and
    // keeps the sign-out button at the bottom.
    m_railDestinations = new QVBoxLayout;
    m_railDestinations->setContentsMargins(0, 0, 0, 0);
    m_railDestinations->setSpacing(4);
    layout->addLayout(m_railDestinations);
    layout->addStretch(1);

    m_logoutButton = new QToolButton(m_rail);
    m_logoutButton->setObjectName(QStringLiteral("shell-logout-button"));
    ui::nameIconControl(m_logoutButton, QStringLiteral("退出登录"));
    m_logoutButton->setIcon(ui::glyphIcon(ui::Glyph::logout, kIconColor));
    m_logoutButton->setIconSize(QSize(kNavIconSize, kNavIconSize));
    m_logoutButton->setCursor(Qt::PointingHandCursor);
    connect(m_logoutButton, &QToolButton::clicked, this, [this] {
        // Emitted from the event loop, once the click is fully handled. A receiver that deletes
        // the shell therefore does not destroy the button in the middle of its own signal.
        QMetaObject::invokeMethod(this, &WorkspaceShell::logoutRequested, Qt::QueuedConnection);
    });
    layout->addWidget(m_logoutButton, 0, Qt::AlignHCenter);
}

void WorkspaceShell::buildAppBar()
{
    m_appBar = new QFrame(this);
    m_appBar->setObjectName(QStringLiteral("shell-app-bar"));
    m_appBar->setMinimumHeight(64);
    auto* layout = new QHBoxLayout(m_appBar);
    layout->setContentsMargins(12, 8, 0, 8);
    layout->setSpacing(8);

    m_backButton = new QToolButton(m_appBar);
    m_backButton->setObjectName(QStringLiteral("shell-back-button"));
    ui::nameIconControl(m_backButton, QStringLiteral("返回"));
    m_backButton->setIcon(ui::glyphIcon(ui::Glyph::back, kIconColor));
    m_backButton->setIconSize(QSize(22, 22));
    m_backButton->setCursor(Qt::PointingHandCursor);
    connect(m_backButton, &QToolButton::clicked, this, [this] {
        // The controller is looked up at the click, not captured, because setConfiguration can
        // replace it or set it to null.
        if (m_controller)
            m_controller->goBack();
    });
    layout->addWidget(m_backButton);

    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(4, 0, 0, 0);
    titles->setSpacing(0);
    m_title = new QLabel(m_appBar);
    m_title->setObjectName(QStringLiteral("shell-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_appNameLine = new QLabel(m_appBar);
    m_appNameLine->setObjectName(QStringLiteral("shell-app-name"));
    m_appNameLine->setTextFormat(Qt::PlainText);
    // Equal stretches above and below keep the title centred in height when updateView hides the
    // app name under it.
    titles->addStretch(1);
    titles->addWidget(m_title);
    titles->addWidget(m_appNameLine);
    titles->addStretch(1);
    layout->addLayout(titles);
    layout->addStretch(1);

    m_connectionIcon = new QLabel(m_appBar);
    m_connectionIcon->setObjectName(QStringLiteral("shell-connection-icon"));
    m_connectionIcon->setFixedSize(22, 22);
    layout->addWidget(m_connectionIcon);
    m_connectionText = new QLabel(m_appBar);
    m_connectionText->setObjectName(QStringLiteral("shell-connection-text"));
    layout->addWidget(m_connectionText);
    layout->addSpacing(4);

    m_syncButton = new QToolButton(m_appBar);
    m_syncButton->setObjectName(QStringLiteral("shell-sync-button"));
    ui::nameIconControl(m_syncButton, QStringLiteral("同步服务器数据"));
    m_syncButton->setIcon(ui::glyphIcon(ui::Glyph::sync, kIconColor));
    m_syncButton->setIconSize(QSize(22, 22));
    m_syncButton->setCursor(Qt::PointingHandCursor);
    // Unlike sign-out, this is passed on directly, so its receivers run inside the click.
    connect(m_syncButton, &QToolButton::clicked, this, &WorkspaceShell::refreshRequested);
    layout->addWidget(m_syncButton);

    m_userNameLabel = new QLabel(m_appBar);
    m_userNameLabel->setObjectName(QStringLiteral("shell-user-name"));
    m_userNameLabel->setTextFormat(Qt::PlainText);
    m_userNameLabel->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    m_userNameLabel->setContentsMargins(4, 0, 18, 0);
    layout->addWidget(m_userNameLabel, 0, Qt::AlignVCenter);
}

void WorkspaceShell::buildBottomBar()
{
    m_bottomBar = new QFrame(this);
    m_bottomBar->setObjectName(QStringLiteral("shell-bottom-bar"));
    m_bottomDestinations = new QHBoxLayout(m_bottomBar);
    m_bottomDestinations->setContentsMargins(8, 6, 8, 6);
    m_bottomDestinations->setSpacing(4);
}

// Can be called again at any time with a new list. The steps at the end depend on each other:
// updateView chooses among the pages syncPages put in the stack and checks the buttons
// rebuildNavigation made.
void WorkspaceShell::setConfiguration(std::vector<WorkspaceModuleEntry> entries,
                                      WorkspaceShellController* controller, const QString& appName,
                                      const QString& userName, bool online)
{
    const bool first = !m_configured;
    m_configured = true;

    // The same controller keeps its one connection. Connecting it again on each call would run
    // updateView several times for a single change.
    if (controller != m_controller) {
        if (m_controller)
            disconnect(m_controller, nullptr, this, nullptr);
        m_controller = controller;
        if (m_controller)
            connect(m_controller, &WorkspaceShellController::changed, this,
                    &WorkspaceShell::updateView);
    }

    // The entries are built anew, so a page made earlier by a factory stays in the stack only if
    // the new list names it as its page. Pointers from visibleEntry and primaryEntries end here.
    m_entries.clear();
    for (const WorkspaceModuleEntry& entry : entries) {
        // Hidden modules are dropped here, so whatever is in m_entries counts as visible. Locked
        // ones stay and are handled where they are shown or clicked.
        if (!entry.module.definition || entry.module.state == ModuleAccessState::hidden)
            continue;
        m_entries.push_back(Entry{entry.module, entry.page, entry.makePage});
    }
    m_appName = appName;
    m_userName = userName;
    m_online = online;

    syncPages();
    rebuildNavigation();
    updateView();
    // The first configuration leaves the controller's selection alone; later ones may have removed
    // the selected module.
    if (!first)
        ensureSelectionVisible();
}

// Makes the stack hold the pages of m_entries, each once and in entry order. Entries whose page is
// not made yet are passed over, so a stack index is not an entry index.
void WorkspaceShell::syncPages()
{
    std::vector<QWidget*> wanted;
    for (const Entry& entry : m_entries) {
        QWidget* page = entry.page;
        // Two modules may share one page, which takes the place of the first of them.
        if (page && std::find(wanted.begin(), wanted.end(), page) == wanted.end())
            wanted.push_back(page);
    }
    // Walked from the end, because a release moves the pages after it down by one.
    for (int i = m_stack->count() - 1; i >= 0; --i) {
        QWidget* page = m_stack->widget(i);
        if (std::find(wanted.begin(), wanted.end(), page) == wanted.end())
            releasePage(page);
    }
    // Before step i the places below i are already right. With B, A in the stack and A, B wanted,
    // step 0 moves A from 1 to 0 and step 1 finds B in place.
    for (int i = 0; i < int(wanted.size()); ++i) {
        QWidget* page = wanted[std::size_t(i)];
        const int at = m_stack->indexOf(page);
        if (at == i)
            continue;
        if (at >= 0) {
            // Removing the current page makes the stack choose another for the moment; updateView
            // sets the right one after syncPages returns.
            m_stack->removeWidget(page);
        } else {
            // A page made in the stack came from nowhere else: it leaves without a parent.
            m_previousParents.insert(
                page, page->parentWidget() == m_stack ? nullptr : page->parentWidget());
            // A page deleted elsewhere leaves the stack by itself, but its record would stay
            // behind under a dead pointer.
            connect(page, &QObject::destroyed, this,
                    [this, page] { m_previousParents.remove(page); });
        }
        m_stack->insertWidget(i, page);
    }
}

// Takes a page out of the stack and gives it back hidden to the parent it had before. The stack
// must let go first, and removing a widget from it does not change the widget's parent.
void WorkspaceShell::releasePage(QWidget* page)
{
    m_stack->removeWidget(page);
    // Ends the connection made in syncPages, so a page that comes back later is not connected
    // twice.
    disconnect(page, &QObject::destroyed, this, nullptr);
    const QPointer<QWidget> previous = m_previousParents.take(page);
    page->hide();
    // The former parent is held by a QPointer: if it has been deleted meanwhile, the page is left
    // without a parent.
    page->setParent(previous.data());
}

QToolButton* WorkspaceShell::makeDestination(const Entry& entry, const QString& objectName,
                                             QWidget* parent, Qt::Orientation orientation)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    // The destination rules in kStyle match on this property, for rail and bottom bar alike.
    button->setProperty("navDestination", true);
    button->setProperty("moduleId", entry.id());
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setText(entry.module.definition->label);
    button->setIconSize(QSize(kNavIconSize, kNavIconSize));
    button->setCursor(Qt::PointingHandCursor);
    // A click takes the focus along (a tool button's own policy leaves it where it was).
    button->setFocusPolicy(Qt::StrongFocus);
    // The first two parts of the name form the group: "shell-rail-a" and "shell-rail-b" both give
    // "shell-rail". Rail and bottom bar are thus separate groups, whatever follows in the name.
    ui::setArrowKeyGroup(button, objectName.section(QLatin1Char('-'), 0, 1), orientation);
    // Copied for the click handler, because the entry lives in m_entries and is gone after the
    // next configuration, while the button may stay.
    const QString id = entry.id();
    connect(button, &QToolButton::clicked, this, [this, id] { selectFromNavigation(id); });
    return button;
}

// Makes the buttons again only when something they show has changed. Otherwise the present ones
// stay, and keep the keyboard focus with them.
void WorkspaceShell::rebuildNavigation()
{
    const std::vector<const Entry*> primary = primaryEntries();
    // These are the parts of an entry the buttons depend on. Anything more that a button is to
    // show must be added here, or a change of it alone would not rebuild them.
    QStringList keyParts;
    for (const Entry* entry : primary) {
        keyParts << entry->id() << entry->module.definition->label
                 << entry->module.definition->iconName
                 << (entry->locked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The separator keeps neighbouring parts apart: "ab", "c" and "a", "bc" would otherwise give
    // the same key.
    const QString key = keyParts.join(QChar(0x1F));
    if (key == m_navigationKey)
        return;
    m_navigationKey = key;

    // A click on one of these buttons may lead here (the root reconfiguring on a selection), so
    // they go with the event loop, not at once.
    for (const auto& [id, button] : std::as_const(m_railButtons)) {
        // Hidden at once, so the old buttons do not stand beside the new ones until the event loop
        // deletes them.
        button->hide();
        button->deleteLater();
    }
    for (const auto& [id, button] : std::as_const(m_bottomButtons)) {
        button->hide();
        button->deleteLater();
    }
    m_railButtons.clear();
    m_bottomButtons.clear();

    for (const Entry* entry : primary) {
        QToolButton* rail = makeDestination(
            *entry, QStringLiteral("shell-rail-") + destinationSuffix(entry->id()), m_rail,
            Qt::Vertical);
        // The rail is 96 wide with margins of 8 on both sides, which leaves the 80 given here.
        rail->setFixedSize(kRailWidth - 16, 60);
        m_railDestinations->addWidget(rail, 0, Qt::AlignHCenter);
        m_railButtons.append({entry->id(), rail});
    }
    // The bottom bar takes the first kBottomDestinations primary modules, or fewer when there are
    // not that many. The rail has them all.
    for (std::size_t i = 0; i < primary.size() && i < std::size_t(kBottomDestinations); ++i) {
        const Entry* entry = primary[i];
        QToolButton* bottom = makeDestination(
            *entry, QStringLiteral("shell-bottom-") + destinationSuffix(entry->id()), m_bottomBar,
            Qt::Horizontal);
        bottom->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        bottom->setFixedHeight(58);
        // Set once here, as a bottom button shows the same glyph whether locked or not. A rail
        // button gets its icon in updateView, where lock and selection decide it.
        bottom->setIcon(ui::glyphIcon(ui::glyphForIconName(entry->module.definition->iconName),
                                      kIconColor, kSelectedIconColor));
        m_bottomDestinations->addWidget(bottom, 1);
        m_bottomButtons.append({entry->id(), bottom});
    }

    // Tab walks the rail from the top, then sign-out, back and sync, then the page.
    QWidget* previous = nullptr;
    for (const auto& [id, button] : std::as_const(m_railButtons)) {
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    // Without rail buttons there is nothing to chain from, and the order stays as it was.
    if (previous) {
        setTabOrder(previous, m_logoutButton);
        setTabOrder(m_logoutButton, m_backButton);
        setTabOrder(m_backButton, m_syncButton);
    }
}

// Gives the page of a module and makes it first if need be. The result is null for an unknown id,
// for an entry with neither page nor factory, and when the factory gives none.
QWidget* WorkspaceShell::pageToShow(const QString& id)
{
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& e) { return e.id() == id; });
    if (entry == m_entries.end())
        return nullptr;
    if (!entry->page && entry->makePage) {
        // Made the first time it is shown, then kept like every other page.
        const auto make = std::move(entry->makePage);
        // Cleared before the call, since a moved-from function need not be empty. A factory that
        // gives no page is therefore not run again for this entry.
        entry->makePage = nullptr;
        entry->page = make();
        // Puts the new page into the stack at its entry's place; updateView looks for it there
        // before showing it.
        if (entry->page)
            syncPages();
    }
    return entry->page;
}

// Sets what the shell shows from the controller and the stored fields alone, so it can be called
// after any change and repeated without harm to the result.
void WorkspaceShell::updateView()
{
    const QString selected = selectedModuleId();

    // The page stack: the selected module's page, else the first visible one.
    const Entry* shown = visibleEntry(selected);
    QWidget* page = shown ? pageToShow(selected) : nullptr;
    // A selected module without a page leaves the first page of the stack showing, or none while
    // the stack is empty.
    if (!page || m_stack->indexOf(page) < 0)
        page = m_stack->count() > 0 ? m_stack->widget(0) : nullptr;
    if (page && m_stack->currentWidget() != page)
        m_stack->setCurrentWidget(page);
    // The module whose page is shown: the navigation highlights it, or nothing when it has no
    // destination (a module opened from the module centre, or one left out of the bottom bar).
    QString shownId = shown && shown->page.data() == page ? selected : QString();
    // Runs when the page shown is not the selected module's own, and finds the first entry that
    // has it. If the first page in the stack stands in, its module is highlighted, not the
    // selected one.
    for (auto entry = m_entries.cbegin(); shownId.isEmpty() && page && entry != m_entries.cend();
         ++entry) {
        if (entry->page.data() == page)
            shownId = entry->id();
    }

    // Rail: the shown primary module, or none.
    const std::vector<const Entry*> primary = primaryEntries();
    for (const auto& [id, button] : std::as_const(m_railButtons)) {
        const bool checked = id == shownId;
        // Checking a button from code does not emit clicked, so this does not lead back into
        // selectFromNavigation.
        button->setChecked(checked);
        const auto found = std::find_if(primary.begin(), primary.end(),
                                        [&](const Entry* e) { return e->id() == id; });
        if (found == primary.end())
            continue;
        const Entry* entry = *found;
        // The lock gives way to the module's own glyph while its page is shown.
        const ui::Glyph glyph = entry->locked() && !checked
            ? ui::Glyph::lock
            : ui::glyphForIconName(entry->module.definition->iconName);
        // A new icon is drawn afresh: set one only where the glyph changes.
        const QVariant shownGlyph = button->property("shownGlyph");
        // A property not yet set reads as 0 through toInt, which could equal a real glyph's
        // number, so isValid is asked first.
        if (!shownGlyph.isValid() || shownGlyph.toInt() != int(glyph)) {
            button->setIcon(ui::glyphIcon(glyph, kIconColor, kSelectedIconColor));
            button->setProperty("shownGlyph", int(glyph));
        }
        // The lock a sighted user sees, in words.
        const QString lockText = entry->locked() ? QStringLiteral("暂无权限") : QString();
        if (button->accessibleDescription() != lockText)
            button->setAccessibleDescription(lockText);
    }
    // Bottom bar: the shown one of the five, else none.
    for (const auto& [id, button] : std::as_const(m_bottomButtons))
        button->setChecked(id == shownId);

    // Rail head.
    const QString grapheme = firstGrapheme(m_appName.trimmed());
    // A name that is empty or only spaces has no letter to offer, and a fixed one stands in.
    const QString letter = grapheme.isEmpty() ? QStringLiteral("塔") : grapheme;
    m_avatar->setText(letter);
    m_avatar->setToolTip(m_appName);
    // Named by the name it stands for; the letter it shows is its description.
    m_avatar->setAccessibleName(m_appName.trimmed().isEmpty() ? letter : m_appName);
    m_avatar->setAccessibleDescription(letter);

    // App bar.
    m_backButton->setVisible(m_controller && m_controller->canGoBack());
    m_title->setText(shown ? shown->module.definition->label : QStringLiteral("消息"));
    m_appNameLine->setText(m_appName);
    m_appNameLine->setVisible(m_wide && !m_appName.isEmpty());
    if (m_onlineShown != m_online) {
        // Drawn (and styled) only when the state changes, not on every selection.
        m_onlineShown = m_online;
        const QColor connectionColor = m_online ? kOnlineColor : kOfflineColor;
        ui::showStateIcon(
            m_connectionIcon,
            ui::glyphIcon(m_online ? ui::Glyph::cloudCheck : ui::Glyph::cloudOff, connectionColor)
                .pixmap(22, 22),
            m_online ? QStringLiteral("已连接") : QStringLiteral("离线"));
        m_connectionText->setText(m_online ? QStringLiteral("已连接") : QStringLiteral("离线"));
        m_connectionText->setStyleSheet(QStringLiteral("color: %1;").arg(connectionColor.name()));
    }
    m_connectionText->setVisible(m_wide);
    m_userNameLabel->setText(m_userName);

    // Keep the snack bar clear of the bottom bar.
    m_toast->setBottomInset(m_wide ? 0 : m_bottomBar->sizeHint().height());
}

void WorkspaceShell::applyLayoutMode(int width)
{
    const bool wide = width >= kWideLayoutWidth;
    // The bars are checked beside m_wide, so the call goes on when they do not yet match the mode,
    // as when neither has been shown.
    if (wide == m_wide && m_rail->isHidden() == !wide && m_bottomBar->isHidden() == wide)
        return;
    // Set before updateView, which reads it for the texts of the app bar and the inset of the
    // toast.
    m_wide = wide;
    m_rail->setVisible(wide);
    m_bottomBar->setVisible(!wide);
    updateView();
}

void WorkspaceShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show places the focus; after being hidden and shown again the shell leaves it
    // where it is.
    if (m_focusPlaced)
        return;
    m_focusPlaced = true;
    // A keyboard user starts on the selected destination (the sign-in screen that held the focus
    // goes away with the event loop).
    QMetaObject::invokeMethod(this, &WorkspaceShell::focusSelectedDestination,
                              Qt::QueuedConnection);
}

void WorkspaceShell::focusSelectedDestination()
{
    const QWidget* focus = QApplication::focusWidget();
    // A visible widget of the shell that already has the focus keeps it. This runs later than the
    // show, so something may have taken the focus by then.
    if (focus && isAncestorOf(focus) && focus->isVisible())
        return;
    const auto& buttons = m_wide ? m_railButtons : m_bottomButtons;
    for (const auto& [id, button] : buttons) {
        if (button->isChecked() && button->isVisible()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // No destination is checked when the shown module has none in this bar, so the first one takes
    // the focus.
    if (!buttons.isEmpty())
        buttons.first().second->setFocus(Qt::OtherFocusReason);
}

void WorkspaceShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs for each resize, but goes further only when the width crosses kWideLayoutWidth, or the
    // bars do not match it.
    applyLayoutMode(event->size().width());
}

// The id belongs to the clicked button's handler. It stays valid even if the selection rebuilds
// the navigation, because the old buttons are deleted later from the event loop.
void WorkspaceShell::selectFromNavigation(const QString& id)
{
    const Entry* entry = visibleEntry(id);
    // A locked module shows a message and the selection stays. The entry is not used after select,
    // which may lead to a new configuration and replace m_entries.
    if (entry && entry->locked())
        m_toast->showToast(kLockedText);
    else if (entry && m_controller)
        m_controller->select(id);
    // A checkable button toggled itself; show the real selection again.
    updateView();
}

// Sends the controller home when a new configuration no longer has the selected module. A locked
// module still counts as visible and keeps the selection.
void WorkspaceShell::ensureSelectionVisible()
{
    if (m_controller && !visibleEntry(m_controller->selectedModuleId()))
        m_controller->select(WorkspaceShellController::kHomeModuleId, true);
}

// Without a controller the home module counts as selected, so the shell can be drawn before it is
// configured.
QString WorkspaceShell::selectedModuleId() const
{
    return m_controller ? m_controller->selectedModuleId()
                        : WorkspaceShellController::kHomeModuleId;
}

// The pointer leads into m_entries and must not be kept past the next setConfiguration. If an id
// occurs twice, the first entry is found.
const WorkspaceShell::Entry* WorkspaceShell::visibleEntry(const QString& id) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id() == id)
            return &entry;
    }
    return nullptr;
}

// Keeps the order of the configuration, which is the order of the destinations. As with
// visibleEntry, the pointers are for use at once.
std::vector<const WorkspaceShell::Entry*> WorkspaceShell::primaryEntries() const
{
    std::vector<const Entry*> primary;
    for (const Entry& entry : m_entries) {
        if (entry.primary())
            primary.push_back(&entry);
    }
    return primary;
}

// A page created with this parent is recorded by syncPages as having had none, so releasePage
// leaves it parentless instead of returning it to the stack.
QWidget* WorkspaceShell::pageParent() const
{
    return m_stack;
}

// Null while the stack is empty, for example before the first configuration.
QWidget* WorkspaceShell::currentPage() const
{
    return m_stack->currentWidget();
}

// Includes locked modules and those that are not primary, in the order of the configuration.
QStringList WorkspaceShell::visibleModuleIds() const
{
    QStringList ids;
    for (const Entry& entry : m_entries)
        ids << entry.id();
    return ids;
}

}  // namespace taliro
