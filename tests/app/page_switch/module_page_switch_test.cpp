// Which page each module gets, that pages live as long as the session and take every new
// document in place, that pages choose files through the desktop's own dialog, and that the
// chat's payment cards reach the delivery view.

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/module_page_switch.h"
#include "core/api/authenticated_fetcher.h"
#include "core/api/api_exceptions.h"
#include "core/chat/chat_controller.h"
#include "core/json/lenient.h"
#include "core/realtime/realtime_event.h"
#include "core/modules/app_module.h"
#include "core/subject_planning/workbench_controller.h"
#include "core/workspace_pages/workspace_row_model.h"
#include "demo_workspace.h"
#include "features/enterprise/enterprise_architecture_canvas_page.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/message_bubble_delegate.h"
#include "features/enterprise/enterprise_list_page.h"
#include "features/enterprise/files_workspace_page.h"
#include "features/announcements/announcements_workspace_page.h"
#include "core/meetings/meeting_console_controller.h"
#include "features/meetings/meeting_page.h"
#include "features/subject_planning/payment_batch_dialog.h"
#include "core/net/upload_progress.h"
#include "core/subject_planning/classroom_controller.h"
#include "core/subject_planning/operations_controller.h"
#include "features/subject_planning/subject_planning_classroom_page.h"
#include "features/subject_planning/subject_planning_operations_page.h"
#include "features/subject_planning/subject_planning_workbench_page.h"
#include "fake_platform_server.h"
#include "no_sessions.h"
#include "platform/gui/desktop_external_opener.h"
#include "platform/gui/qt_audio_clip_player.h"
#include "platform/helper_voice_recorder.h"
#include "demo_simulator.h"
#include "screenshot_harness.h"
#include "throttling_proxy.h"
#include "upload_progress_log.h"
#include "shell/core_workspace_pages/capability_workspace_page.h"
#include "shell/core_workspace_pages/contacts_workspace_page.h"
#include "shell/core_workspace_pages/module_center_workspace_page.h"
#include "shell/core_workspace_pages/notifications_workspace_page.h"
#include "shell/core_workspace_pages/personal_workspace_page.h"
#include "shell/core_workspace_pages/tasks_workspace_page.h"
#include "shell/workspace_shell_controller.h"
#include "shell/core_workspace_pages/workspace_list_view.h"
#include "ui/toast.h"
#include "recording_toasts.h"
#include "wait_for.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// The ids run from u0 and the names carry the same number, so documents of different sizes share
// their first users, and the contact list's row count tells which document a page holds. A count
// of 0 gives an empty list, not a missing section.
JsonObject documentWithUsers(int users)
{
    JsonArray list;
    for (int i = 0; i < users; ++i)
        list.push_back(
            JsonObject{{"id", "u" + std::to_string(i)}, {"name", "成员" + std::to_string(i)}});
    // The tutoring pack is switched on, so the classroom module is shown.
    return JsonObject{
        {"tenantSettings",
         JsonObject{{"tenantName", "T"}, {"verticalPacks", JsonArray{"subject_planning"}}}},
        {"users", list}};
}

// A document with a section for most pages; `changed` (when given) holds a record the first one
// did not.
JsonObject sectionsDocument(const std::string& changed = {})
{
    // A document made with an argument differs from the base document in the one section it names:
    // for "notifications" the record "n1" is replaced by "changed", while the others are built
    // from the same values. An empty argument gives the base document.
    JsonObject document = documentWithUsers(2);
    const auto one = [](const char* id) {
        return JsonArray{JsonObject{{"id", id}, {"title", id}}};
    };
    document["notifications"] = one("n1");
    document["tasks"] = one("t1");
    document["meetingRecords"] = one("me-1");
    document["plans"] = one("plan-1");
    document["globalAnnouncements"] = one("an-1");
    document["planArchiveFiles"] = one("f-1");
    if (!changed.empty())
        document[changed] = one("changed");
    return document;
}

RealtimeEvent liveEvent(const QString& id)
{
    // The result of tryParse is dereferenced at once, so this JSON has to stay valid: the id goes
    // in unescaped and must hold no quote or backslash.
    const QByteArray data
        = QStringLiteral(R"({"eventId":"%1","businessType":"tasks"})").arg(id).toUtf8();
    return *RealtimeEvent::tryParse(QString::fromUtf8(data), id);
}

// False for a null page too, as qobject_cast passes null through; a class derived from Page also
// counts.
template<typename Page>
bool is(QWidget* page)
{
    return qobject_cast<Page*>(page) != nullptr;
}

}  // namespace

// Before each test init() makes a root signed in to a fake server of its own, and cleanup() takes
// both down. A test that needs other data changes the server's reply to /api/bootstrap and calls
// refresh(). A ModulePageSwitch made in a test is a local, so it is gone before cleanup() resets
// the root it points to.
class ModulePageSwitchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pageOfEachModule_data();
    void pageOfEachModule();
    void everyPageRowNamesAModule();
    void pagesStayAndTakeTheNewDocument();
    void meetingConsolesKeepTheirState();
    void deliveryPageOpensOnTheFocusedPlan();
    void pagesPickFilesThroughTheDesktopDialog();
    void chatTakesThePageContext();
    void filesPageDownloadsThroughTheSessionsFetcher();
    void chatReloadIsTheRootsRefresh();
    void filePagesReportUploadProgress_data();
    void filePagesReportUploadProgress();
    void paymentCardOpensTheDeliveryViewAgainstTheSimulator();
    void rootViewMakesPagesWhenFirstShown();
    void announcementMenuFollowsItsRecordAcrossARefresh();
    void liveEventsFeedThePagesWhoseSectionsChanged_data();
    void liveEventsFeedThePagesWhoseSectionsChanged();
    void shownPageIsFedFirstAndTheOthersInTurn();

private:
    // Members further down rely on those above: the root talks to the server, and both live while
    // APPDATA points at this directory. cleanup() and the destructor both work from the last to
    // the first.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<AppRoot> m_root;
    testing::RecordingToasts m_toasts;
};

void ModulePageSwitchTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("APPDATA", m_home->path().toUtf8());
    m_server = std::make_unique<FakePlatformServer>();
    // The cookie "sid=1" given here is what later tests look for in request headers to prove that
    // a call went through the signed-in session.
    m_server->on("POST", "/api/login")
        .replyJson(200, JsonObject{{"user", JsonObject{{"id", "u1"}, {"role", "admin"}}}})
        .header("Set-Cookie", "sid=1");
    m_server->on("GET", "/api/bootstrap").replyJson(200, documentWithUsers(2));
    m_server->on("GET", "/api/events").stream();
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = m_server->baseUrl();
    m_root = std::make_unique<AppRoot>(brand, std::make_shared<NoSessions>());
    m_root->start();
    QTRY_VERIFY(!m_root->restoring());
    waitForTask(m_root->login(QStringLiteral("admin"), QStringLiteral("x")));
    // When init() fails Qt Test skips the test function, so the tests may take a signed-in root
    // for granted.
    QVERIFY(m_root->signedIn());
}

void ModulePageSwitchTest::cleanup()
{
    // The root goes first, while the server it may still be talking to is alive; the directory
    // goes last.
    m_root.reset();
    m_server.reset();
    m_home.reset();
}

void ModulePageSwitchTest::pageOfEachModule_data()
{
    QTest::addColumn<QString>("id");
    // The second column is a short name for a page class, turned into a type check by the test.
    // Several modules can share one: customers, approvals and schedule expect the same list page.
    QTest::addColumn<QString>("page");
    QTest::newRow("contacts") << "contacts"
                              << "contacts";
    QTest::newRow("tasks") << "tasks"
                           << "tasks";
    QTest::newRow("notifications") << "notifications"
                                   << "notifications";
    QTest::newRow("module_center") << "module_center"
                                   << "module_center";
    QTest::newRow("personal") << "personal"
                              << "personal";
    QTest::newRow("customers") << "customers"
                               << "list";
    QTest::newRow("approvals") << "approvals"
                               << "list";
    QTest::newRow("schedule") << "schedule"
                              << "list";
    QTest::newRow("files") << "files"
                           << "files";
    QTest::newRow("meetings") << "meetings"
                              << "meeting";
    QTest::newRow("classroom") << "subject_planning.classroom"
                               << "classroom";
    QTest::newRow("messages") << "messages"
                              << "chat";
    QTest::newRow("organization") << "organization"
                                  << "canvas";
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
    // Picks the type check by name; a name that is not listed falls through to the capability
    // page, so a misspelt row fails unless the module really gets that page.
    const bool right = page == "contacts" ? is<shell::ContactsWorkspacePage>(made)
        : page == "tasks"                 ? is<shell::TasksWorkspacePage>(made)
        : page == "notifications"         ? is<shell::NotificationsWorkspacePage>(made)
        : page == "module_center"         ? is<shell::ModuleCenterWorkspacePage>(made)
        : page == "personal"              ? is<shell::PersonalWorkspacePage>(made)
        : page == "list"                  ? is<enterprise::EnterpriseListPage>(made)
        : page == "files"                 ? is<enterprise::FilesWorkspacePage>(made)
        : page == "meeting"               ? is<meetings::MeetingPage>(made)
        : page == "canvas"                ? is<enterprise::EnterpriseArchitectureCanvasPage>(made)
        : page == "classroom"             ? is<subject_planning::SubjectPlanningClassroomPage>(made)
        : page == "chat"                  ? is<chat::ChatWorkspacePage>(made)
                                          : is<shell::CapabilityWorkspacePage>(made);
    QVERIFY(right);
    // Every entry pairs a visible module with the page made for it, in table order.
    for (const WorkspaceModuleEntry& entry : entries) {
        QVERIFY(entry.module.state != ModuleAccessState::hidden);
        // Comparing addresses shows that page() hands back the page already made and not a second
        // one.
        QCOMPARE(entry.page, pages.page(entry.module.definition->id));
    }
}

// The page table and the module table are typed apart: a row whose id names no module would
// never be shown.
void ModulePageSwitchTest::everyPageRowNamesAModule()
{
    const std::vector<QString> ids = ModulePageSwitch::pageModuleIds();
    // Without a lower bound an empty table would pass, since the loop would check nothing.
    QVERIFY(ids.size() >= 20);
    for (const QString& id : ids)
        QVERIFY2(findAppModule(id), qPrintable(id));
}

void ModulePageSwitchTest::pagesStayAndTakeTheNewDocument()
{
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    auto* contacts
        = qobject_cast<shell::ContactsWorkspacePage*>(pages.page(QStringLiteral("contacts")));
    QVERIFY(contacts);
    QCOMPARE(contacts->list()->model()->rowCount(), 2);

    // Registering the route again replaces the earlier reply for the fetches that follow. The new
    // count, 5 against 2, shows whether the page took the new document.
    m_server->on("GET", "/api/bootstrap").replyJson(200, documentWithUsers(5));
    waitForTask(m_root->refresh());
    // Nothing here connects the root's changed signal to the switch, so the refreshed document
    // reaches the pages through this call.
    pages.update();
    QCOMPARE(pages.page(QStringLiteral("contacts")), contacts);  // the same page, fed anew
    QCOMPARE(contacts->list()->model()->rowCount(), 5);
}

void ModulePageSwitchTest::meetingConsolesKeepTheirState()
{
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    auto* console = qobject_cast<meetings::MeetingPage*>(pages.page(QStringLiteral("meetings")));
    auto* classroomPage = qobject_cast<subject_planning::SubjectPlanningClassroomPage*>(
        pages.page(QStringLiteral("subject_planning.classroom")));
    QVERIFY(classroomPage);
    // The classroom holds a console of its own in its first tab.
    auto* classroom = qobject_cast<meetings::MeetingPage*>(classroomPage->meetingConsole());
    QVERIFY(console && classroom);
    QVERIFY(console != classroom);
    // Gives a null section when there is no document, so it can be called at each stage. The
    // meeting records alone are compared, not the whole documents, which leaves a console free to
    // hold just a share of the root's.
    const auto records = [](const WorkspaceDocument& document) {
        return document ? document->section("meetingRecords") : SectionPtr();
    };
    QCOMPARE(records(console->controller()->document()), records(m_root->workspace()));

    QStackedWidget stack;
    stack.addWidget(console);
    stack.addWidget(classroomPage);
    stack.show();
    auto* field = console->findChild<QLineEdit*>(QStringLiteral("meeting-entry-field"));
    QVERIFY(field);
    // This text is in no document from the server, so it outlives the refresh below only if the
    // page and its controller are kept and not reset.
    QTest::keyClicks(field, QStringLiteral("me-42"));

    // A refresh with new meeting records feeds both consoles; the typed id stays, the other
    // console has its own empty field.
    JsonObject refreshed = documentWithUsers(3);
    refreshed["meetingRecords"] = JsonArray{JsonObject{{"id", "me-1"}, {"title", "周会"}}};
    m_server->on("GET", "/api/bootstrap").replyJson(200, refreshed);
    waitForTask(m_root->refresh());
    pages.update();
    QCOMPARE(pages.page(QStringLiteral("meetings")), console);
    // Makes sure the records exist after the refresh; the comparisons around it would also hold
    // between two missing sections.
    QVERIFY(records(m_root->workspace()));
    QCOMPARE(records(console->controller()->document()), records(m_root->workspace()));
    QCOMPARE(classroomPage->meetingConsole(), classroom);  // never rebuilt
    QCOMPARE(records(classroom->controller()->document()), records(m_root->workspace()));
    stack.setCurrentWidget(classroomPage);
    stack.setCurrentWidget(console);
    QCOMPARE(field->text(), QStringLiteral("me-42"));
    QCOMPARE(console->controller()->entryIdText(), QStringLiteral("me-42"));
    QCOMPARE(classroom->controller()->entryIdText(), QString());
    // The stack gives the pages back before the switch deletes them.
    stack.removeWidget(console);
    stack.removeWidget(classroomPage);
    // removeWidget() takes a page out of the stack but leaves the stack as its parent. The stack
    // is declared after the switch and destroyed before it, so without setParent(nullptr) it would
    // delete pages the switch still owns.
    console->setParent(nullptr);
    classroomPage->setParent(nullptr);
}

void ModulePageSwitchTest::deliveryPageOpensOnTheFocusedPlan()
{
    JsonObject document = documentWithUsers(1);
    document["tenantSettings"]
        = JsonObject{{"tenantName", "T"}, {"verticalPacks", JsonArray{"subject_planning"}}};
    // Two plans are needed to tell the focus from the default: the workbench ends on the first,
    // plan-3001, and the delivery page on the second, because openDelivery asked for it.
    document["plans"] = JsonArray{JsonObject{{"id", "plan-3001"}}, JsonObject{{"id", "plan-3002"}}};
    m_server->on("GET", "/api/bootstrap").replyJson(200, document);
    waitForTask(m_root->refresh());
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    m_root->openDelivery(QStringLiteral("plan-3002"));
    pages.update();
    using subject_planning::SubjectPlanningWorkbenchPage;
    auto* delivery = qobject_cast<SubjectPlanningWorkbenchPage*>(
        pages.page(QStringLiteral("subject_planning.delivery")));
    auto* workbench = qobject_cast<SubjectPlanningWorkbenchPage*>(
        pages.page(QStringLiteral("subject_planning.workbench")));
    auto* progress = qobject_cast<SubjectPlanningWorkbenchPage*>(
        pages.page(QStringLiteral("subject_planning.progress")));
    QVERIFY(delivery && workbench && progress);
    // The three modules share one page class and differ in the view of their controller, so the
    // casts alone would not tell them apart.
    QCOMPARE(delivery->controller()->view(), SubjectPlanningView::delivery);
    QCOMPARE(progress->controller()->view(), SubjectPlanningView::progress);
    QCOMPARE(*delivery->controller()->selectedPlanId(), QStringLiteral("plan-3002"));
    QCOMPARE(*workbench->controller()->selectedPlanId(), QStringLiteral("plan-3001"));
}

// The proof of a payment batch is chosen in the desktop's file dialog the switch hands the pages
// (the chat's attachments open through the desktop's default handler it hands the chat, below).
void ModulePageSwitchTest::pagesPickFilesThroughTheDesktopDialog()
{
    // QSignalSpy stores the signal's arguments as QVariant, which needs QDialog* known to the
    // meta-type system before the signal is emitted.
    qRegisterMetaType<QDialog*>();
    JsonObject document = documentWithUsers(1);
    document["plans"] = JsonArray{JsonObject{{"id", "plan-3001"}, {"studentName", "张子涵"}}};
    m_server->on("GET", "/api/bootstrap").replyJson(200, document);
    waitForTask(m_root->refresh());
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    using subject_planning::SubjectPlanningWorkbenchPage;
    auto* delivery = qobject_cast<SubjectPlanningWorkbenchPage*>(
        pages.page(QStringLiteral("subject_planning.delivery")));
    QVERIFY(delivery);
    delivery->show();
    QSignalSpy opened(delivery, &SubjectPlanningWorkbenchPage::dialogOpened);
    QTRY_VERIFY(delivery->batchButton()->isEnabled());
    delivery->batchButton()->click();
    // Checked without waiting: click() has to return with the dialog open, so the dialog must not
    // run a blocking loop of its own.
    QCOMPARE(opened.size(), 1);
    auto* batch = qobject_cast<subject_planning::PaymentBatchDialog*>(
        opened.first().at(0).value<QDialog*>());
    QVERIFY(batch);
    batch->proofButton()->click();
    QFileDialog* files = nullptr;
    // The picker may come up some time after the click, so the active modal widget is fetched anew
    // on each try. Until then it is null or another dialog, which the cast turns into null.
    QTRY_VERIFY((files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                && files->isVisible());
    QCOMPARE(files->objectName(), QStringLiteral("nativeAttachmentPicker"));
    files->reject();
    batch->reject();
    delivery->hide();
}

// The chat is fed what the switch hands every page: the session's operations and fetcher, the
// desktop's file dialog and default handler, and the makers of the platform's microphone recorder
// and clip player.
void ModulePageSwitchTest::chatTakesThePageContext()
{
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    auto* chatPage = qobject_cast<chat::ChatWorkspacePage*>(pages.page(QStringLiteral("messages")));
    QVERIFY(chatPage);
    const ChatWorkspaceInputs& inputs = chatPage->controller()->inputs();
    QVERIFY(inputs.fetcher);
    QCOMPARE(inputs.fetcher->baseUrl(), m_server->baseUrl());
    QVERIFY(inputs.picker);
    // The inputs are typed by interface; the casts show that the platform's own classes are behind
    // them.
    QVERIFY(dynamic_cast<DesktopExternalOpener*>(inputs.opener.get()));
    QVERIFY(inputs.voiceRecorder && inputs.audioPlayer);
    // The inputs carry makers, not devices: calling one gives an object that the caller owns, here
    // released at the end of the test without recording or playing anything.
    const std::unique_ptr<VoiceRecorder> recorder = inputs.voiceRecorder();
    QVERIFY(dynamic_cast<HelperVoiceRecorder*>(recorder.get()));
    const std::unique_ptr<AudioClipPlayer> player = inputs.audioPlayer();
    QVERIFY(dynamic_cast<QtAudioClipPlayer*>(player.get()));
    // The operations are the signed-in client's: its cookie goes with them.
    m_server->on("POST", "/api/chat/read").replyJson(200, JsonObject{{"ok", true}});
    JsonObject body;
    body["kind"] = "group";
    waitForTask(inputs.ops.post(QStringLiteral("/api/chat/read"), body));
    // A request that arrives with the session's cookie proves that these operations use the root's
    // signed-in client; a separate client would not have the cookie.
    const auto reads = m_server->requestsTo("POST", QStringLiteral("/api/chat/read"));
    QVERIFY(!reads.isEmpty());
    QVERIFY(reads.last().header("Cookie").contains("sid=1"));
}

// The files page's slice carries the session's fetcher: a download goes to the signed-in
// server with its cookie, and a file of no known type is only saved.
void ModulePageSwitchTest::filesPageDownloadsThroughTheSessionsFetcher()
{
    qputenv("XDG_RUNTIME_DIR", m_home->path().toUtf8());
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    auto* files
        = qobject_cast<enterprise::FilesWorkspacePage*>(pages.page(QStringLiteral("files")));
    QVERIFY(files);
    // The pattern takes whatever file id comes after the slash. The id "a b" below has a space to
    // show that it is escaped in the path: it must arrive as "a%20b".
    m_server->on("GET", "/archive-preview/*").reply(200, "bytes");
    QSignalSpy saved(files, &enterprise::FilesWorkspacePage::fileSaved);
    waitForTask(files->openFile(JsonObject{{"name", "record.bin"}, {"archiveFileId", "a b"}}));
    const auto downloads = m_server->requestsTo("GET", QStringLiteral("/archive-preview/a%20b"));
    QCOMPARE(downloads.size(), 1);
    QVERIFY(downloads.first().header("Cookie").contains("sid=1"));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(1).toBool(), false);
}

// The chat's reload asks the root for the document: one fetch, under the root's busy state, the
// document the root keeps fed back to the chat; a failure is the root's error and the chat's.
void ModulePageSwitchTest::chatReloadIsTheRootsRefresh()
{
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    auto* chatPage = qobject_cast<chat::ChatWorkspacePage*>(pages.page(QStringLiteral("messages")));
    QVERIFY(chatPage);
    // As the root's view does: every change feeds the pages.
    connect(m_root.get(), &AppRoot::changed, chatPage, [&pages] { pages.update(); });
    ChatController* chat = chatPage->controller();
    bool busyDuringFetch = false;
    // The reply is computed when the request arrives, so the flags are sampled in the middle of
    // the fetch; after waitForTask they are clear again. The handler refers to locals, and the 503
    // reply further down takes its place.
    m_server->on("GET", "/api/bootstrap").respond([&](const RecordedRequest&) {
        busyDuringFetch = m_root->busy() && chat->inputs().loading;
        return FakeResponse::json(200, documentWithUsers(3));
    });
    // A baseline, since the login has already fetched. One more than this means that the chat made
    // no fetch of its own beside the root's.
    const int fetches = m_server->count("GET", QStringLiteral("/api/bootstrap"));
    waitForTask(chat->reload());
    QCOMPARE(m_server->count("GET", QStringLiteral("/api/bootstrap")), fetches + 1);
    QVERIFY(busyDuringFetch);
    QVERIFY(!m_root->busy() && !chat->inputs().loading);
    QCOMPARE(listOfMaps(field(*m_root->workspace(), "users")).size(), std::size_t(3));
    // The chat holds the root's very sections (its share of the document).
    QCOMPARE(chat->inputs().workspace->section("users"), m_root->workspace()->section("users"));

    m_server->on("GET", "/api/bootstrap").reply(503, R"({"error":"维护中"})");
    // The failure comes out of waitForTask as an exception carrying the server's "error" text. The
    // flag makes the test fail both when nothing is thrown and when the text is another.
    bool failed = false;
    try {
        waitForTask(chat->reload());
    } catch (const ApiRequestException& error) {
        failed = error.message() == QStringLiteral("维护中");
    }
    QVERIFY(failed);
    QCOMPARE(m_root->error(), std::optional<QString>(QStringLiteral("维护中")));
    QCOMPARE(chat->inputs().error, m_root->error());
    QVERIFY(!m_root->busy());
    // A silent reload fails quietly for the chat; the root still says what went wrong.
    waitForTask(chat->reload(true));
    // The silent reload above stands outside any try block: if it threw like the one before, the
    // test would fail there.
    QCOMPARE(m_root->error(), std::optional<QString>(QStringLiteral("维护中")));
}

void ModulePageSwitchTest::filePagesReportUploadProgress_data()
{
    QTest::addColumn<QString>("module");
    // Each module leads to a different controller and upload call; the test picks its branch by
    // the class of the page, not by this id.
    QTest::newRow("resource batch") << "subject_planning.resources";
    QTest::newRow("payment proof") << "subject_planning.delivery";
    QTest::newRow("assignment files") << "subject_planning.classroom";
}

// The pages that send files get the session's upload operation: over a slow link their
// progress climbs through the middle to 100, not only from nothing to done.
void ModulePageSwitchTest::filePagesReportUploadProgress()
{
    QFETCH(QString, module);
    JsonObject document = documentWithUsers(1);
    document["plans"] = JsonArray{JsonObject{{"id", "plan-3001"}, {"studentName", "张子涵"}}};
    m_server->on("GET", "/api/bootstrap").replyJson(200, document);
    m_server->on("POST", "/api/*").replyJson(200, JsonObject{});
    waitForTask(m_root->refresh());
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    QWidget* page = pages.page(module);
    QVERIFY(page);
    ThrottlingProxy proxy(m_server->port());
    // The file below is 4 MiB, 128 times these 32 KiB, which leaves room for values between 0 and
    // 100 to be reported; over a direct loopback link the upload could jump to the end.
    proxy.setRate(32 * 1024, std::chrono::milliseconds(2));
    // Changed after the sign-in and the refresh, so those went straight to the server and the slow
    // link carries just the requests that follow.
    m_root->api()->setBaseUrl(proxy.baseUrl());
    QTemporaryDir dir;
    const PickedAttachment file{QStringLiteral("证明.pdf"),
                                dir.filePath(QStringLiteral("证明.pdf")), 4 * 1024 * 1024};
    {
        // The block closes the file, and so flushes it, before the upload reads it by its path.
        QFile out(file.path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(file.size, 'x'));
    }
    UploadProgress* progress = nullptr;
    UploadProgressLog* log = nullptr;
    if (auto* resources = qobject_cast<subject_planning::SubjectPlanningOperationsPage*>(page)) {
        progress = resources->controller()->uploadProgress();
        // The log is attached before the upload starts, so the first values are not missed. The
        // other branches keep the same order.
        log = new UploadProgressLog(progress);
        (void)resources->controller()->uploadResources(
            {file}, subject_planning::ResourceBatchPayload{.subjectId = "s1"});
    } else if (auto* workbench
               = qobject_cast<subject_planning::SubjectPlanningWorkbenchPage*>(page)) {
        progress = workbench->controller()->uploadProgress();
        log = new UploadProgressLog(progress);
        subject_planning::PaymentBatchPayload payload;
        payload.proofPath = file.path;
        payload.proofName = file.name;
        (void)workbench->controller()->submitPaymentBatch(QStringLiteral("plan-3001"), payload);
    } else if (auto* classroom
               = qobject_cast<subject_planning::SubjectPlanningClassroomPage*>(page)) {
        progress = classroom->controller()->uploadProgress();
        log = new UploadProgressLog(progress);
        subject_planning::AssignmentPayload payload;
        payload.title = QStringLiteral("周末作业");
        payload.files = {file};
        (void)classroom->controller()->publishAssignment(QStringLiteral("plan-3001"), payload);
    }
    QVERIFY(progress && log);
    // The returned tasks are dropped, not awaited, so the test can look on while the upload runs.
    // No wait is needed here: the calls above must have made the progress active by the time they
    // return.
    QVERIFY(progress->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isActive(), 20000);
    QVERIFY2(log->climbsToHundred(), qPrintable(log->text()));
}

// The demo's payment card in "李明轩 · 数理提升服务群" (plan-3002): Return on its row and a click
// on its link open the delivery view on that plan; back returns to the chat.
void ModulePageSwitchTest::paymentCardOpensTheDeliveryViewAgainstTheSimulator()
{
    platformsim::DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    platformsim::PlatformSimulator sim(std::move(workspace));
    sim.setEventInterval(0);
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = sim.baseUrl();
    // A root of its own against the simulator; the one from init() stays signed in to the fake
    // server and takes no part.
    AppRoot root(brand, std::make_shared<NoSessions>());
    root.start();
    QTRY_VERIFY(!root.restoring());
    waitForTask(root.login(QStringLiteral("admin"), QStringLiteral("taliro-demo-2026")));
    QVERIFY(root.signedIn());
    ModulePageSwitch pages(&root, &m_toasts);
    // The context object for the connection below. Declared after pages, it is destroyed before
    // them, and the connection with it, so the lambda cannot reach a switch that is gone.
    QObject feeding;
    connect(&root, &AppRoot::changed, &feeding, [&pages] { pages.update(); });
    pages.update();
    auto* chatPage = qobject_cast<chat::ChatWorkspacePage*>(pages.page(QStringLiteral("messages")));
    QVERIFY(chatPage);
    QVERIFY(chatPage->controller()->inputs().onOpenDelivery);
    chatPage->resize(1184, 736);
    chatPage->show();
    ChatController* chat = chatPage->controller();
    chat->selectGroup(QStringLiteral("g-1002"));
    // Waits until the conversation has its messages and no load is running, so the rows searched
    // below are complete.
    QTRY_VERIFY(chat->loadedMessages(QStringLiteral("group:g-1002")) && !chat->isLoadingMessages());
    auto* view = chatPage->findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = view->model();
    int cardRow = -1;
    // The row is looked up by message id, so the test does not depend on where the demo places the
    // card.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (const JsonObject* m = model->message(row);
            m && textValue(field(*m, "id")) == QLatin1String("gm-1002-pay-1"))
            cardRow = row;
    }
    QVERIFY(cardRow >= 0);
    const QModelIndex card = model->index(cardRow);
    // The row reads what the card shows, its link included.
    const QString read = card.data(Qt::AccessibleTextRole).toString();
    for (const char* part : {"课程收费", "待排课", "数学、物理", "共 40 课时 · ¥12800.50",
                             "收款方式：对公转账", "查看交付详情"})
        QVERIFY2(read.contains(QString::fromUtf8(part)), qPrintable(read));

    // True when three things hold: the shell is on the delivery module, its page exists, and that
    // page has plan-3002 selected. The id is wrapped in an optional so that "no selection"
    // compares as unequal instead of being dereferenced.
    const auto deliveryShown = [&] {
        auto* delivery = qobject_cast<subject_planning::SubjectPlanningWorkbenchPage*>(
            pages.page(QStringLiteral("subject_planning.delivery")));
        return root.shellController()->selectedModuleId()
            == QLatin1String("subject_planning.delivery")
            && delivery
            && delivery->controller()->selectedPlanId()
            == std::optional<QString>(QStringLiteral("plan-3002"));
    };
    // From the keyboard.
    view->setFocus();
    view->scrollTo(card);
    // Return acts on the current row, so focus and current index are set before the key is sent.
    view->setCurrentIndex(card);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(deliveryShown());
    QCOMPARE(root.focusedDeliveryPlanId(), std::optional<QString>(QStringLiteral("plan-3002")));
    // Also sets the stage for the pointer half, which has to start in the chat again.
    root.shellController()->goBack();
    QCOMPARE(root.shellController()->selectedModuleId(), QStringLiteral("messages"));

    // With the pointer, on the link itself.
    view->scrollTo(card);
    // Lets the scroll take effect before the row's rectangle is read; the points tried below
    // depend on it.
    QCoreApplication::processEvents();
    const QRect rect = view->visualRect(card);
    auto* bubbles = chatPage->findChild<chat::MessageBubbleDelegate*>();
    QPoint link(-1, -1);
    // The row is scanned until the delegate's own hit test names the link: from the top, 2 pixels
    // down and 4 across at a time. The first hit changes link.x() from -1 to a real column, which
    // ends both loops. A link smaller than this grid could be stepped over.
    for (int y = rect.top(); y <= rect.bottom() && link.x() < 0; y += 2) {
        for (int x = rect.left(); x <= rect.right() && link.x() < 0; x += 4) {
            if (bubbles->blockAt(rect, card, QPoint(x, y))
                == chat::MessageBubbleDelegate::BlockTarget::deliveryLink)
                link = QPoint(x, y);
        }
    }
    QVERIFY(link.x() >= 0);
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, link);
    QTRY_COMPARE(root.shellController()->selectedModuleId(),
                 QStringLiteral("subject_planning.delivery"));
    QVERIFY(deliveryShown());
    chatPage->hide();
}

// In the root's view a page is made when its module is first shown, in the shell's page stack,
// fed what the root holds then, and fed again on every change like every page made before.
void ModulePageSwitchTest::rootViewMakesPagesWhenFirstShown()
{
    // This test uses the switch inside the view instead of a local one, so pages are made and fed
    // without calls to update() from here.
    AppRootView view(m_root.get());
    view.resize(1280, 800);
    view.show();
    QVERIFY(view.shell());
    QVERIFY(view.findChild<chat::ChatWorkspacePage*>());  // the module shown at sign-in
    QVERIFY(!view.findChild<shell::ContactsWorkspacePage*>());
    QVERIFY(!view.findChild<shell::TasksWorkspacePage*>());

    m_root->shellController()->select(QStringLiteral("contacts"));
    auto* contacts = view.findChild<shell::ContactsWorkspacePage*>();
    QVERIFY(contacts);
    // The page found in the tree, the one on screen and the one known by id must be a single
    // object.
    QCOMPARE(view.shell()->currentPage(), contacts);
    QCOMPARE(view.pages()->page(QStringLiteral("contacts")), contacts);
    QCOMPARE(contacts->parentWidget(), view.shell()->pageParent());
    QCOMPARE(contacts->list()->model()->rowCount(), 2);
    // The shell's background, bars and a page made in its stack, as a person sees them.
    const ScreenshotHarness shots = ScreenshotHarness::whenAsked();
    if (shots.enabled())
        QVERIFY(shots.save(&view, QStringLiteral("root_view_contacts_first_shown")));

    m_server->on("GET", "/api/bootstrap").replyJson(200, documentWithUsers(5));
    waitForTask(m_root->refresh());
    QCOMPARE(view.findChild<shell::ContactsWorkspacePage*>(), contacts);
    QCOMPARE(contacts->list()->model()->rowCount(), 5);
    // A refresh feeds the pages that exist and must not be a reason to make others.
    QVERIFY(!view.findChild<shell::TasksWorkspacePage*>());

    // Asked for by id, a page not shown yet is made (and fed) then.
    auto* tasks
        = qobject_cast<shell::TasksWorkspacePage*>(view.pages()->page(QStringLiteral("tasks")));
    QVERIFY(tasks);
    QCOMPARE(view.pages()->page(QStringLiteral("tasks")), tasks);
    m_root->shellController()->select(QStringLiteral("tasks"));
    // Selecting must show the page made by the request above, not make a second one.
    QCOMPARE(view.shell()->currentPage(), tasks);
    if (shots.enabled())
        QVERIFY(shots.save(&view, QStringLiteral("root_view_tasks_made_when_asked")));
}

// The "•••" menu of announcement b, opened on the page the module switch made, stays open while
// the root's refresh puts a new announcement first: "撤回" goes to b.
void ModulePageSwitchTest::announcementMenuFollowsItsRecordAcrossARefresh()
{
    // Sets the reply only; the caller has to refresh() for the root to take it. Titles are built
    // from the ids: "a" gives "喜报a".
    const auto serve = [this](std::initializer_list<const char*> ids) {
        JsonObject document = documentWithUsers(1);
        document["user"] = JsonObject{{"id", "u1"}, {"role", "admin"}};
        document["subjects"] = JsonArray{JsonObject{{"id", "math"}, {"name", "数学"}}};
        JsonArray announcements;
        for (const char* id : ids)
            announcements.push_back(JsonObject{
                {"id", id}, {"status", "published"}, {"title", std::string("喜报") + id}});
        document["globalAnnouncements"] = announcements;
        m_server->on("GET", "/api/bootstrap").replyJson(200, document);
    };
    serve({"a", "b"});
    waitForTask(m_root->refresh());
    m_server->on("PUT", "/api/announcements/*").replyJson(200, JsonObject{{"ok", true}});
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    pages.update();
    auto* page = qobject_cast<announcements::AnnouncementsWorkspacePage*>(
        pages.page(QStringLiteral("announcements")));
    QVERIFY(page);
    page->resize(1000, 800);
    page->show();
    // Row 1 is b while the list is a, b. After the refresh the list is n, a, b and row 1 is a, so
    // a menu bound to its row number would retract the wrong record.
    QMenu* menu = page->openActions(1);
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("announcement-actions-b"));

    serve({"n", "a", "b"});
    waitForTask(m_root->refresh());
    pages.update();
    QCOMPARE(pages.page(QStringLiteral("announcements")), page);
    QAction* retract = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("撤回"))
            retract = action;
    QVERIFY(retract);
    retract->trigger();
    menu->close();
    QTRY_COMPARE(m_server->requestsTo("PUT", QStringLiteral("/api/announcements/b")).size(), 1);
    QCOMPARE(m_server->requestsTo("PUT", QStringLiteral("/api/announcements/a")).size(), 0);
    QTRY_VERIFY(!page->controller()->busy());
    page->hide();
}

// The tests defined below are declared in the class above, which is what the test runner goes by;
// their bodies may follow the main function.
QTEST_MAIN(ModulePageSwitchTest)
#include "module_page_switch_test.moc"

void ModulePageSwitchTest::liveEventsFeedThePagesWhoseSectionsChanged_data()
{
    QTest::addColumn<QString>("changed");
    // The ids in this column have to be in sorted order, because the test sorts the recorded feeds
    // before it compares.
    QTest::addColumn<QStringList>("fed");
    // The chat takes every refetch: it reloads its directory and the open conversation then.
    QTest::newRow("nothing") << QString() << QStringList{"messages"};
    QTest::newRow("a section no page reads") << "planArchiveFiles" << QStringList{"messages"};
    QTest::newRow("notifications") << "notifications" << QStringList{"messages", "notifications"};
    QTest::newRow("announcements")
        << "globalAnnouncements" << QStringList{"announcements", "messages"};
    QTest::newRow("meeting records")
        << "meetingRecords"
        << QStringList{"meetings", "messages", "schedule", "subject_planning.classroom"};
    // Of these rows the plans reach the most pages: the meetings, the chat and nine
    // subject_planning pages.
    QTest::newRow("plans") << "plans"
                           << QStringList{"meetings",
                                          "messages",
                                          "subject_planning.classroom",
                                          "subject_planning.delivery",
                                          "subject_planning.finance",
                                          "subject_planning.goal_decomposition",
                                          "subject_planning.progress",
                                          "subject_planning.resources",
                                          "subject_planning.students",
                                          "subject_planning.supervision",
                                          "subject_planning.workbench"};
}

// Every page built, then a live event whose refetch changed one section: the pages that read it
// are fed (with its new value, the other sections the very same), no other page is.
void ModulePageSwitchTest::liveEventsFeedThePagesWhoseSectionsChanged()
{
    QFETCH(QString, changed);
    QFETCH(QStringList, fed);
    m_server->on("GET", "/api/bootstrap").replyJson(200, sectionsDocument());
    waitForTask(m_root->refresh());
    ModulePageSwitch pages(m_root.get(), &m_toasts);
    QStringList feeds;
    // The observer gets the module id whenever a page is fed, so the list keeps repeats as well: a
    // page fed twice would appear twice and fail the comparison below.
    pages.setCostObserver([&feeds](const QString& id, const PageCost&) { feeds << id; });
    pages.update();
    QVERIFY(feeds.size() >= 20);  // every visible page made and fed once
    // Keeps the old document alive, so that its sections can be compared with the new ones after
    // the refetch.
    const WorkspaceDocument before = m_root->workspace();
    auto* notifications = qobject_cast<shell::NotificationsWorkspacePage*>(
        pages.page(QStringLiteral("notifications")));
    QVERIFY(notifications);
    connect(m_root.get(), &AppRoot::changed, notifications, [&pages] { pages.update(); });

    feeds.clear();
    m_server->on("GET", "/api/bootstrap").replyJson(200, sectionsDocument(changed.toStdString()));
    const int fetches = m_server->count("GET", QStringLiteral("/api/bootstrap"));
    // The chat's requests for its conversations are what show that it took the refetch. The count
    // is read before the event and must be higher afterwards, whatever was loaded earlier.
    const auto directoryLoads = [this] {
        const auto requests = m_server->requests();
        return std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) {
            return r.path.startsWith(QLatin1String("/api/chat/conversations"));
        });
    };
    const auto directories = directoryLoads();
    m_root->handleRealtimeEvent(liveEvent(QStringLiteral("e1")));
    // Waits for exactly one fetch, the end of the sync and a new document. The last holds in the
    // "nothing" row as well: a refetch brings a new document object even when no section changed.
    QTRY_VERIFY(m_server->count("GET", QStringLiteral("/api/bootstrap")) == fetches + 1
                && !m_root->syncing() && m_root->workspace() != before);
    feeds.sort();
    QCOMPARE(feeds, fed);
    QTRY_VERIFY(directoryLoads() > directories);
    const SectionedDocument& now = *m_root->workspace();
    for (const auto& entry : before->entries()) {
        if (entry.key != changed.toStdString())
            QVERIFY2(now.section(entry.key) == entry.section, entry.key.c_str());
    }
    if (!changed.isEmpty())
        QVERIFY(now.section(changed.toStdString()) != before->section(changed.toStdString()));
    // The list has one row before and after, n1 being replaced by the changed record.
    if (changed == QLatin1String("notifications"))
        QTRY_COMPARE(notifications->list()->model()->rowCount(), 1);
}

// Under the root's view the page on screen takes a change at once and the others one per turn of
// the event loop; a page brought on screen before its turn is fed as it comes.
void ModulePageSwitchTest::shownPageIsFedFirstAndTheOthersInTurn()
{
    m_server->on("GET", "/api/bootstrap").replyJson(200, sectionsDocument());
    waitForTask(m_root->refresh());
    AppRootView view(m_root.get());
    view.resize(1280, 800);
    view.show();
    // page() makes these four now, so that the change finds them built. Tasks is among them to
    // show a page that is built, unaffected and therefore not fed.
    for (const char* id : {"notifications", "tasks", "announcements", "contacts"})
        QVERIFY(view.pages()->page(QString::fromLatin1(id)));
    m_root->shellController()->select(QStringLiteral("contacts"));
    QStringList feeds;
    // Installed after the pages were made and contacts selected, so the feeds from those steps are
    // not in the list.
    view.pages()->setCostObserver([&feeds](const QString& id, const PageCost&) { feeds << id; });

    // Users (the contacts on screen) and the notifications and announcements changed.
    JsonObject changed = sectionsDocument("notifications");
    changed["users"] = documentWithUsers(4)["users"];
    changed["globalAnnouncements"] = JsonArray{JsonObject{{"id", "an-2"}, {"title", "喜报"}}};
    m_server->on("GET", "/api/bootstrap").replyJson(200, changed);
    QStringList fedWithTheChange;
    bool pendingAfterTheChange = false;
    const WorkspaceDocument before = m_root->workspace();
    // Connected after the view: runs once the view has drawn the change.
    connect(m_root.get(), &AppRoot::changed, &view, [&] {
        // The signal can also come without a new document, as with the busy state, so the first
        // condition waits for the refetched one. The second keeps the body from running again once
        // the feeds are noted, also if select() below emits the signal.
        if (m_root->workspace() != before && fedWithTheChange.isEmpty()) {
            fedWithTheChange = feeds;
            pendingAfterTheChange = view.pages()->feedsPending();
            // The announcements brought on screen before their turn.
            const qsizetype drawn = feeds.size();
            // Selecting from inside the handler falls between the feed of the shown page and the
            // turns of the others, which run from the event loop later.
            m_root->shellController()->select(QStringLiteral("announcements"));
            // feeds.mid(drawn) is what select() itself fed. With contacts drawn first and the
            // announcements fed on selection, the list reads "contacts", "|", "announcements".
            fedWithTheChange << QStringLiteral("|") << feeds.mid(drawn);
        }
    });
    m_root->handleRealtimeEvent(liveEvent(QStringLiteral("e1")));
    QTRY_VERIFY(!fedWithTheChange.isEmpty());
    QVERIFY(pendingAfterTheChange);
    QCOMPARE(fedWithTheChange.first(), QStringLiteral("contacts"));
    QVERIFY2(fedWithTheChange.contains(QStringLiteral("announcements")),
             qPrintable(fedWithTheChange.join(u' ')));
    // The remaining feeds need turns of the event loop, so the list is complete only once none is
    // pending.
    QTRY_VERIFY(!view.pages()->feedsPending());
    QVERIFY(feeds.contains(QStringLiteral("notifications")));
    QVERIFY(!feeds.contains(QStringLiteral("tasks")));
    // Fed once, with the change: bringing another page on screen and working off the rest must not
    // feed it again.
    QCOMPARE(feeds.count(QStringLiteral("contacts")), 1);
    auto* contacts = qobject_cast<shell::ContactsWorkspacePage*>(
        view.pages()->page(QStringLiteral("contacts")));
    QCOMPARE(contacts->list()->model()->rowCount(), 4);
}
