// Which page each module gets, that pages live as long as the session and take every new
// document in place.

#include "app/app_root.h"
#include "app/module_page_switch.h"
#include "core/workspace_pages/workspace_row_model.h"
#include "features/enterprise/enterprise_architecture_canvas_page.h"
#include "features/chat/chat_workspace_page.h"
#include "features/enterprise/enterprise_list_page.h"
#include "features/enterprise/files_workspace_page.h"
#include "core/meetings/meeting_console_controller.h"
#include "features/meetings/meeting_page.h"
#include "features/subject_planning/subject_planning_classroom_page.h"
#include "features/subject_planning/subject_planning_workbench_page.h"
#include "fake_platform_server.h"
#include "shell/core_workspace_pages/capability_workspace_page.h"
#include "shell/core_workspace_pages/contacts_workspace_page.h"
#include "shell/core_workspace_pages/module_center_workspace_page.h"
#include "shell/core_workspace_pages/notifications_workspace_page.h"
#include "shell/core_workspace_pages/personal_workspace_page.h"
#include "shell/core_workspace_pages/tasks_workspace_page.h"
#include "shell/core_workspace_pages/workspace_list_view.h"
#include "ui/toast.h"
#include "wait_for.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

class MemorySessions final : public SessionPersistence
{
public:
    QCoro::Task<std::optional<StoredSession>> load() override { co_return std::nullopt; }
    QCoro::Task<void> save(QString, QString) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
};

class SilentToasts final : public ui::ToastHost
{
public:
    void showToast(const QString&) override {}
};

JsonObject documentWithUsers(int users)
{
    JsonArray list;
    for (int i = 0; i < users; ++i)
        list.push_back(JsonObject{{"id", "u" + std::to_string(i)}, {"name", "成员" + std::to_string(i)}});
    // The tutoring pack is switched on, so the classroom module is shown.
    return JsonObject{{"tenantSettings", JsonObject{{"tenantName", "T"}, {"verticalPacks", JsonArray{"subject_planning"}}}},
                      {"users", list}};
}

template<typename Page>
bool is(QWidget* page)
{
    return qobject_cast<Page*>(page) != nullptr;
}

}  // namespace

class ModulePageSwitchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pageOfEachModule_data();
    void pageOfEachModule();
    void pagesStayAndTakeTheNewDocument();
    void meetingConsolesKeepTheirState();
    void deliveryPageOpensOnTheFocusedPlan();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<AppRoot> m_root;
    SilentToasts m_toasts;
};

void ModulePageSwitchTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("APPDATA", m_home->path().toUtf8());
    m_server = std::make_unique<FakePlatformServer>();
    m_server->on("POST", "/api/login").replyJson(200, JsonObject{{"user", JsonObject{{"id", "u1"}, {"role", "admin"}}}})
        .header("Set-Cookie", "sid=1");
    m_server->on("GET", "/api/bootstrap").replyJson(200, documentWithUsers(2));
    m_server->on("GET", "/api/events").stream();
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = m_server->baseUrl();
    m_root = std::make_unique<AppRoot>(brand, std::make_shared<MemorySessions>());
    m_root->start();
    QTRY_VERIFY(!m_root->restoring());
    waitForTask(m_root->login(QStringLiteral("admin"), QStringLiteral("x")));
    QVERIFY(m_root->signedIn());
}

void ModulePageSwitchTest::cleanup()
{
    m_root.reset();
    m_server.reset();
    m_home.reset();
}

void ModulePageSwitchTest::pageOfEachModule_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("page");
    QTest::newRow("contacts") << "contacts" << "contacts";
    QTest::newRow("tasks") << "tasks" << "tasks";
    QTest::newRow("notifications") << "notifications" << "notifications";
    QTest::newRow("module_center") << "module_center" << "module_center";
    QTest::newRow("personal") << "personal" << "personal";
    QTest::newRow("customers") << "customers" << "list";
    QTest::newRow("approvals") << "approvals" << "list";
    QTest::newRow("schedule") << "schedule" << "list";
    QTest::newRow("files") << "files" << "files";
    QTest::newRow("meetings") << "meetings" << "meeting";
    QTest::newRow("classroom") << "subject_planning.classroom" << "classroom";
    QTest::newRow("messages") << "messages" << "chat";
    QTest::newRow("organization") << "organization" << "canvas";
}

void ModulePageSwitchTest::pageOfEachModule()
{
    QFETCH(QString, id);
    QFETCH(QString, page);
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    const auto entries = pages.update();
    QVERIFY(!entries.empty());
    QWidget* made = pages.page(id);
    QVERIFY2(made, qPrintable(id));
    const bool right = page == "contacts"        ? is<shell::ContactsWorkspacePage>(made)
                       : page == "tasks"         ? is<shell::TasksWorkspacePage>(made)
                       : page == "notifications" ? is<shell::NotificationsWorkspacePage>(made)
                       : page == "module_center" ? is<shell::ModuleCenterWorkspacePage>(made)
                       : page == "personal"      ? is<shell::PersonalWorkspacePage>(made)
                       : page == "list"          ? is<enterprise::EnterpriseListPage>(made)
                       : page == "files"         ? is<enterprise::FilesWorkspacePage>(made)
                       : page == "meeting"       ? is<meetings::MeetingPage>(made)
                       : page == "canvas"        ? is<enterprise::EnterpriseArchitectureCanvasPage>(made)
                       : page == "classroom"     ? is<subject_planning::SubjectPlanningClassroomPage>(made)
                       : page == "chat"          ? is<chat::ChatWorkspacePage>(made)
                                                 : is<shell::CapabilityWorkspacePage>(made);
    QVERIFY(right);
    // Every entry pairs a visible module with the page made for it, in table order.
    for (const WorkspaceModuleEntry& entry : entries) {
        QVERIFY(entry.module.state != ModuleAccessState::hidden);
        QCOMPARE(entry.page, pages.page(entry.module.definition->id));
    }
}

void ModulePageSwitchTest::pagesStayAndTakeTheNewDocument()
{
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    auto* contacts = qobject_cast<shell::ContactsWorkspacePage*>(pages.page(QStringLiteral("contacts")));
    QVERIFY(contacts);
    QCOMPARE(contacts->list()->model()->rowCount(), 2);

    m_server->on("GET", "/api/bootstrap").replyJson(200, documentWithUsers(5));
    waitForTask(m_root->refresh());
    pages.update();
    QCOMPARE(pages.page(QStringLiteral("contacts")), contacts);  // the same page, fed anew
    QCOMPARE(contacts->list()->model()->rowCount(), 5);
}

void ModulePageSwitchTest::meetingConsolesKeepTheirState()
{
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    auto* console = qobject_cast<meetings::MeetingPage*>(pages.page(QStringLiteral("meetings")));
    auto* classroomPage =
        qobject_cast<subject_planning::SubjectPlanningClassroomPage*>(pages.page(QStringLiteral("subject_planning.classroom")));
    QVERIFY(classroomPage);
    // The classroom holds a console of its own in its first tab.
    auto* classroom = qobject_cast<meetings::MeetingPage*>(classroomPage->meetingConsole());
    QVERIFY(console && classroom);
    QVERIFY(console != classroom);
    QCOMPARE(console->controller()->document(), m_root->workspace());

    QStackedWidget stack;
    stack.addWidget(console);
    stack.addWidget(classroomPage);
    stack.show();
    auto* field = console->findChild<QLineEdit*>(QStringLiteral("meeting-entry-field"));
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("me-42"));

    // A refresh feeds both consoles the new document; the typed id stays, the other console
    // has its own empty field.
    m_server->on("GET", "/api/bootstrap").replyJson(200, documentWithUsers(3));
    waitForTask(m_root->refresh());
    pages.update();
    QCOMPARE(pages.page(QStringLiteral("meetings")), console);
    QCOMPARE(console->controller()->document(), m_root->workspace());
    QCOMPARE(classroomPage->meetingConsole(), classroom);  // never rebuilt
    QCOMPARE(classroom->controller()->document(), m_root->workspace());
    stack.setCurrentWidget(classroomPage);
    stack.setCurrentWidget(console);
    QCOMPARE(field->text(), QStringLiteral("me-42"));
    QCOMPARE(console->controller()->entryIdText(), QStringLiteral("me-42"));
    QCOMPARE(classroom->controller()->entryIdText(), QString());
    // The stack gives the pages back before the switch deletes them.
    stack.removeWidget(console);
    stack.removeWidget(classroomPage);
    console->setParent(nullptr);
    classroomPage->setParent(nullptr);
}

void ModulePageSwitchTest::deliveryPageOpensOnTheFocusedPlan()
{
    JsonObject document = documentWithUsers(1);
    document["tenantSettings"] = JsonObject{{"tenantName", "T"}, {"verticalPacks", JsonArray{"subject_planning"}}};
    document["plans"] = JsonArray{JsonObject{{"id", "plan-3001"}}, JsonObject{{"id", "plan-3002"}}};
    m_server->on("GET", "/api/bootstrap").replyJson(200, document);
    waitForTask(m_root->refresh());
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    m_root->openDelivery(QStringLiteral("plan-3002"));
    pages.update();
    using subject_planning::SubjectPlanningWorkbenchPage;
    auto* delivery = qobject_cast<SubjectPlanningWorkbenchPage*>(pages.page(QStringLiteral("subject_planning.delivery")));
    auto* workbench = qobject_cast<SubjectPlanningWorkbenchPage*>(pages.page(QStringLiteral("subject_planning.workbench")));
    auto* progress = qobject_cast<SubjectPlanningWorkbenchPage*>(pages.page(QStringLiteral("subject_planning.progress")));
    QVERIFY(delivery && workbench && progress);
    QCOMPARE(delivery->controller()->view(), SubjectPlanningView::delivery);
    QCOMPARE(progress->controller()->view(), SubjectPlanningView::progress);
    QCOMPARE(*delivery->controller()->selectedPlanId(), QStringLiteral("plan-3002"));
    QCOMPARE(*workbench->controller()->selectedPlanId(), QStringLiteral("plan-3001"));
}

QTEST_MAIN(ModulePageSwitchTest)
#include "module_page_switch_test.moc"
