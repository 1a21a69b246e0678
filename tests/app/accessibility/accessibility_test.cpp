// What assistive technology (AT-SPI, a screen reader, an automation tool) and a keyboard user
// meet in the real client against the local platform simulator:
// - the accessibility tree of the signed-in shell with every page and dialog, as a table (a new
//   page or dialog joins with one row of pageTree_data);
// - the rail's and the bottom bar's accessible actions, which select like a click;
// - the way from the sign-in screen to a notification's dialog and back, with keys only;
// - a client that stays connected while pages, dialogs and whole sign-ins come and go.

#include "accessibility_walker.h"
#include "screenshot_harness.h"
#include "wait_for.h"
#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "core/storage/secure_session_store.h"
#include "demo_workspace.h"
#include "platform_simulator.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;
using namespace taliro::platformsim;

namespace {

// The dialog a page has open (dialogs keep their own modality, so Qt's active modal widget is
// not the way to find them), or null.
QDialog* openDialog()
{
    if (auto* active = qobject_cast<QDialog*>(QApplication::activeWindow()); active && active->isVisible())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

const QString kPassword = QStringLiteral("taliro-demo-2026");

std::unique_ptr<PlatformSimulator> startSimulator()
{
    DemoWorkspaceSources sources;
    sources.demoDir = QStringLiteral(TALIRO_SIM_DEMO_DIR);
    DemoWorkspace workspace;
    QString error;
    if (!loadDemoWorkspace(sources, &workspace, &error))
        qFatal("demo workspace: %s", qPrintable(error));
    auto simulator = std::make_unique<PlatformSimulator>(std::move(workspace));
    simulator->setEventInterval(0);
    return simulator;
}

QString describe(const QStringList& lines)
{
    return lines.join(QStringLiteral("\n    "));
}

// The key goes where a keyboard's would: to the focused widget.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the keyboard focus");
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

// A closed dialog gives the activation back to the main window on a desktop (the window manager
// does it); the offscreen platform does not, so the test does.
void windowManagerReactivates(QWidget* window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// With TALIRO_SCREENSHOT_DIR set, what a keyboard user sees at this step (the focus outline).
void saveFocusShot(QWidget* window, const QString& name)
{
    const ScreenshotHarness shots = ScreenshotHarness::whenAsked();
    if (!shots.enabled())
        return;
    QCoreApplication::processEvents();
    QVERIFY(shots.saveNow(window, QStringLiteral("keyboard_") + name));
}

// Presses the button named `objectName` inside `window` through its accessible action.
void pressByAction(QWidget* window, const QString& objectName)
{
    auto* button = window->findChild<QAbstractButton*>(objectName);
    QVERIFY2(button && button->isVisible(), qPrintable(objectName));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    QVERIFY(node && node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

}  // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void signInScreenNamesItsFields();
    void pageTree_data();
    void pageTree();
    void destinationActionsSelectLikeAClick_data();
    void destinationActionsSelectLikeAClick();
    void keyboardOnlyFromSignInToANotificationAndBack();
    void aClientAskingWhilePagesComeAndGo_data();
    void aClientAskingWhilePagesComeAndGo();

private:
    std::unique_ptr<TaliroNativeApp> openClient();
    void signInWithKeys(TaliroNativeApp& app);
    // The one signed-in client the table rows share.
    TaliroNativeApp* signedInClient();

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<PlatformSimulator> m_simulator;
    std::unique_ptr<TaliroNativeApp> m_shared;
};

void AccessibilityTest::initTestCase()
{
    ui::applyTheme(*qApp);
    m_home = std::make_unique<QTemporaryDir>();
    const QString home = m_home->path();
    qputenv("APPDATA", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/taliro-test-bus");
    m_simulator = startSimulator();
}

void AccessibilityTest::cleanupTestCase()
{
    m_shared.reset();
    m_simulator.reset();
    m_home.reset();
}

std::unique_ptr<TaliroNativeApp> AccessibilityTest::openClient()
{
    // Each client starts signed out.
    QFile::remove(SecureSessionStore::protectedFilePath());
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = m_simulator->baseUrl();
    auto app = std::make_unique<TaliroNativeApp>(brand);
    app->resize(1280, 800);
    app->show();
    app->activateWindow();
    (void)QTest::qWaitForWindowActive(app.get());
    return app;
}

TaliroNativeApp* AccessibilityTest::signedInClient()
{
    if (!m_shared) {
        m_shared = openClient();
        if (!QTest::qWaitFor([&] { return !m_shared->root()->restoring(); }))
            return nullptr;
        m_shared->root()->login(QStringLiteral("admin"), kPassword);
        if (!QTest::qWaitFor([&] { return m_shared->view()->shell() != nullptr; }, 10000))
            return nullptr;
    }
    return m_shared.get();
}

void AccessibilityTest::signInScreenNamesItsFields()
{
    auto app = openClient();
    QTRY_VERIFY(!app->root()->restoring());
    const auto nodes = accessibleTree(app.get());
    QVERIFY2(unnamedControls(nodes).isEmpty(), qPrintable(describe(unnamedControls(nodes))));
    QVERIFY2(showingWhileHidden(nodes).isEmpty(), qPrintable(describe(showingWhileHidden(nodes))));
    for (const QString& field : {QStringLiteral("账号"), QStringLiteral("密码")})
        QVERIFY2(findShowing(nodes, field, QAccessible::EditableText), qPrintable(field));
    for (const QString& button : {QStringLiteral("登录"), QStringLiteral("忘记密码"), QStringLiteral("注册账号")})
        QVERIFY2(findShowing(nodes, button, QAccessible::PushButton), qPrintable(button));
    QVERIFY(findShowing(nodes, QStringLiteral("记住登录状态"), QAccessible::CheckBox));
    // The brand's initial in the dark square is decoration: nothing showing reads "T".
    auto* logo = app->findChild<QWidget*>(QStringLiteral("login-logo"));
    QVERIFY(logo && logo->isVisible());
    QAccessibleInterface* logoNode = QAccessible::queryAccessibleInterface(logo);
    QVERIFY(logoNode->state().invisible);
    QCOMPARE(logoNode->text(QAccessible::Name), QString());
}

void AccessibilityTest::pageTree_data()
{
    // moduleId: the page shown; openRow: a text of the row whose accessible action opens the
    // dialog to walk (empty: walk the window); names: what must be exposed as showing there;
    // emptyText: the page's empty-state text, which must not show beside rows.
    QTest::addColumn<QString>("moduleId");
    QTest::addColumn<QString>("openRow");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("emptyText");

    QTest::newRow("shell / messages") << "messages" << "" << QStringList{} << "";
    QTest::newRow("messages") << "messages" << ""
                              << QStringList{"搜索会话", "单聊", "群聊", "搜索群聊", "会话列表", "搜索聊天记录",
                                             "发起 TRTC 视频会议", "刷新", "更多", "聊天记录", "输入消息", "发送",
                                             "视频会议", "AI课后反馈", "搜索群成员", "邀请群成员", "在线成员"}
                              << "暂无群聊";
    QTest::newRow("notifications") << "notifications" << ""
                                   << QStringList{"通知", "审批待处理：12 月课时费结算 · 2026-12-15 10:06"}
                                   << "暂无数据";
    QTest::newRow("tasks") << "tasks" << ""
                           << QStringList{"任务", "复核试听反馈：王雨桐 · 待复核 · 已超过处理时限 · "
                                                   "试听课反馈已提交，请班主任复核后推送给家长。"}
                           << "暂无数据";
    QTest::newRow("contacts") << "contacts" << "" << QStringList{"通讯录"} << "暂无数据";
    QTest::newRow("module centre") << "module_center" << "" << QStringList{"模块中心", "客户", "文件", "财务核算", "教研培训"} << "";
    QTest::newRow("personal") << "personal" << "" << QStringList{"个人中心"} << "";
    QTest::newRow("files") << "files" << "" << QStringList{"文件"} << "暂无共享文件";
    QTest::newRow("customers") << "customers" << "" << QStringList{"客户"} << "暂无客户记录";
    QTest::newRow("approvals") << "approvals" << "" << QStringList{"审批"} << "暂无审批记录";
    QTest::newRow("schedule") << "schedule" << "" << QStringList{"日程"} << "暂无日程";
    QTest::newRow("workbench") << "subject_planning.workbench" << "" << QStringList{"学生列表"} << "";
    QTest::newRow("delivery") << "subject_planning.delivery" << "" << QStringList{"学生列表"} << "";
    QTest::newRow("progress") << "subject_planning.progress" << "" << QStringList{"学生列表"} << "";
    QTest::newRow("architecture canvas") << "organization" << ""
                                         << QStringList{"清空画布", "版本", "人员任职", "创建总部", "创建部门", "创建岗位",
                                                        "AI 架构师"}
                                         << "";
    QTest::newRow("classroom") << "subject_planning.classroom" << ""
                               << QStringList{"课堂会议", "作业", "课后反馈", "视频会议"} << "";
    QTest::newRow("finance") << "subject_planning.finance" << "" << QStringList{"财务核算", "订单", "订单金额"}
                             << "暂无成交或续费订单";
    QTest::newRow("teacher reports") << "subject_planning.reports" << "" << QStringList{"教师周报月报", "教师", "有效率"}
                                     << "暂无教师上课记录";
    QTest::newRow("student plans") << "subject_planning.students" << ""
                                   << QStringList{"学生规划", "新建体验课档案", "搜索学生、年级、状态", "学生档案",
                                                  "保存到服务器", "学生姓名", "删除阶段"}
                                   << "暂无学生档案";
    QTest::newRow("training") << "subject_planning.training" << "" << QStringList{"教研培训考核", "开始培训", "培训记录"}
                              << "暂无培训记录";
    QTest::newRow("resources") << "subject_planning.resources" << ""
                               << QStringList{"资料库", "管理分类", "批量上传", "搜索资料名称、分类或说明", "学科"}
                               << "没有匹配的资料";
    QTest::newRow("supervision") << "subject_planning.supervision" << ""
                                 << QStringList{"督学预警", "全部预警", "高优先级", "关联学生"}
                                 << "当前没有需要督学介入的事项";
    QTest::newRow("announcements") << "announcements" << ""
                                   << QStringList{"公告与喜报", "新建喜报", "已发布喜报", "管理记录"} << "暂无喜报记录";
    QTest::newRow("meetings") << "meetings" << ""
                              << QStringList{"视频会议", "学生/课堂档案", "已有会议入口 ID（仅加入时填写）", "发布到服务群", "新建会议"}
                              << "暂无会议记录。";
    QTest::newRow("ai workspace") << "ai_workspace" << "" << QStringList{} << "";
    QTest::newRow("notification dialog") << "notifications" << "新客户线索分配"
                                         << QStringList{"新客户线索分配", "关闭"} << "";
    QTest::newRow("channel-task dialog") << "tasks" << "接收交付方案" << QStringList{"关闭"} << "";
    QTest::newRow("picture viewer") << "files" << ".png" << QStringList{"关闭"} << "";
}

void AccessibilityTest::pageTree()
{
    QFETCH(QString, moduleId);
    QFETCH(QString, openRow);
    QFETCH(QStringList, names);
    QFETCH(QString, emptyText);

    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    WorkspaceShell* shell = app->view()->shell();
    WorkspaceShellController* controller = app->root()->shellController();
    controller->reset();
    controller->select(moduleId);
    QWidget* page = app->view()->pages()->page(moduleId);
    QVERIFY2(page, qPrintable(moduleId + QStringLiteral(" has no page")));
    QTRY_COMPARE(shell->currentPage(), page);
    drainPostedEvents();

    QWidget* window = app;
    if (openRow.isEmpty()) {
        // The shell's own controls, named on every page.
        names << QStringLiteral("同步服务器数据") << QStringLiteral("退出登录") << QStringLiteral("已连接")
              << QStringLiteral("消息") << QStringLiteral("通讯录") << QStringLiteral("任务") << QStringLiteral("通知")
              << QStringLiteral("模块中心") << QStringLiteral("个人中心") << app->root()->brand().appName;
        if (moduleId != QLatin1String("messages"))
            names << QStringLiteral("返回");
    } else {
        const auto nodes = accessibleTree(app);
        const AccessibleNode* row = findAccessible(nodes, [&](const AccessibleNode& node) {
            return node.role == QAccessible::ListItem && node.showing() && node.name.contains(openRow);
        });
        QVERIFY2(row, qPrintable(openRow + QStringLiteral(" is no showing row: ") + showingNames(nodes).join(" | ")));
        QVERIFY(doAccessibleAction(*row, QAccessibleActionInterface::pressAction()));
        QTRY_VERIFY_WITH_TIMEOUT(openDialog() != nullptr, 10000);
        window = openDialog();
    }

    const auto nodes = accessibleTree(window);
    QVERIFY2(nodes.size() > 1, "nothing exposed");
    QVERIFY2(unnamedControls(nodes).isEmpty(), qPrintable(describe(unnamedControls(nodes))));
    QVERIFY2(showingWhileHidden(nodes).isEmpty(), qPrintable(describe(showingWhileHidden(nodes))));
    for (const QString& name : std::as_const(names)) {
        QVERIFY2(findShowing(nodes, name),
                 qPrintable(name + QStringLiteral(" is not showing; showing: ") + showingNames(nodes).join(" | ")));
    }
    if (!emptyText.isEmpty())
        QVERIFY2(!findShowing(nodes, emptyText), qPrintable(emptyText + QStringLiteral(" shows beside the rows")));
    if (window == app) {
        // Rows are exposed only by the page shown.
        for (const AccessibleNode& node : nodes) {
            if (node.role != QAccessible::ListItem || !node.showing())
                continue;
            const auto* list = qobject_cast<QWidget*>(node.object);
            QVERIFY2(list && page->isAncestorOf(list), qPrintable(node.path + QStringLiteral(" shows off its page")));
        }
    } else {
        auto* dialog = qobject_cast<QDialog*>(window);
        QVERIFY(dialog);
        dialog->reject();
        QTRY_VERIFY(openDialog() == nullptr);
    }
}

void AccessibilityTest::destinationActionsSelectLikeAClick_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("selected");
    QTest::newRow("rail press") << 1280 << "shell-rail-notifications" << QAccessibleActionInterface::pressAction()
                                << "notifications";
    QTest::newRow("rail toggle") << 1280 << "shell-rail-tasks" << QAccessibleActionInterface::toggleAction() << "tasks";
    QTest::newRow("bottom toggle") << 800 << "shell-bottom-contacts" << QAccessibleActionInterface::toggleAction()
                                   << "contacts";
    QTest::newRow("module tile press") << 1280 << "module-tile-customers" << QAccessibleActionInterface::pressAction()
                                       << "customers";
}

void AccessibilityTest::destinationActionsSelectLikeAClick()
{
    QFETCH(int, width);
    QFETCH(QString, destination);
    QFETCH(QString, action);
    QFETCH(QString, selected);

    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    WorkspaceShellController* controller = app->root()->shellController();
    controller->reset();
    if (destination.startsWith(QLatin1String("module-tile-")))
        controller->select(QStringLiteral("module_center"));
    app->resize(width, 800);
    QTRY_COMPARE(app->view()->shell()->isWideLayout(), width >= WorkspaceShell::kWideLayoutWidth);
    drainPostedEvents();

    auto* button = app->findChild<QAbstractButton*>(destination);
    QVERIFY2(button && button->isVisible(), qPrintable(destination));
    windowManagerReactivates(app);
    button->setFocus(Qt::TabFocusReason);
    saveFocusShot(app, QStringLiteral("destination_") + QTest::currentDataTag());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    QVERIFY(node && node->actionInterface());
    QVERIFY2(node->actionInterface()->actionNames().contains(action),
             qPrintable(node->actionInterface()->actionNames().join(u',')));
    node->actionInterface()->doAction(action);
    QTRY_COMPARE(controller->selectedModuleId(), selected);

    // The selected destination reports itself checked, the others not.
    if (!destination.startsWith(QLatin1String("module-tile-"))) {
        const QString prefix = destination.section(u'-', 0, 1) + u'-';
        for (QAbstractButton* entry : app->findChildren<QAbstractButton*>()) {
            if (!entry->objectName().startsWith(prefix) || !entry->isVisible())
                continue;
            const QAccessible::State state = QAccessible::queryAccessibleInterface(entry)->state();
            QVERIFY(state.checkable);
            QCOMPARE(bool(state.checked), entry->objectName() == destination);
        }
    }
    app->resize(1280, 800);
}

void AccessibilityTest::signInWithKeys(TaliroNativeApp& app)
{
    QTRY_VERIFY(!app.root()->restoring());
    QTRY_COMPARE(focusName(), QStringLiteral("login-account-field"));
    saveFocusShot(&app, QStringLiteral("sign_in"));
    press(Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("login-password-field"));
    QTest::keyClicks(QApplication::focusWidget(), kPassword);
    press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(app.view()->shell() != nullptr, 10000);
}

void AccessibilityTest::keyboardOnlyFromSignInToANotificationAndBack()
{
    m_shared.reset();
    auto app = openClient();
    signInWithKeys(*app);
    WorkspaceShellController* controller = app->root()->shellController();
    QCOMPARE(controller->selectedModuleId(), QStringLiteral("messages"));

    // The rail: the focus starts on the selected entry and moves with the arrow keys.
    QTRY_COMPARE(focusName(), QStringLiteral("shell-rail-messages"));
    press(Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("shell-rail-contacts"));
    press(Qt::Key_Up);
    press(Qt::Key_Up);  // the top stays the top
    QCOMPARE(focusName(), QStringLiteral("shell-rail-messages"));
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("shell-rail-notifications"));
    saveFocusShot(app.get(), QStringLiteral("rail"));
    press(Qt::Key_Space);
    QTRY_COMPARE(controller->selectedModuleId(), QStringLiteral("notifications"));

    // Tab reaches the list; Return opens the current (first) notification.
    auto* page = app->view()->pages()->page(QStringLiteral("notifications"));
    auto* list = page->findChild<QListView*>(QStringLiteral("workspace-list"));
    QVERIFY(list);
    for (int i = 0; i < 20 && QApplication::focusWidget() != list; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("workspace-list"));
    QCOMPARE(list->currentIndex().row(), 0);
    saveFocusShot(app.get(), QStringLiteral("list_row"));
    press(Qt::Key_Return);
    QTRY_VERIFY(openDialog());
    auto* dialog = openDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("岗位通道：课程交付方案待接收"));
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    // Escape closes it and the focus is back on the list.
    press(Qt::Key_Escape);
    QTRY_VERIFY(openDialog() == nullptr);
    windowManagerReactivates(app.get());
    QTRY_COMPARE(QApplication::focusWidget(), list);

    // The next one with Space; Enter answers its default button "关闭".
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(openDialog(), 10000);
    dialog = openDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("审批待处理：12 月课时费结算"));
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    saveFocusShot(dialog, QStringLiteral("dialog"));
    press(Qt::Key_Enter);
    QTRY_VERIFY(openDialog() == nullptr);
    windowManagerReactivates(app.get());
    QTRY_COMPARE(QApplication::focusWidget(), list);

    // Shift+Tab back to the app bar's back arrow; Space returns to the messages.
    for (int i = 0; i < 20 && focusName() != QLatin1String("shell-back-button"); ++i)
        press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QStringLiteral("shell-back-button"));
    saveFocusShot(app.get(), QStringLiteral("back_button"));
    press(Qt::Key_Space);
    QTRY_COMPARE(controller->selectedModuleId(), QStringLiteral("messages"));
}

void AccessibilityTest::aClientAskingWhilePagesComeAndGo_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("800x600") << QSize(800, 600);
}

// A screen reader or an automation tool connected all along: it walks the whole tree after the
// start, after sign-in and after every page switch, opens the delivery view from the module
// centre and NuviAI's file dialog (its detail view, the folder above, its list), and asks every
// node it ever learned again, after each step and once the window (with every page and dialog
// of it) is gone and a new sign-in rebuilt them. A node whose object is gone must be unknown to
// Qt or invalid, none may reach freed memory, and the nodes a view or canvas made for its rows
// leave Qt's table with it.
void AccessibilityTest::aClientAskingWhilePagesComeAndGo()
{
    QFETCH(QSize, size);
    m_shared.reset();
    QueuedAccessibilityClient client;
    for (int round = 0; round < 2; ++round) {
        auto app = openClient();
        app->resize(size);
        const auto walk = [&](QWidget* window) {
            client.learn(accessibleTree(window));
            QCoreApplication::processEvents();
            client.askAgain();
        };
        QTRY_VERIFY(!app->root()->restoring());
        walk(app.get());
        app->root()->login(QStringLiteral("admin"), kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(app->view()->shell() != nullptr, 10000);
        WorkspaceShell* shell = app->view()->shell();
        WorkspaceShellController* controller = app->root()->shellController();
        walk(app.get());
        for (const QString& id : shell->visibleModuleIds()) {
            controller->select(id);
            QTRY_COMPARE(shell->currentPage(), app->view()->pages()->page(id));
            walk(app.get());
        }

        // "交付与调度" from the module centre, by its accessible action.
        controller->select(QStringLiteral("module_center"));
        QTRY_COMPARE(controller->selectedModuleId(), QStringLiteral("module_center"));
        auto* tile = app->findChild<QAbstractButton*>(QStringLiteral("module-tile-subject_planning.delivery"));
        QVERIFY(tile && tile->isVisible());
        QAccessibleInterface* tileNode = QAccessible::queryAccessibleInterface(tile);
        QVERIFY(tileNode && tileNode->actionInterface());
        tileNode->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(controller->selectedModuleId(), QStringLiteral("subject_planning.delivery"));
        walk(app.get());

        // NuviAI's file dialog, walked while it is open and after it closed.
        controller->select(QStringLiteral("ai_workspace"));
        QTRY_COMPARE(shell->currentPage(), app->view()->pages()->page(QStringLiteral("ai_workspace")));
        auto* attach = app->findChild<QAbstractButton*>(QStringLiteral("ai-attach-button"));
        QVERIFY(attach);
        if (attach->isVisible() && attach->isEnabled()) {
            attach->click();
            QTRY_VERIFY_WITH_TIMEOUT(openDialog() != nullptr, 10000);
            QDialog* dialog = openDialog();
            walk(dialog);
            // Its detail view and its list fill from a thread while they are walked; then the
            // folder above, by the dialog's own buttons' actions.
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            auto* tree = files->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
            auto* list = files->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            QVERIFY(tree && list);
            const auto filled = [](QAbstractItemView* view) {
                return view->isVisible() && view->model() && view->model()->rowCount(view->rootIndex()) > 0;
            };
            pressByAction(files, QStringLiteral("detailModeButton"));
            QTRY_VERIFY_WITH_TIMEOUT(filled(tree), 10000);
            walk(files);
            const QString folder = files->directory().absolutePath();
            pressByAction(files, QStringLiteral("toParentButton"));
            QTRY_VERIFY(files->directory().absolutePath() != folder);
            QTRY_VERIFY_WITH_TIMEOUT(filled(tree), 10000);
            walk(files);
            pressByAction(files, QStringLiteral("listModeButton"));
            QTRY_VERIFY_WITH_TIMEOUT(filled(list), 10000);
            walk(files);
            dialog->reject();
            QTRY_VERIFY(openDialog() == nullptr);
            walk(app.get());
        }

        app->root()->logout();
        QTRY_VERIFY(app->view()->loginScreen() != nullptr && app->view()->shell() == nullptr);
        walk(app.get());
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(client.learned() > 100);
        client.askAgain();
        // The rows, cards and message rows of the gone window went with it.
        QCOMPARE(client.knownRowsWithoutObject(), 0);
    }
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
