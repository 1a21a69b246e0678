// The shell controller headless, and the workspace shell offscreen: layouts, navigation,
// history, locked modules, the selection check and the long-lived pages.

#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "ui/accessibility.h"
#include "ui/toast_widget.h"

#include "find_child.h"
#include "shell/module_table_fixture.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <map>

using namespace taliro;
using taliro::testing::child;

namespace {

// Pages owned by the test (as the root's page switch owns them), one line edit each.
struct Fixture
{
    // The entries handed to the shell hold pointers into this deque, so it is filled once and must
    // not change or go away while a shell still uses them.
    std::deque<AppModuleDefinition> definitions = testing::shellModuleTable();
    // These unique_ptrs own the pages even while a shell has them mounted as child widgets. A page
    // must therefore be out of any Qt parent before that parent is destroyed, or it would be
    // deleted twice.
    std::map<QString, std::unique_ptr<QLineEdit>> pages;
    // Lives in the fixture, so a shell declared after the fixture is destroyed before the
    // controller it follows.
    WorkspaceShellController controller;

    Fixture()
    {
        // One page per row of the table, which is what lets entries() look up every id that is not
        // hidden.
        for (const AppModuleDefinition& definition : definitions) {
            auto page = std::make_unique<QLineEdit>();
            page->setObjectName(QStringLiteral("page-") + definition.id);
            pages[definition.id] = std::move(page);
        }
    }

    // Every module enabled except those named: locked or left out (hidden).
    std::vector<WorkspaceModuleEntry> entries(const QStringList& locked = {},
                                              const QStringList& hidden = {})
    {
        // The list keeps the order of the table, and with it the order of the buttons and of the
        // pages in the stack.
        std::vector<WorkspaceModuleEntry> list;
        for (const AppModuleDefinition& definition : definitions) {
            // Hidden is tested before locked, so an id named in both lists is left out altogether.
            if (hidden.contains(definition.id))
                continue;
            const ModuleAccessState state = locked.contains(definition.id)
                ? ModuleAccessState::locked
                : ModuleAccessState::enabled;
            // Both pointers are borrowed from the fixture. The lookup uses at(), which throws if a
            // test has erased the page of a module that is not hidden.
            list.push_back({ResolvedAppModule{&definition, state}, pages.at(definition.id).get()});
        }
        return list;
    }

    // Throws for an unknown or erased id instead of adding an empty page, as operator[] would.
    QLineEdit* page(const QString& id) { return pages.at(id).get(); }
};

// Collects the texts in the order in which findChildren meets the buttons, so a comparison with a
// list checks the order of the destinations as well as their labels.
QStringList shownButtonTexts(QWidget& shell, const QString& prefix)
{
    QStringList texts;
    for (QToolButton* button : shell.findChildren<QToolButton*>()) {
        // isHidden() asks about the button itself. isVisible() would be false for every button
        // until the shell is on screen, and for those in a bar that the current layout does not
        // show.
        if (button->objectName().startsWith(prefix) && !button->isHidden())
            texts << button->text();
    }
    return texts;
}

// Returns object names, not texts, so a failed comparison tells a rail button from a bottom bar
// button with the same label. An empty list means that no destination is highlighted.
QStringList checkedButtons(QWidget& shell, const QString& prefix)
{
    QStringList names;
    for (QToolButton* button : shell.findChildren<QToolButton*>()) {
        if (button->objectName().startsWith(prefix) && !button->isHidden() && button->isChecked())
            names << button->objectName();
    }
    return names;
}

// Tests that ask isVisible() or send mouse clicks call this first, since a child widget is visible
// only once its window is. It returns void because QVERIFY leaves a function with a bare return.
void showAt(QWidget& shell, int width, int height)
{
    shell.resize(width, height);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QCoreApplication::sendPostedEvents();  // pending layout requests
}

}  // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own controller or
// fixture, so no selection, history or page carries over from one test to the next.
class WorkspaceShellTest : public QObject
{
    Q_OBJECT

private slots:
    // Called once before the first test function, so the accessibility support is in place before
    // any shell is built.
    void initTestCase() { ui::installAccessibility(); }
    void controllerWalksTheHistory();
    void controllerIgnoresTheCurrentSelection();
    void controllerReplaceKeepsTheHistory();
    void controllerResetAlwaysNotifies();

    // The _data slot is not a test: it fills a table, and the slot of the same name without the
    // suffix then runs once for each row.
    void layoutFollowsTheWidth_data();
    void layoutFollowsTheWidth();
    void destinationsAreThePrimaryModules();
    void backArrowWalksTheHistory();
    void lockedEntryShowsTheToastAndKeepsTheSelection();
    void hiddenSelectedModuleFallsBackToMessages();
    void firstConfigurationKeepsAnUnknownSelection();
    void narrowLayoutHighlightsOnlyTheShownModule();
    void nonPrimarySelectionHighlightsNoRailDestination();
    void avatarShowsTheFirstCharacter_data();
    void avatarShowsTheFirstCharacter();
    void appBarShowsStateAndSignalsActions();
    void controlsWithoutTextAreNamed_data();
    void controlsWithoutTextAreNamed();
    void pagesStayMountedAcrossConfigurations();
    void pagesOutliveTheShell();
    void pagesAreMadeWhenFirstShown();
    void newControllerIsFollowedAndChecked();
    void rootMayReconfigureOrDestroyTheShellFromItsSignals();
};

// ---- controller -------------------------------------------------------------------------------

void WorkspaceShellTest::controllerWalksTheHistory()
{
    // A new controller starts on "messages" with an empty history, and the tests below count on
    // that start.
    WorkspaceShellController controller;
    QSignalSpy changed(&controller, &WorkspaceShellController::changed);
    QCOMPARE(controller.selectedModuleId(), QStringLiteral("messages"));
    QVERIFY(!controller.canGoBack());

    controller.select(QStringLiteral("module_center"));
    controller.select(QStringLiteral("customers"));
    // The history holds the modules that were left, oldest first, and not the current one. Going
    // from "messages" through "module_center" to "customers" leaves the first two in it.
    QCOMPARE(controller.history(),
             (QStringList{QStringLiteral("messages"), QStringLiteral("module_center")}));
    QCOMPARE(changed.count(), 2);

    // Each step back takes the newest entry off the history and makes it the selection, without
    // recording the module it leaves. Two entries therefore allow exactly two steps.
    controller.goBack();
    QCOMPARE(controller.selectedModuleId(), QStringLiteral("module_center"));
    QVERIFY(controller.canGoBack());
    controller.goBack();
    QCOMPARE(controller.selectedModuleId(), QStringLiteral("messages"));
    QVERIFY(!controller.canGoBack());
    // Two selections and two steps back, with one notification each.
    QCOMPARE(changed.count(), 4);

    // Nothing left to go back to: no change, no notification.
    controller.goBack();
    QCOMPARE(controller.selectedModuleId(), QStringLiteral("messages"));
    QCOMPARE(changed.count(), 4);
}

void WorkspaceShellTest::controllerIgnoresTheCurrentSelection()
{
    WorkspaceShellController controller;
    controller.select(QStringLiteral("tasks"));
    // The spy is attached after the first selection, so its count covers only the two repeated
    // calls.
    QSignalSpy changed(&controller, &WorkspaceShellController::changed);
    controller.select(QStringLiteral("tasks"));
    // The second argument asks to replace the current selection. Naming the module that is already
    // selected does nothing in that mode either.
    controller.select(QStringLiteral("tasks"), true);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(controller.history(), QStringList{QStringLiteral("messages")});
}

void WorkspaceShellTest::controllerReplaceKeepsTheHistory()
{
    WorkspaceShellController controller;
    controller.select(QStringLiteral("tasks"));
    QSignalSpy changed(&controller, &WorkspaceShellController::changed);
    // Replacing drops "tasks" without recording it, so the history still holds just "messages",
    // and "tasks" cannot be reached by going back. The id is not in the test table: a controller
    // on its own accepts it, and only a shell compares the selection with its modules.
    controller.select(QStringLiteral("files"), true);
    QCOMPARE(controller.selectedModuleId(), QStringLiteral("files"));
    QCOMPARE(controller.history(), QStringList{QStringLiteral("messages")});
    QCOMPARE(changed.count(), 1);
}

void WorkspaceShellTest::controllerResetAlwaysNotifies()
{
    WorkspaceShellController controller;
    controller.select(QStringLiteral("tasks"));
    controller.select(QStringLiteral("messages"));
    // Returning to "messages" through select() is a new step, not a step back, so the history is
    // now "messages", "tasks".
    QCOMPARE(controller.history().size(), 2);
    QSignalSpy changed(&controller, &WorkspaceShellController::changed);
    // The selection stays the same here, but the history is emptied, and followers have to hear of
    // that to update things such as the back arrow.
    controller.reset();  // "messages" is already selected
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.selectedModuleId(), QStringLiteral("messages"));
    QVERIFY(controller.history().isEmpty());
    // This time neither the selection nor the history changes, and the signal is still sent:
    // unlike select(), reset() does not compare first.
    controller.reset();
    QCOMPARE(changed.count(), 2);
}

// ---- shell ------------------------------------------------------------------------------------

void WorkspaceShellTest::layoutFollowsTheWidth_data()
{
    // The rows sit on both sides of the limit: 900 is the narrowest wide layout and 899 the widest
    // narrow one.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("1280") << 1280 << true;
    QTest::newRow("900") << 900 << true;
    QTest::newRow("899") << 899 << false;
    QTest::newRow("600") << 600 << false;
}

void WorkspaceShellTest::layoutFollowsTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    Fixture f;
    WorkspaceShell shell;
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    // The checks below use isVisible(), so the shell must be on screen with its layout settled
    // before they run.
    showAt(shell, width, 700);

    QCOMPARE(shell.isWideLayout(), wide);
    QCOMPARE(child<QWidget>(shell, QStringLiteral("shell-rail"))->isVisible(), wide);
    // Exactly one of the two navigation bars is shown at any tested width.
    QCOMPARE(child<QWidget>(shell, QStringLiteral("shell-bottom-bar"))->isVisible(), !wide);
    QCOMPARE(child<QWidget>(shell, QStringLiteral("shell-logout-button"))->isVisible(), wide);
    // The compact app bar has neither the app name line nor the connection text.
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-app-name"))->isVisible(), wide);
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-connection-text"))->isVisible(), wide);
    // The connection icon is checked without regard to the width, because in the narrow layout it
    // is all that is left to show the connection state.
    QVERIFY(child<QLabel>(shell, QStringLiteral("shell-connection-icon"))->isVisible());
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("messages")));
}

void WorkspaceShellTest::destinationsAreThePrimaryModules()
{
    Fixture f;
    WorkspaceShell shell;
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    // The shell is never shown in this test, which works because the helper looks at isHidden().
    // All seven primary modules are in the rail, in table order, and "customers" and "approvals"
    // are not.
    QCOMPARE(shownButtonTexts(shell, QStringLiteral("shell-rail-")),
             (QStringList{QStringLiteral("消息"), QStringLiteral("通讯录"), QStringLiteral("任务"),
                          QStringLiteral("通知"), QStringLiteral("模块中心"),
                          QStringLiteral("NuviAI"), QStringLiteral("个人中心")}));
    // The bottom bar takes only the first five of the seven primary modules, so "ai_workspace" and
    // "personal" have no button there.
    QCOMPARE(shownButtonTexts(shell, QStringLiteral("shell-bottom-")),
             (QStringList{QStringLiteral("消息"), QStringLiteral("通讯录"), QStringLiteral("任务"),
                          QStringLiteral("通知"), QStringLiteral("模块中心")}));
    // Every visible module has its page in the one stack.
    QCOMPARE(child<QStackedWidget>(shell, QStringLiteral("shell-page-stack"))->count(), 9);
    QVERIFY(!child<QToolButton>(shell, QStringLiteral("shell-rail-messages"))->icon().isNull());
}

void WorkspaceShellTest::backArrowWalksTheHistory()
{
    Fixture f;
    WorkspaceShell shell;
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    showAt(shell, 1280, 800);
    auto* back = child<QToolButton>(shell, QStringLiteral("shell-back-button"));
    auto* title = child<QLabel>(shell, QStringLiteral("shell-title"));
    QCOMPARE(back->toolTip(), QStringLiteral("返回"));
    // The history is empty at the start, so there is nothing for the arrow to go back to.
    QVERIFY(!back->isVisible());
    QCOMPARE(title->text(), QStringLiteral("消息"));

    // Clicking a rail button goes through the controller, so it adds to the history just as a
    // direct select() does.
    QTest::mouseClick(child<QToolButton>(shell, QStringLiteral("shell-rail-module_center")),
                      Qt::LeftButton);
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("module_center"));
    f.controller.select(QStringLiteral("customers"));  // as the module centre does
    // "customers" has no button in the rail, yet it has a page and a title. The shell shows
    // whatever the controller selects, not only what can be clicked.
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("customers")));
    QCOMPARE(title->text(), QStringLiteral("客户"));
    QVERIFY(back->isVisible());

    // The history is "messages", "module_center" here. The first click returns to "module_center",
    // the second to "messages", and then the history is empty and the arrow disappears.
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("module_center"));
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("module_center")));
    QCOMPARE(title->text(), QStringLiteral("模块中心"));
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("messages"));
    QVERIFY(!back->isVisible());
}

void WorkspaceShellTest::lockedEntryShowsTheToastAndKeepsTheSelection()
{
    Fixture f;
    WorkspaceShell shell;
    shell.setConfiguration(f.entries({QStringLiteral("ai_workspace")}), &f.controller,
                           QStringLiteral("Taliro"), QStringLiteral("王老师"), true);
    showAt(shell, 1280, 800);
    // Selecting another module first makes it possible to see that the click on the locked entry
    // leaves the selection alone. The spy comes after it and so must stay at zero.
    f.controller.select(QStringLiteral("tasks"));
    QSignalSpy changed(&f.controller, &WorkspaceShellController::changed);

    auto* locked = child<QToolButton>(shell, QStringLiteral("shell-rail-ai_workspace"));
    QTest::mouseClick(locked, Qt::LeftButton);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("tasks"));
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("tasks")));
    // The click must not leave the locked button checked next to the one for the module that is
    // really shown.
    QVERIFY(!locked->isChecked());
    QCOMPARE(checkedButtons(shell, QStringLiteral("shell-rail-")),
             QStringList{QStringLiteral("shell-rail-tasks")});

    ui::Toast* toast = shell.toast();
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->text(), QStringLiteral("暂无权限，请联系企业管理员。"));
    QCOMPARE(toast->duration(), 4000);
    // Shortened before the second click so that the test need not wait the full 4000 ms to see the
    // toast close.
    toast->setDuration(20);
    QTest::mouseClick(locked, Qt::LeftButton);
    QTRY_VERIFY(!toast->isVisible());

    // Assistive technology hears the lock, and its action does what the click did.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(locked);
    QCOMPARE(node->text(QAccessible::Name), QStringLiteral("NuviAI"));
    QCOMPARE(node->text(QAccessible::Description), QStringLiteral("暂无权限"));
    // Back to the default duration, so that the toast stays up long enough for the polling check
    // below to see it.
    toast->setDuration(ui::Toast::kDefaultDurationMs);
    // The press goes through the accessible interface and not through a mouse event, so this
    // covers the path a screen reader takes.
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(toast->isVisible());
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("tasks"));
    QVERIFY(!node->state().checked);
}

void WorkspaceShellTest::hiddenSelectedModuleFallsBackToMessages()
{
    Fixture f;
    WorkspaceShell shell;
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    f.controller.select(QStringLiteral("tasks"));
    f.controller.select(QStringLiteral("customers"));
    // The history is "messages", "tasks" at this point, and "customers" is the current selection.
    const QStringList history = f.controller.history();

    // A refresh hides "customers".
    shell.setConfiguration(f.entries({}, {QStringLiteral("customers")}), &f.controller,
                           QStringLiteral("Taliro"), QStringLiteral("王老师"), true);
    // The shell moves the selection itself when the selected module is gone from the new entries.
    // It replaces the selection, so "customers" does not enter the history and the arrow cannot
    // lead to a hidden module that way.
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("messages"));
    QCOMPARE(f.controller.history(), history);
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("messages")));
    QVERIFY(!shell.visibleModuleIds().contains(QStringLiteral("customers")));

    // A still visible selection is left alone, locked or not.
    f.controller.select(QStringLiteral("approvals"));
    // Only a missing module counts as gone. "approvals" becomes locked while it is selected and
    // stays selected.
    shell.setConfiguration(f.entries({QStringLiteral("approvals")}, {QStringLiteral("customers")}),
                           &f.controller, QStringLiteral("Taliro"), QStringLiteral("王老师"), true);
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("approvals"));
}

void WorkspaceShellTest::firstConfigurationKeepsAnUnknownSelection()
{
    Fixture f;
    // The selection is made before the shell exists, and the first configuration then leaves its
    // module out.
    f.controller.select(QStringLiteral("customers"));
    WorkspaceShell shell;
    shell.setConfiguration(f.entries({}, {QStringLiteral("customers")}), &f.controller,
                           QStringLiteral("Taliro"), QStringLiteral("王老师"), true);
    // The check for a missing module runs when an already configured shell gets new entries or
    // another controller, not on the first configuration. Until then the controller keeps an id
    // for which the shell has no page.
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("customers"));
    // Nothing matches: the first visible page and the default title.
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("messages")));
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-title"))->text(), QStringLiteral("消息"));
}

void WorkspaceShellTest::narrowLayoutHighlightsOnlyTheShownModule()
{
    Fixture f;
    WorkspaceShell shell;
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    showAt(shell, 1280, 800);
    // "personal" can be picked only in the wide layout, where the rail lists it. The test selects
    // it there and then narrows the window.
    QTest::mouseClick(child<QToolButton>(shell, QStringLiteral("shell-rail-personal")),
                      Qt::LeftButton);
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("personal"));
    QCOMPARE(checkedButtons(shell, QStringLiteral("shell-rail-")),
             QStringList{QStringLiteral("shell-rail-personal")});

    // A width of 800 is below the limit of 900. The layout is polled because the change may arrive
    // with a later event.
    shell.resize(800, 600);
    QTRY_VERIFY(!shell.isWideLayout());
    // Changing the layout leaves the page alone: the selected module stays on screen even though
    // the new bar cannot name it.
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("personal")));
    QVERIFY(shell.currentPage()->isVisible());
    // "个人中心" has no place in the bottom bar: no destination claims to be shown.
    QVERIFY(checkedButtons(shell, QStringLiteral("shell-bottom-")).isEmpty());
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-title"))->text(),
             QStringLiteral("个人中心"));
    // The other primary module without a place in the bottom bar, followed by one that is not
    // primary at all. Neither may leave a bottom button checked.
    f.controller.select(QStringLiteral("ai_workspace"));
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("ai_workspace")));
    QVERIFY(checkedButtons(shell, QStringLiteral("shell-bottom-")).isEmpty());
    f.controller.select(QStringLiteral("customers"));
    QVERIFY(checkedButtons(shell, QStringLiteral("shell-bottom-")).isEmpty());

    // Choosing a bottom destination selects it.
    QTest::mouseClick(child<QToolButton>(shell, QStringLiteral("shell-bottom-notifications")),
                      Qt::LeftButton);
    // Starting from no highlight at all, the click both selects the module and checks its button,
    // and only that one.
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("notifications"));
    QCOMPARE(checkedButtons(shell, QStringLiteral("shell-bottom-")),
             QStringList{QStringLiteral("shell-bottom-notifications")});
}

void WorkspaceShellTest::nonPrimarySelectionHighlightsNoRailDestination()
{
    Fixture f;
    WorkspaceShell shell;
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    showAt(shell, 1280, 800);
    // The selection starts on "messages", which does have a rail button, so the highlight must be
    // cleared here and not merely moved to another button.
    f.controller.select(QStringLiteral("customers"));
    QVERIFY(checkedButtons(shell, QStringLiteral("shell-rail-")).isEmpty());
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("customers")));
}

void WorkspaceShellTest::avatarShowsTheFirstCharacter_data()
{
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("avatar");
    // A name with no visible character, whether empty or only spaces, gives the fixed character
    // instead of a blank avatar.
    QTest::newRow("empty") << QString() << QStringLiteral("塔");
    QTest::newRow("blank") << QStringLiteral("  ") << QStringLiteral("塔");
    QTest::newRow("latin") << QStringLiteral("Taliro") << QStringLiteral("T");
    QTest::newRow("chinese") << QStringLiteral("星河教育") << QStringLiteral("星");
    // The family is three emoji joined by zero-width joiners: 2 + 1 + 2 + 1 + 2 = 8 UTF-16 units
    // that the reader sees as one character. Taking the first QChar would cut the first emoji in
    // half, so the avatar must take the whole cluster.
    QTest::newRow("emoji family") << QStringLiteral("👨‍👩‍👧学堂")
                                  << QStringLiteral("👨‍👩‍👧");
}

void WorkspaceShellTest::avatarShowsTheFirstCharacter()
{
    QFETCH(QString, appName);
    QFETCH(QString, avatar);
    Fixture f;
    WorkspaceShell shell;
    shell.setConfiguration(f.entries(), &f.controller, appName, QStringLiteral("王老师"), true);
    auto* label = child<QLabel>(shell, QStringLiteral("shell-rail-avatar"));
    QCOMPARE(label->text(), avatar);
    // The tooltip carries the name exactly as given, so it stays empty or blank in the rows where
    // the avatar shows the fixed character.
    QCOMPARE(label->toolTip(), appName);
}

void WorkspaceShellTest::controlsWithoutTextAreNamed_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("name");
    // The literals fill QString columns: Qt Test converts a plain char string as UTF-8, so this
    // source file has to stay UTF-8.
    QTest::newRow("back") << true << "shell-back-button"
                          << "返回";
    QTest::newRow("sync") << true << "shell-sync-button"
                          << "同步服务器数据";
    QTest::newRow("sign-out") << true << "shell-logout-button"
                              << "退出登录";
    QTest::newRow("avatar") << true << "shell-rail-avatar"
                            << "星河教育";
    QTest::newRow("connection online") << true << "shell-connection-icon"
                                       << "已连接";
    // The connection icon has two rows because its name must follow the state, while the other
    // names are checked online only.
    QTest::newRow("connection offline") << false << "shell-connection-icon"
                                        << "离线";
    QTest::newRow("rail entry keeps its label") << true << "shell-rail-tasks"
                                                << "任务";
}

void WorkspaceShellTest::controlsWithoutTextAreNamed()
{
    QFETCH(bool, online);
    QFETCH(QString, objectName);
    QFETCH(QString, name);
    Fixture f;
    WorkspaceShell shell;
    // Leaving "messages" puts one entry in the history. Without it the back arrow would be hidden
    // and its row would fail the visibility check.
    f.controller.select(QStringLiteral("contacts"));
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("星河教育"),
                           QStringLiteral("王老师"), true);
    // Configured a second time on purpose: the shell always starts online, so the offline row
    // checks that the name changes with the state and is not merely set once.
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("星河教育"),
                           QStringLiteral("王老师"), online);
    showAt(shell, 1280, 800);
    auto* widget = child<QWidget>(shell, objectName);
    QVERIFY(widget && widget->isVisible());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    QCOMPARE(node->text(QAccessible::Name), name);
    // Assistive technology skips nodes marked invisible, so a correct name alone would not be
    // enough.
    QVERIFY(!node->state().invisible);
}

void WorkspaceShellTest::appBarShowsStateAndSignalsActions()
{
    Fixture f;
    WorkspaceShell shell;
    // Both spies are attached before the first configuration, so the counts of one below also show
    // that configuring and selecting send neither signal.
    QSignalSpy refresh(&shell, &WorkspaceShell::refreshRequested);
    QSignalSpy logout(&shell, &WorkspaceShell::logoutRequested);
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("星河教育"),
                           QStringLiteral("王老师"), true);
    showAt(shell, 1280, 800);
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-connection-text"))->text(),
             QStringLiteral("已连接"));
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-user-name"))->text(),
             QStringLiteral("王老师"));
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-app-name"))->text(),
             QStringLiteral("星河教育"));
    // Kept as a QImage because images compare by their pixels. It serves twice: the offline icon
    // must differ from it, and the icon after reconnecting must equal it.
    const QImage onlineIcon
        = child<QLabel>(shell, QStringLiteral("shell-connection-icon"))->pixmap().toImage();

    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("星河教育"),
                           QStringLiteral("王老师"), false);
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-connection-text"))->text(),
             QStringLiteral("离线"));
    QVERIFY(child<QLabel>(shell, QStringLiteral("shell-connection-icon"))->pixmap().toImage()
            != onlineIcon);
    // A selection change leaves the state shown; coming back online shows it again.
    f.controller.select(QStringLiteral("tasks"));
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-connection-text"))->text(),
             QStringLiteral("离线"));
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("星河教育"),
                           QStringLiteral("王老师"), true);
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-connection-text"))->text(),
             QStringLiteral("已连接"));
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-connection-icon"))->pixmap().toImage(),
             onlineIcon);
    // The accessible name must come back together with the text and the picture, not stay at the
    // offline value.
    QCOMPARE(child<QLabel>(shell, QStringLiteral("shell-connection-icon"))->accessibleName(),
             QStringLiteral("已连接"));
    f.controller.select(QStringLiteral("messages"));

    auto* sync = child<QToolButton>(shell, QStringLiteral("shell-sync-button"));
    QCOMPARE(sync->toolTip(), QStringLiteral("同步服务器数据"));
    QTest::mouseClick(sync, Qt::LeftButton);
    // Compared at once, because the refresh signal is sent during the click.
    QCOMPARE(refresh.count(), 1);

    auto* signOut = child<QToolButton>(shell, QStringLiteral("shell-logout-button"));
    QCOMPARE(signOut->toolTip(), QStringLiteral("退出登录"));
    QTest::mouseClick(signOut, Qt::LeftButton);
    // Polled, so the signal may also arrive after the click has been dealt with. The root is
    // allowed to delete the shell in answer to it.
    QTRY_COMPARE(logout.count(), 1);
}

void WorkspaceShellTest::pagesStayMountedAcrossConfigurations()
{
    Fixture f;
    WorkspaceShell shell;
    // "approvals" is left out so that the later configuration has a page to add as well as one to
    // remove.
    shell.setConfiguration(f.entries({}, {QStringLiteral("approvals")}), &f.controller,
                           QStringLiteral("Taliro"), QStringLiteral("王老师"), true);
    showAt(shell, 1280, 800);
    f.controller.select(QStringLiteral("tasks"));
    QLineEdit* tasks = f.page(QStringLiteral("tasks"));
    // The typed text and a cursor in the middle of it are state that lives only in the widget, so
    // they show whether the page was kept or rebuilt.
    QTest::keyClicks(tasks, QStringLiteral("draft"));
    tasks->setCursorPosition(1);
    auto* stack = child<QStackedWidget>(shell, QStringLiteral("shell-page-stack"));
    for (const auto& [id, page] : f.pages) {
        // "approvals" was not part of the configuration, so the shell has not touched its page.
        if (id != QStringLiteral("approvals"))
            QCOMPARE(page->parentWidget(), stack);
    }

    // A refresh: "approvals" appears, "customers" goes, the rest stays in place.
    shell.setConfiguration(f.entries({}, {QStringLiteral("customers")}), &f.controller,
                           QStringLiteral("Taliro"), QStringLiteral("王老师"), false);
    QCOMPARE(shell.currentPage(), tasks);
    QCOMPARE(tasks->text(), QStringLiteral("draft"));
    QCOMPARE(tasks->cursorPosition(), 1);
    // Nine modules less the hidden one. "approvals" is the last row of the table and lands at
    // index 7, the end of the stack.
    QCOMPARE(stack->count(), 8);
    QCOMPARE(stack->indexOf(f.page(QStringLiteral("approvals"))), 7);
    QCOMPARE(stack->indexOf(f.page(QStringLiteral("customers"))), -1);
    // The page had no parent before it was mounted and has none again now, so the unique_ptr in
    // the fixture is its only owner.
    QVERIFY(f.page(QStringLiteral("customers"))->parentWidget()
            == nullptr);  // handed back, not deleted
    QCOMPARE(shell.visibleModuleIds().last(), QStringLiteral("approvals"));

    // A page the root replaces for the same module takes the old one's place.
    auto replacement = std::make_unique<QLineEdit>();
    std::vector<WorkspaceModuleEntry> entries = f.entries({}, {QStringLiteral("customers")});
    // Index 2 is "tasks": hiding "customers" does not shift it, because that row comes later. The
    // old page stays with the fixture.
    entries[2].page = replacement.get();
    shell.setConfiguration(entries, &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    QCOMPARE(stack->indexOf(replacement.get()), 2);
    // "tasks" is still selected, so the new page is shown at once, without a selection change. The
    // count stays at 8, which means the old page has left the stack.
    QCOMPARE(shell.currentPage(), replacement.get());
    QCOMPARE(stack->count(), 8);
}

void WorkspaceShellTest::pagesOutliveTheShell()
{
    Fixture f;
    QWidget holder;  // where the page switch keeps its pages
    // Gives each page a real parent before it is mounted, so the test can tell whether the shell
    // restores that parent or just clears it.
    for (const auto& [id, page] : f.pages)
        page->setParent(&holder);
    // A QPointer turns null when its widget is destroyed, so it can be tested after the shell is
    // gone even if the page had been deleted with it.
    QPointer<QLineEdit> messages = f.page(QStringLiteral("messages"));
    {
        WorkspaceShell shell;
        shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                               QStringLiteral("王老师"), true);
        // Mounting moves the page under the shell. Unless the shell gives it back, its destructor
        // would delete the page along with its other children.
        QVERIFY(messages->parentWidget() != &holder);
    }
    QVERIFY(messages);
    QCOMPARE(messages->parentWidget(), &holder);

    // A page deleted by its owner while shown leaves the shell working.
    WorkspaceShell shell;
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    // Erasing the entry destroys the widget while it is mounted, and Qt takes a destroyed widget
    // out of its parent. The shell still lists the module, so selecting it asks for a page that is
    // gone.
    f.pages.erase(QStringLiteral("tasks"));
    f.controller.select(QStringLiteral("tasks"));
    // Only the presence of some page is required here, not which one.
    QVERIFY(shell.currentPage() != nullptr);
    // The locals go in reverse order: the shell, then the holder, then the fixture. A page that
    // still had the holder as its parent would be deleted there and then once more by its
    // unique_ptr.
    for (const auto& [id, page] : f.pages)
        page->setParent(nullptr);  // the unique_ptrs own them again
}

// A page that is not made yet is made the first time its module is shown, once, in the place the
// shell offers; it is then kept like every other page, and leaves without a parent.
void WorkspaceShellTest::pagesAreMadeWhenFirstShown()
{
    Fixture f;
    WorkspaceShell shell;
    // Counts the calls of makePage for each module, so an id is missing from the map until its
    // page has been asked for.
    std::map<QString, int> made;
    QPointer<QLineEdit> tasksPage;
    // Plays the part of the root, which builds a new entry list for every configuration. "tasks"
    // and "contacts" start without a page, and the other modules use the ready pages of the
    // fixture.
    const auto lazyEntries = [&](const QStringList& hidden) {
        std::vector<WorkspaceModuleEntry> list = f.entries({}, hidden);
        for (WorkspaceModuleEntry& entry : list) {
            const QString id = entry.module.definition->id;
            if (id != QLatin1String("tasks") && id != QLatin1String("contacts"))
                continue;
            if (id == QLatin1String("tasks") && tasksPage) {
                entry.page = tasksPage;  // made before: the next configuration carries it
                continue;
            }
            entry.page = nullptr;
            // The id is captured by value because the loop variable no longer exists when the
            // shell calls this. The rest is captured by reference and belongs to the test
            // function.
            entry.makePage = [&made, &shell, &tasksPage, id]() -> QWidget* {
                ++made[id];
                // The page is created directly under the parent the shell names, so it never
                // exists as a window of its own.
                auto* page = new QLineEdit(shell.pageParent());
                page->setObjectName(QStringLiteral("made-") + id);
                // Only the "tasks" page is remembered. "contacts" is never selected, so its entry
                // keeps the factory in every configuration.
                if (id == QLatin1String("tasks"))
                    tasksPage = page;
                return page;
            };
        }
        return list;
    };
    shell.setConfiguration(lazyEntries({}), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    showAt(shell, 1280, 800);
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("messages")));
    // Configuring and showing the shell calls no factory, since the selected "messages" already
    // has its page.
    QVERIFY(made.empty());

    f.controller.select(QStringLiteral("tasks"));
    QVERIFY(tasksPage);
    // The selection itself makes the page, before select() returns, and the page is mounted and
    // visible straight away.
    QCOMPARE(made[QStringLiteral("tasks")], 1);
    QCOMPARE(shell.currentPage(), tasksPage.data());
    QVERIFY(tasksPage->isVisible());
    // count() is used here because operator[] would add the id it looks for. The cast gives both
    // sides of QCOMPARE the same type.
    QCOMPARE(made.count(QStringLiteral("contacts")), size_t(0));
    QTest::keyClicks(tasksPage, QStringLiteral("draft"));

    // Away and back, and through a new configuration: the same page, made once.
    f.controller.select(QStringLiteral("messages"));
    // The rebuilt entry for "tasks" now carries the page and no factory, so a shell that kept the
    // old entry would show up as a second call in the count.
    shell.setConfiguration(lazyEntries({}), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    f.controller.select(QStringLiteral("tasks"));
    QCOMPARE(shell.currentPage(), tasksPage.data());
    QCOMPARE(made[QStringLiteral("tasks")], 1);
    QCOMPARE(tasksPage->text(), QStringLiteral("draft"));

    // Its module hidden: the page leaves the stack without a parent (the owner keeps it).
    f.controller.select(QStringLiteral("messages"));
    shell.setConfiguration(lazyEntries({QStringLiteral("tasks")}), &f.controller,
                           QStringLiteral("Taliro"), QStringLiteral("王老师"), true);
    QVERIFY(tasksPage);
    QCOMPARE(tasksPage->parentWidget(), nullptr);
    QVERIFY(!tasksPage->isVisible());
    // No unique_ptr owns this page, and it no longer has a parent that would delete it, so the
    // test has to.
    delete tasksPage.data();
}

void WorkspaceShellTest::newControllerIsFollowedAndChecked()
{
    Fixture f;
    WorkspaceShell shell;
    shell.setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                           QStringLiteral("王老师"), true);
    WorkspaceShellController other;
    // This id is not in the table, so the second controller arrives with a selection that the
    // shell cannot show.
    other.select(QStringLiteral("gone"));
    shell.setConfiguration(f.entries(), &other, QStringLiteral("Taliro"), QStringLiteral("王老师"),
                           true);
    // A configured shell checks a new controller in the same call, unlike the first configuration,
    // which leaves an unknown selection alone.
    QCOMPARE(other.selectedModuleId(), QStringLiteral("messages"));  // checked at once
    // The entry comes from selecting "gone" while on "messages". The fallback replaced "gone" and
    // added nothing.
    QCOMPARE(other.history(), QStringList{QStringLiteral("messages")});

    f.controller.select(QStringLiteral("tasks"));  // the old one is no longer followed
    // The page on screen belongs to the selection of the new controller, so a change in the old
    // one must not move it.
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("messages")));
    other.select(QStringLiteral("contacts"));
    QCOMPARE(shell.currentPage(), f.page(QStringLiteral("contacts")));
}

void WorkspaceShellTest::rootMayReconfigureOrDestroyTheShellFromItsSignals()
{
    Fixture f;
    // On the heap, because a handler below deletes it in the middle of the test.
    auto* shell = new WorkspaceShell;
    shell->setConfiguration(f.entries(), &f.controller, QStringLiteral("Taliro"),
                            QStringLiteral("王老师"), true);
    showAt(*shell, 1280, 800);

    // A root that rebuilds on every selection change: the clicked button is rebuilt under it.
    bool lockTasks = false;
    // The shell is the context object of the connection, so Qt drops it when the shell is deleted
    // and the handler cannot run on a dead pointer.
    connect(&f.controller, &WorkspaceShellController::changed, shell, [&] {
        // Flips on every change, so each configuration differs from the one before and the shell
        // has a reason to update its buttons: "tasks" is locked after the first click and enabled
        // again after the second.
        lockTasks = !lockTasks;
        shell->setConfiguration(
            f.entries(lockTasks ? QStringList{QStringLiteral("tasks")} : QStringList{}),
            &f.controller, QStringLiteral("Taliro"), QStringLiteral("王老师"), true);
    });
    QTest::mouseClick(child<QToolButton>(*shell, QStringLiteral("shell-rail-contacts")),
                      Qt::LeftButton);
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("contacts"));
    // A replaced button may live on until its deferred deletion, so the search may find two of
    // that name for a moment. Polling waits until one is left.
    QTRY_COMPARE(shell->findChildren<QToolButton*>(QStringLiteral("shell-rail-contacts")).size(),
                 1);
    QTest::mouseClick(child<QToolButton>(*shell, QStringLiteral("shell-rail-notifications")),
                      Qt::LeftButton);
    // The rebuilt buttons still work: this click lands on a button that went through the first
    // rebuild.
    QCOMPARE(f.controller.selectedModuleId(), QStringLiteral("notifications"));

    // Sign-out replaces the shell at once.
    QPointer<WorkspaceShell> guard(shell);
    // Deletes the sender while its own signal is being delivered, so the shell must not use its
    // members after sending it.
    connect(shell, &WorkspaceShell::logoutRequested, shell, [shell] { delete shell; });
    QTest::mouseClick(child<QToolButton>(*shell, QStringLiteral("shell-logout-button")),
                      Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
    // The destructor handed the pages back without a parent, as they came. The fixture deletes
    // them at the end of the test.
    QVERIFY(f.page(QStringLiteral("messages"))->parentWidget() == nullptr);  // the pages survive
}

// Supplies main() with a QApplication, which widgets need, and runs the slots of the class. The
// moc file is included after it because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(WorkspaceShellTest)
#include "workspace_shell_test.moc"
