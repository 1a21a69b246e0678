// What assistive technology (AT-SPI, a screen reader, an automation tool) and a keyboard user
// meet in the real client against the local platform simulator:
// - the accessibility tree of the signed-in shell with every page and dialog, as a table (a new
//   page or dialog joins with one row of pageTree_data);
// - the rail's and the bottom bar's accessible actions, which select like a click;
// - the way from the sign-in screen to a notification's dialog and back, with keys only;
// - a client that stays connected while pages, dialogs and whole sign-ins come and go.

#include "accessibility_walker.h"
#include "real_client.h"
#include "real_client_test.h"
#include "screenshot_harness.h"
#include "wait_for.h"
#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "features/announcements/announcement_list.h"
#include "features/announcements/announcements_workspace_page.h"
#include "demo_simulator.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "test_classes.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QHttpServerRequest>
#include <QTest>

#include <optional>

using namespace taliro;
using namespace taliro::testing;
using namespace taliro::platformsim;

namespace {

// The simulator, keeping the writes it was sent ("METHOD path body"; it keeps no log itself).
class RecordingSimulator : public PlatformSimulator
{
public:
    using PlatformSimulator::PlatformSimulator;
    const QStringList& writes() const { return m_writes; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        if (request.method() != QHttpServerRequest::Method::Get)
            m_writes << QString::fromLatin1(
                            QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                                int(request.method())))
                    + u' ' + request.url().path(QUrl::FullyEncoded) + u' '
                    + QString::fromUtf8(request.body());
        return PlatformSimulator::handleRequest(request, socket);
    }

private:
    QStringList m_writes;
};

QString describe(const QStringList& lines)
{
    return lines.join(QStringLiteral("\n    "));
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

// What assistive technology finds of the open popup menu from the application: the menu and
// its entries, or nothing when no menu is listed.
std::vector<AccessibleNode> menuNodes()
{
    const auto nodes = accessibleTree(qApp);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].role != QAccessible::PopupMenu || !nodes[i].showing())
            continue;
        return accessibleTree(nodes[i].object);
    }
    return {};
}

QStringList menuItemNames(const std::vector<AccessibleNode>& nodes)
{
    QStringList names;
    for (const AccessibleNode& node : nodes) {
        if (node.role == QAccessible::MenuItem && node.showing())
            names << node.name;
    }
    return names;
}

// The writes the client sent since `from`.
QStringList requestsSince(const RecordingSimulator& simulator, qsizetype from)
{
    return simulator.writes().mid(from);
}

}  // namespace

class AccessibilityTest : public RealClientTest
{
    Q_OBJECT
private Q_SLOTS:
    void signInScreenNamesItsFields();
    void pageTree_data();
    void pageTree();
    void destinationActionsSelectLikeAClick_data();
    void destinationActionsSelectLikeAClick();
    void keyboardOnlyFromSignInToANotificationAndBack();
    void aClientAskingWhilePagesComeAndGo_data();
    void aClientAskingWhilePagesComeAndGo();
    void cardControlsArePressedByName_data();
    void cardControlsArePressedByName();
    void announcementMenuByActionsSendsWhatThePointerSends();
    void menusFromTheKeyboard_data();
    void menusFromTheKeyboard();
    void messageMenuItemsArePressedAndTheMarkIsRead();
    void treeCardsReadTheirSecondLine();
    void countsAndLettersAreRead();

private:
    // The simulator keeps the writes it was sent.
    std::unique_ptr<PlatformSimulator> makeSimulator() override;
    void signInWithKeys(TaliroNativeApp& app);

    RecordingSimulator* m_simulator = nullptr;
};

std::unique_ptr<PlatformSimulator> AccessibilityTest::makeSimulator()
{
    auto simulator
        = startDemoSimulator<RecordingSimulator>(loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR)));
    m_simulator = simulator.get();
    return simulator;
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
    for (const QString& button :
         {QStringLiteral("登录"), QStringLiteral("忘记密码"), QStringLiteral("注册账号")})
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

    QTest::newRow("shell / messages") << "messages"
                                      << "" << QStringList{} << "";
    QTest::newRow("messages") << "messages"
                              << ""
                              << QStringList{"搜索会话",           "单聊",       "群聊",
                                             "搜索群聊",           "会话列表",   "搜索聊天记录",
                                             "发起 TRTC 视频会议", "刷新",       "更多",
                                             "聊天记录",           "输入消息",   "发送",
                                             "视频会议",           "AI课后反馈", "搜索群成员",
                                             "邀请群成员",         "在线成员"}
                              << "暂无群聊";
    QTest::newRow("notifications")
        << "notifications"
        << "" << QStringList{"通知", "通知列表", "审批待处理：12 月课时费结算 · 2026-12-15 10:06"}
        << "暂无数据";
    QTest::newRow("tasks") << "tasks"
                           << ""
                           << QStringList{"任务", "任务列表",
                                          "复核试听反馈：王雨桐 · 待复核 · 已超过处理时限 · "
                                          "试听课反馈已提交，请班主任复核后推送给家长。"}
                           << "暂无数据";
    QTest::newRow("contacts") << "contacts"
                              << "" << QStringList{"通讯录"} << "暂无数据";
    QTest::newRow("module centre")
        << "module_center"
        << "" << QStringList{"模块中心", "客户", "文件", "财务核算", "教研培训"} << "";
    QTest::newRow("personal") << "personal"
                              << "" << QStringList{"个人中心"} << "";
    QTest::newRow("files") << "files"
                           << "" << QStringList{"文件"} << "暂无共享文件";
    QTest::newRow("customers") << "customers"
                               << "" << QStringList{"客户"} << "暂无客户记录";
    QTest::newRow("approvals") << "approvals"
                               << "" << QStringList{"审批"} << "暂无审批记录";
    QTest::newRow("schedule") << "schedule"
                              << "" << QStringList{"日程"} << "暂无日程";
    QTest::newRow("workbench") << "subject_planning.workbench"
                               << "" << QStringList{"学生列表"} << "";
    QTest::newRow("delivery") << "subject_planning.delivery"
                              << "" << QStringList{"学生列表", "收费订单", "确认到账", "调整排课"}
                              << "";
    QTest::newRow("progress") << "subject_planning.progress"
                              << "" << QStringList{"学生列表"} << "";
    QTest::newRow("architecture canvas")
        << "organization"
        << "" << QStringList{"清空画布", "版本",     "人员任职", "创建总部",
                             "创建部门", "创建岗位", "AI 架构师"}
        << "";
    QTest::newRow("classroom") << "subject_planning.classroom"
                               << "" << QStringList{"课堂会议", "作业", "课后反馈", "视频会议"}
                               << "";
    QTest::newRow("finance") << "subject_planning.finance"
                             << "" << QStringList{"财务核算", "订单", "订单金额"}
                             << "暂无成交或续费订单";
    QTest::newRow("teacher reports")
        << "subject_planning.reports"
        << "" << QStringList{"教师周报月报", "教师", "有效率"} << "暂无教师上课记录";
    QTest::newRow("student plans")
        << "subject_planning.students"
        << "" << QStringList{"学生规划", "新建体验课档案", "搜索学生、年级、状态",
                             "学生档案", "保存到服务器",   "学生姓名",
                             "删除阶段"}
        << "暂无学生档案";
    QTest::newRow("training") << "subject_planning.training"
                              << ""
                              << QStringList{"教研培训考核", "开始培训", "培训记录", "编辑培训记录"}
                              << "暂无培训记录";
    QTest::newRow("resources") << "subject_planning.resources"
                               << "" << QStringList{"资料库",   "管理分类",
                                                    "批量上传", "搜索资料名称、分类或说明",
                                                    "学科",     "编辑资料",
                                                    "删除资料"}
                               << "没有匹配的资料";
    QTest::newRow("supervision") << "subject_planning.supervision"
                                 << ""
                                 << QStringList{"督学预警", "全部预警", "高优先级", "关联学生"}
                                 << "当前没有需要督学介入的事项";
    QTest::newRow("announcements")
        << "announcements"
        << "" << QStringList{"公告与喜报", "新建喜报", "已发布喜报", "管理记录", "喜报操作"}
        << "暂无喜报记录";
    QTest::newRow("meetings") << "meetings"
                              << ""
                              << QStringList{"视频会议", "学生/课堂档案",
                                             "已有会议入口 ID（仅加入时填写）", "发布到服务群",
                                             "新建会议"}
                              << "暂无会议记录。";
    QTest::newRow("ai workspace") << "ai_workspace"
                                  << "" << QStringList{} << "";
    QTest::newRow("notification dialog")
        << "notifications"
        << "新客户线索分配" << QStringList{"新客户线索分配", "关闭"} << "";
    QTest::newRow("channel-task dialog") << "tasks"
                                         << "接收交付方案" << QStringList{"关闭"} << "";
    QTest::newRow("picture viewer") << "files"
                                    << ".png" << QStringList{"关闭"} << "";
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
        names << QStringLiteral("同步服务器数据") << QStringLiteral("退出登录")
              << QStringLiteral("已连接") << QStringLiteral("消息") << QStringLiteral("通讯录")
              << QStringLiteral("任务") << QStringLiteral("通知") << QStringLiteral("模块中心")
              << QStringLiteral("个人中心") << app->root()->brand().appName;
        if (moduleId != QLatin1String("messages"))
            names << QStringLiteral("返回");
    } else {
        const auto nodes = accessibleTree(app);
        const AccessibleNode* row = findAccessible(nodes, [&](const AccessibleNode& node) {
            return node.role == QAccessible::ListItem && node.showing()
                && node.name.contains(openRow);
        });
        QVERIFY2(row,
                 qPrintable(openRow + QStringLiteral(" is no showing row: ")
                            + showingNames(nodes).join(" | ")));
        QVERIFY(doAccessibleAction(*row, QAccessibleActionInterface::pressAction()));
        QTRY_VERIFY_WITH_TIMEOUT(openDialog() != nullptr, 10000);
        window = openDialog();
    }

    const auto nodes = accessibleTree(window);
    QVERIFY2(nodes.size() > 1, "nothing exposed");
    QVERIFY2(unnamedControls(nodes).isEmpty(), qPrintable(describe(unnamedControls(nodes))));
    QVERIFY2(showingWhileHidden(nodes).isEmpty(), qPrintable(describe(showingWhileHidden(nodes))));
    QVERIFY2(unpressableControls(nodes).isEmpty(),
             qPrintable(describe(unpressableControls(nodes))));
    // Every text the window paints (labels, painted rows, counts, marks, second lines) is read.
    const QStringList unread = drawnButNotExposed(drawnTexts(window), nodes);
    QVERIFY2(unread.isEmpty(),
             qPrintable(QStringLiteral("painted but not exposed:\n    ") + describe(unread)));
    for (const QString& name : std::as_const(names)) {
        QVERIFY2(findShowing(nodes, name),
                 qPrintable(name + QStringLiteral(" is not showing; showing: ")
                            + showingNames(nodes).join(" | ")));
    }
    if (!emptyText.isEmpty())
        QVERIFY2(!findShowing(nodes, emptyText),
                 qPrintable(emptyText + QStringLiteral(" shows beside the rows")));
    if (window == app) {
        // Rows are exposed only by the page shown.
        for (const AccessibleNode& node : nodes) {
            if (node.role != QAccessible::ListItem || !node.showing())
                continue;
            const auto* list = qobject_cast<QWidget*>(node.object);
            QVERIFY2(list && page->isAncestorOf(list),
                     qPrintable(node.path + QStringLiteral(" shows off its page")));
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
    QTest::newRow("rail press") << 1280 << "shell-rail-notifications"
                                << QAccessibleActionInterface::pressAction() << "notifications";
    QTest::newRow("rail toggle") << 1280 << "shell-rail-tasks"
                                 << QAccessibleActionInterface::toggleAction() << "tasks";
    QTest::newRow("bottom toggle") << 800 << "shell-bottom-contacts"
                                   << QAccessibleActionInterface::toggleAction() << "contacts";
    QTest::newRow("module tile press") << 1280 << "module-tile-customers"
                                       << QAccessibleActionInterface::pressAction() << "customers";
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
    QTest::keyClicks(QApplication::focusWidget(), kDemoPassword);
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
        app->root()->login(QStringLiteral("admin"), kDemoPassword);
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
        auto* tile = app->findChild<QAbstractButton*>(
            QStringLiteral("module-tile-subject_planning.delivery"));
        QVERIFY(tile && tile->isVisible());
        QAccessibleInterface* tileNode = QAccessible::queryAccessibleInterface(tile);
        QVERIFY(tileNode && tileNode->actionInterface());
        tileNode->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(controller->selectedModuleId(), QStringLiteral("subject_planning.delivery"));
        walk(app.get());

        // NuviAI's file dialog, walked while it is open and after it closed.
        controller->select(QStringLiteral("ai_workspace"));
        QTRY_COMPARE(shell->currentPage(),
                     app->view()->pages()->page(QStringLiteral("ai_workspace")));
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
                return view->isVisible() && view->model()
                    && view->model()->rowCount(view->rootIndex()) > 0;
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

void AccessibilityTest::cardControlsArePressedByName_data()
{
    // moduleId, the card (a text of its name), its control, and what pressing it opens: a menu
    // (its object name's start) or a dialog (its title).
    QTest::addColumn<QString>("moduleId");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("announcement menu") << "announcements"
                                       << "陈可欣化学进步"
                                       << "喜报操作"
                                       << "announcement-actions-an-4"
                                       << "";
    QTest::newRow("training edit") << "subject_planning.training"
                                   << ""
                                   << "编辑培训记录"
                                   << ""
                                   << "编辑培训考核";
    QTest::newRow("resource edit") << "subject_planning.resources"
                                   << "二次函数压轴题专题讲义"
                                   << "编辑资料"
                                   << ""
                                   << "编辑资料";
    QTest::newRow("delivery finance") << "subject_planning.delivery"
                                      << "物理"
                                      << "确认到账"
                                      << ""
                                      << "确认款项已到账？";
    QTest::newRow("delivery lesson") << "subject_planning.delivery"
                                     << "数学 · 正课"
                                     << "调整排课"
                                     << ""
                                     << "数学 · 正课";
    QTest::newRow("resource delete") << "subject_planning.resources"
                                     << "二次函数压轴题专题讲义"
                                     << "删除资料"
                                     << ""
                                     << "删除资料";
}

// Each card's own control is a push button under the card, found by its name, and its "Press"
// opens what a click on it opens.
void AccessibilityTest::cardControlsArePressedByName()
{
    QFETCH(QString, moduleId);
    QFETCH(QString, card);
    QFETCH(QString, control);
    QFETCH(QString, menu);
    QFETCH(QString, dialog);

    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    QVERIFY(showPage(app, moduleId));
    windowManagerReactivates(app);
    const auto nodes = accessibleTree(app);
    const AccessibleNode* button = rowControl(nodes, card, control);
    QVERIFY2(button,
             qPrintable(control + QStringLiteral(" is no button of a card: ")
                        + showingNames(nodes).join(" | ")));
    QVERIFY(!button->iface->rect().isEmpty());
    QVERIFY(button->iface->parent()->rect().contains(button->iface->rect()));
    QVERIFY(button->state.focusable);
    QVERIFY(doAccessibleAction(*button, QAccessibleActionInterface::pressAction()));
    if (!menu.isEmpty()) {
        QTRY_VERIFY(openMenu());
        QCOMPARE(openMenu()->objectName(), menu);
        auto* list = qobject_cast<QWidget*>(button->object);
        QVERIFY(list);
        QTest::keyClick(openMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!openMenu());
        QTRY_COMPARE(QApplication::focusWidget(), list);
    } else {
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->windowTitle(), dialog);
        openDialog()->reject();
        QTRY_VERIFY(!openDialog());
    }
}

// The announcement menu, opened by its card's control, lists its entries; "撤回" and "发布"
// pressed through their actions send exactly the requests the same entries send by pointer.
void AccessibilityTest::announcementMenuByActionsSendsWhatThePointerSends()
{
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    QWidget* page = showPage(app, QStringLiteral("announcements"));
    QVERIFY(page);
    windowManagerReactivates(app);
    auto* list = page->findChild<QListView*>(QStringLiteral("announcement-list"));
    QVERIFY(list);
    const QString title = QStringLiteral("张子涵数学提高 28 分");
    const auto rowOf = [&] {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data(Qt::DisplayRole).toString() == title)
                return list->model()->index(row, 0);
        }
        return QModelIndex();
    };
    const auto status
        = [&] { return rowOf().data(Qt::AccessibleTextRole).toString().section(u'，', 1, 1); };
    QCOMPARE(status(), QStringLiteral("已发布"));
    auto* announcementsPage = qobject_cast<announcements::AnnouncementsWorkspacePage*>(page);
    QVERIFY(announcementsPage);

    const auto byActions = [&](const QString& entry, const QStringList& expected) {
        const auto nodes = accessibleTree(app);
        const AccessibleNode* button = rowControl(nodes, title, QStringLiteral("喜报操作"));
        QVERIFY(button);
        QVERIFY(doAccessibleAction(*button, QAccessibleActionInterface::pressAction()));
        QTRY_VERIFY(openMenu());
        const auto items = menuNodes();
        QCOMPARE(menuItemNames(items), expected);
        const AccessibleNode* item = findShowing(items, entry, QAccessible::MenuItem);
        QVERIFY(item);
        QVERIFY(doAccessibleAction(*item, QAccessibleActionInterface::pressAction()));
        QTRY_VERIFY(!openMenu());
    };
    const auto byPointer = [&](const QString& entry) {
        const QModelIndex index = rowOf();
        QVERIFY(index.isValid());
        list->scrollTo(index);
        const QRect menuRect
            = announcements::AnnouncementCardDelegate::menuRect(list->visualRect(index));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, menuRect.center());
        QTRY_VERIFY(openMenu());
        QMenu* menu = openMenu();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == entry)
                chosen = action;
        }
        QVERIFY(chosen);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(chosen).center());
        QTRY_VERIFY(!openMenu());
    };
    const auto sent
        = [&](const std::function<void()>& act, const QString& after, QStringList* requests) {
              const qsizetype from = m_simulator->writes().size();
              act();
              QTRY_VERIFY(!requestsSince(*m_simulator, from).isEmpty());
              QTRY_COMPARE(status(), after);
              // The write ends with its refresh; an entry chosen before that is not taken.
              QTRY_VERIFY(!announcementsPage->controller()->busy());
              *requests = requestsSince(*m_simulator, from);
          };

    QStringList retractByActions, publishByPointer, retractByPointer, publishByActions;
    sent(
        [&] {
            byActions(QStringLiteral("撤回"), {"编辑", "撤回", "删除"});
        },
        QStringLiteral("已撤回"), &retractByActions);
    sent([&] { byPointer(QStringLiteral("发布")); }, QStringLiteral("已发布"), &publishByPointer);
    sent([&] { byPointer(QStringLiteral("撤回")); }, QStringLiteral("已撤回"), &retractByPointer);
    sent(
        [&] {
            byActions(QStringLiteral("发布"), {"编辑", "发布", "删除"});
        },
        QStringLiteral("已发布"), &publishByActions);
    QCOMPARE(retractByActions.size(), 1);
    QVERIFY2(retractByActions.first().startsWith(QStringLiteral("Put /api/announcements/an-1 ")),
             qPrintable(retractByActions.first()));
    QCOMPARE(retractByActions, retractByPointer);
    QCOMPARE(publishByActions, publishByPointer);
    QVERIFY(publishByActions != retractByActions);
}

void AccessibilityTest::menusFromTheKeyboard_data()
{
    // The list (object name), the key that opens the current row's menu, and the entries.
    QTest::addColumn<QString>("moduleId");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("announcement Return")
        << "announcements"
        << "announcement-list" << int(Qt::Key_Return) << int(Qt::NoModifier)
        << QStringList{"编辑", "撤回", "删除"};
    QTest::newRow("announcement Shift+F10")
        << "announcements"
        << "announcement-list" << int(Qt::Key_F10) << int(Qt::ShiftModifier)
        << QStringList{"编辑", "撤回", "删除"};
    QTest::newRow("announcement menu key")
        << "announcements"
        << "announcement-list" << int(Qt::Key_Menu) << int(Qt::NoModifier)
        << QStringList{"编辑", "撤回", "删除"};
    QTest::newRow("message Shift+F10")
        << "messages"
        << "chat-message-list" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << QStringList{};
    QTest::newRow("message menu key")
        << "messages"
        << "chat-message-list" << int(Qt::Key_Menu) << int(Qt::NoModifier) << QStringList{};
}

// A card's or a message's menu opens from the keyboard on the current row with its first entry
// current and within the screen; the arrows move in it, Escape closes it and the focus is back
// where it was; Return chooses an entry.
void AccessibilityTest::menusFromTheKeyboard()
{
    QFETCH(QString, moduleId);
    QFETCH(QString, view);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, entries);
    if (QGuiApplication::platformName() == QLatin1String("xcb")
        && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("keys through the X server need xdotool (scripts/install-deps installs it)");

    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    QWidget* page = showPage(app, moduleId);
    QVERIFY(page);
    windowManagerReactivates(app);
    auto* list = page->findChild<QAbstractScrollArea*>(view);
    QVERIFY2(list && list->isVisible(), qPrintable(view));
    list->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), list);
    // The first row (a list of cards) or the last message becomes current; the pointer is away
    // from where the menu opens.
    press(moduleId == QLatin1String("messages") ? Qt::Key_End : Qt::Key_Home);
    QTest::mouseMove(app, QPoint(2, app->height() - 2));

    // Through the platform, as a keyboard's key comes (on X11 the context-menu key is the
    // platform's own context menu request).
    QVERIFY(pressOnTheKeyboard(app, Qt::Key(key), Qt::KeyboardModifiers(modifiers)));
    QTRY_VERIFY(openMenu());
    QMenu* menu = openMenu();
    // One menu: the key and the platform's request do not open it twice.
    drainPostedEvents();
    int menus = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        menus += qobject_cast<QMenu*>(window) && window->isVisible() ? 1 : 0;
    QCOMPARE(menus, 1);
    QStringList shown;
    for (QAction* action : menu->actions())
        shown << action->text();
    if (entries.isEmpty()) {
        // A message: its favourite entry, then "转发" (a voice message: "语音转文字").
        QCOMPARE(shown.size(), 2);
        QVERIFY2(QStringList({"收藏", "取消收藏"}).contains(shown.first()),
                 qPrintable(shown.join(u',')));
        QVERIFY2(QStringList({"转发", "语音转文字"}).contains(shown.last()),
                 qPrintable(shown.join(u',')));
        entries = shown;
    }
    QCOMPARE(shown, entries);
    QCOMPARE(menuItemNames(menuNodes()), entries);
    // Opened from the keyboard, the menu shows its first entry as the current one, and it lies
    // within the screen.
    QCOMPARE(menu->activeAction() ? menu->activeAction()->text() : QString(), entries.first());
    QVERIFY2(menu->screen()->availableGeometry().contains(menu->geometry()),
             qPrintable(QStringLiteral("menu at %1,%2 %3x%4")
                            .arg(menu->x())
                            .arg(menu->y())
                            .arg(menu->width())
                            .arg(menu->height())));
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction() ? menu->activeAction()->text() : QString(), entries.at(1));
    const auto focused = menuNodes();
    const AccessibleNode* item = findAccessible(focused, [](const AccessibleNode& node) {
        return node.role == QAccessible::MenuItem && node.state.focused;
    });
    QVERIFY(item);
    QCOMPARE(item->name, entries.at(1));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!openMenu());
    QTRY_COMPARE(QApplication::focusWidget(), list);

    if (moduleId == QLatin1String("announcements")) {
        // Return chooses: the first entry, "编辑", opens the editor.
        QVERIFY(pressOnTheKeyboard(app, Qt::Key(key), Qt::KeyboardModifiers(modifiers)));
        QTRY_VERIFY(openMenu());
        QTest::keyClick(openMenu(), Qt::Key_Return);
        QTRY_VERIFY(!openMenu());
        QTRY_VERIFY(openDialog());
        openDialog()->reject();
        QTRY_VERIFY(!openDialog());
    }
}

// The message menu opened by the row's action lists "收藏" (or "取消收藏") and "转发"; pressing
// "收藏" marks the message, and the mark "已收藏" is part of the row's name; "取消收藏" takes it
// off.
void AccessibilityTest::messageMenuItemsArePressedAndTheMarkIsRead()
{
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    QWidget* page = showPage(app, QStringLiteral("messages"));
    QVERIFY(page);
    windowManagerReactivates(app);
    auto* view = page->findChild<QWidget*>(QStringLiteral("chat-message-list"));
    QVERIFY(view && view->isVisible());
    const auto lastRow = [&]() -> std::optional<AccessibleNode> {
        const auto nodes = accessibleTree(view);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            if (it->role == QAccessible::ListItem
                && it->actions.contains(QAccessibleActionInterface::showMenuAction()))
                return *it;
        }
        return std::nullopt;
    };
    QTRY_VERIFY(lastRow());
    const QString before = lastRow()->name;
    const bool marked = before.contains(QStringLiteral("已收藏"));
    for (const bool mark : {!marked, marked}) {
        const std::optional<AccessibleNode> row = lastRow();
        QVERIFY(row);
        QVERIFY(doAccessibleAction(*row, QAccessibleActionInterface::showMenuAction()));
        QTRY_VERIFY(openMenu());
        const auto items = menuNodes();
        const QString entry = mark ? QStringLiteral("收藏") : QStringLiteral("取消收藏");
        QCOMPARE(menuItemNames(items).first(), entry);
        QCOMPARE(menuItemNames(items).size(), 2);
        const AccessibleNode* item = findShowing(items, entry, QAccessible::MenuItem);
        QVERIFY(item);
        const qsizetype from = m_simulator->writes().size();
        QVERIFY(doAccessibleAction(*item, QAccessibleActionInterface::pressAction()));
        QTRY_VERIFY(!openMenu());
        QTRY_VERIFY(!requestsSince(*m_simulator, from).isEmpty());
        QTRY_COMPARE(lastRow() ? lastRow()->name.contains(QStringLiteral("已收藏")) : !mark, mark);
        // The row keeps the window's focus (offscreen, no window manager activates the window
        // again).
        QTRY_COMPARE(view->window()->focusWidget(), view);
    }
    QCOMPARE(lastRow()->name, before);
}

// The architecture tree's cards read their title and, as their description, their second line
// ("总部 · B1"); the tree view's painted texts are all read.
void AccessibilityTest::treeCardsReadTheirSecondLine()
{
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    QWidget* page = showPage(app, QStringLiteral("organization"));
    QVERIFY(page);
    pressByAction(app, QStringLiteral("architecture-view-tree"));
    auto* tree = page->findChild<QWidget*>(QStringLiteral("architecture-tree-view"));
    QVERIFY(tree);
    QTRY_VERIFY(tree->isVisible());
    drainPostedEvents();
    const auto nodes = accessibleTree(tree);
    int cards = 0;
    for (const AccessibleNode& node : nodes) {
        if (node.role != QAccessible::Button || !node.showing())
            continue;
        ++cards;
        QVERIFY2(node.description.contains(QStringLiteral(" · ")),
                 qPrintable(node.path + u' ' + node.description));
    }
    QVERIFY(cards > 0);
    const QStringList unread = drawnButNotExposed(drawnTexts(tree), nodes);
    QVERIFY2(unread.isEmpty(), qPrintable(describe(unread)));
    pressByAction(app, QStringLiteral("architecture-view-canvas"));
}

// The figures a page draws beside their label and the avatars' letters are read: the
// supervision counts as the description of their label, the rail's letter as the description of
// the workspace's name, the personal page's letter as itself.
void AccessibilityTest::countsAndLettersAreRead()
{
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    QVERIFY(showPage(app, QStringLiteral("subject_planning.supervision")));
    auto nodes = accessibleTree(app);
    QStringList counts;
    for (const QString& label :
         {QStringLiteral("全部预警"), QStringLiteral("高优先级"), QStringLiteral("关联学生")}) {
        const AccessibleNode* count = findAccessible(nodes, [&](const AccessibleNode& node) {
            return node.showing() && node.name == label && !node.description.isEmpty();
        });
        QVERIFY2(count, qPrintable(label));
        counts << label + u'|' + count->description;
    }
    QCOMPARE(counts, (QStringList{"全部预警|5", "高优先级|2", "关联学生|4"}));

    auto* rail = app->findChild<QLabel*>(QStringLiteral("shell-rail-avatar"));
    QVERIFY(rail && rail->isVisible() && !rail->text().isEmpty());
    QAccessibleInterface* railNode = QAccessible::queryAccessibleInterface(rail);
    QCOMPARE(railNode->text(QAccessible::Name), app->root()->brand().appName);
    QCOMPARE(railNode->text(QAccessible::Description), rail->text());
    QVERIFY(!railNode->state().invisible);

    QVERIFY(showPage(app, QStringLiteral("personal")));
    auto* personal = app->findChild<QLabel*>(QStringLiteral("personal-avatar"));
    QVERIFY(personal && personal->isVisible() && !personal->text().isEmpty());
    nodes = accessibleTree(app);
    QVERIFY2(findShowing(nodes, personal->text()), qPrintable(personal->text()));
}

int runAccessibilityTest(int argc, char** argv)
{
    return runAsQTestMain<QApplication, AccessibilityTest>(argc, argv);
}

#include "accessibility_test.moc"
