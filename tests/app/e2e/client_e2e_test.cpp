// The real client window against the local platform simulator: sign in through the sign-in
// screen, see the shell with the demo workspace, move between pages, sign out; and a restart
// that restores the stored session. Screenshots of what a person sees land in
// TALIRO_SCREENSHOT_DIR (else the test's scratch folder).

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "core/ai/ai_assistant_controller.h"
#include "core/chat/chat_controller.h"
#include "core/json/lenient.h"
#include "core/meetings/meeting_console_controller.h"
#include "core/storage/secure_session_store.h"
#include "demo_simulator.h"
#include "demo_workspace.h"
#include "core/chat/chat_meeting_flow.h"
#include "features/ai/ai_management_panel.h"
#include "features/ai/ai_workspace_page.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/composer_voice_bar.h"
#include "features/chat/forward_target_dialog.h"
#include "features/chat/group_tools_pane.h"
#include "features/chat/invite_member_dialog.h"
#include "features/chat/lesson_feedback_tool.h"
#include "ui/row_list_view.h"
#include "features/meetings/meeting_page.h"
#include "features/meetings/native_trtc_meeting_page.h"
#include "platform/gui/trtc_video_view.h"
#include "wait_for.h"
#include "fake_voice_recorder.h"
#include "features/subject_planning/subject_planning_classroom_page.h"
#include "features/subject_planning/subject_planning_workbench_page.h"
#include "core/subject_planning/workbench_controller.h"
#include "platform_simulator.h"
#include "screenshot_harness.h"
#include "temporary_profile.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace taliro;
using namespace taliro::testing;
using namespace taliro::platformsim;

namespace {

// A failed save marks the case as failed, but QVERIFY2 returns from this helper alone, so the
// calling case runs on to its next step.
void saveShot(QWidget* widget, const QString& name)
{
    QVERIFY2(ScreenshotHarness::forTest().save(widget, name), qPrintable(name));
}

// The window with a popup (a menu or a dialog, separate windows) painted where it is shown.
void saveShotWith(QWidget* window, QWidget* popup, const QString& name)
{
    QVERIFY2(ScreenshotHarness::forTest().saveWith(window, popup, name), qPrintable(name));
}

}  // namespace

// The cases share no server or client: each makes a simulator first and a client after it, both as
// locals, so the client is destroyed before the server it talks to. What they have in common is
// the application object, the helpers below and a profile folder that is replaced between them.
class ClientEndToEndTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() before and cleanup() after each test function, and for a data-driven
    // one around each of its rows.
    void init();
    void cleanup();
    void signInBrowseAndSignOut();
    void restartRestoresTheSession();
    void signOutFromThePersonalPage();
    void meetingConsoleAgainstTheSimulator();
    void meetingRoomThroughTheHost();
    void chatAgainstTheSimulator();
    void chatMeetingsAndGroupToolsAgainstTheSimulator();
    void chatHeaderSearchCardVoiceAndBottomBar();
    // Qt Test calls this before the function of the same name and then runs that function once for
    // each row added here.
    void aiManagementAgainstTheSimulator_data();
    void aiManagementAgainstTheSimulator();
    void newAiConversationKeepsItsFirstMessageAsTitle();
    void assistantAgentPanelOnceWideEnough();

private:
    std::unique_ptr<PlatformSimulator> startSimulator();
    std::unique_ptr<TaliroNativeApp> openClient(const QString& serverUrl);
    // Types the password and submits it, no more. The outcome comes later, so a caller waits for
    // the shell or for the error itself.
    void signIn(TaliroNativeApp& app, const QString& password);
    // Signed in with the demo password and on the assistant page, its conversations loaded;
    // null when it does not get there.
    ai::AiWorkspacePage* openAssistant(TaliroNativeApp& app);

    // Lives from init() to cleanup(). A case's locals are gone by the time cleanup() runs, so the
    // client has been closed before its profile folder is removed.
    std::unique_ptr<QTemporaryDir> m_home;
};

void ClientEndToEndTest::initTestCase()
{
    // qApp exists by now, since the main function made by QTEST_MAIN creates it before any case
    // runs.
    taliro::testing::setUpAsTheClient(*qApp);
}

void ClientEndToEndTest::init()
{
    // A new folder for each case keeps a session stored by one case from signing in the client of
    // the next.
    m_home = std::make_unique<QTemporaryDir>();
    // The profile has to point at the new folder before a client is made, because a client looks
    // for a stored session as it starts.
    useTemporaryProfile(m_home->path());
}

void ClientEndToEndTest::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with what the client stored in it. This
    // happens after a failed case too.
    m_home.reset();
}

// A new NuviAI conversation is named after its first message while the reply runs, and keeps the
// name the gateway gives it when the conversation is read again at the reply's end.
void ClientEndToEndTest::newAiConversationKeepsItsFirstMessageAsTitle()
{
    auto simulator = startSimulator();
    auto app = openClient(simulator->baseUrl());
    ai::AiWorkspacePage* page = openAssistant(*app);
    QVERIFY(page);
    AiAssistantController* controller = page->controller();

    // Empty when no conversation is open yet; the id of the new one differs from the empty string
    // as well, so the wait below works in both cases.
    const QString before = controller->selected() ? controller->selected()->id : QString();
    page->findChild<QAbstractButton*>(QStringLiteral("ai-new-conversation"))->click();
    // A conversation may already be open, so having a selected one proves nothing; the changed id
    // shows that the new one has taken its place.
    QTRY_VERIFY(controller->selected() && controller->selected()->id != before);
    const QString id = controller->selected()->id;
    QVERIFY(controller->selected()->messages.empty());
    QCOMPARE(controller->selected()->title, QStringLiteral("新会话"));
    auto* composer = page->findChild<QPlainTextEdit*>(QStringLiteral("ai-composer"));
    QVERIFY(composer);
    // The two spaces and the line break are there on purpose: the title has to come out as one
    // line with single spaces.
    composer->setPlainText(QStringLiteral("请帮我  整理本周的\n销售周报要点和下周的工作计划安排"));
    page->findChild<QAbstractButton*>(QStringLiteral("ai-send-button"))->click();
    // Each run of white space becomes one space and the first 24 characters stay: 3 + 1 + 5 + 1 +
    // 14. The last two characters of the message are cut off and an ellipsis takes their place.
    const QString title = QStringLiteral("请帮我 整理本周的 销售周报要点和下周的工作计划…");
    // The title is compared while the reply is still running, so it is the name the client gave
    // and not one read back from the gateway.
    QTRY_VERIFY(controller->sending());
    QCOMPARE(controller->selected()->title, title);

    // The reply ends and the conversation is read again from the gateway: its messages are the
    // gateway's own, the name stays, in the top bar as in the list.
    const auto reloaded = [&] {
        // The end of sending is not enough by itself: until the conversation has been read again,
        // its first message can still carry an id that starts with "local-". The comparison with
        // id rules out that another conversation was selected meanwhile.
        const auto& selected = controller->selected();
        return !controller->sending() && selected && selected->id == id
            && !selected->messages.empty()
            && !selected->messages.front().id.startsWith(QLatin1String("local-"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(reloaded(), 15000);
    QCOMPARE(controller->selected()->title, title);
    // The new conversation is expected at the head of the list, before those of the demo.
    QCOMPARE(controller->conversations().front().title, title);
    const auto labels = page->findChildren<QLabel*>();
    // One visible label with exactly this text is enough. A label that is hidden, or whose text is
    // cut shorter, does not count.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
        return label->isVisible() && label->text() == title;
    }));
}

// The assistant page as the module page switch makes it, in a window too narrow for its agent
// panel: once the window is wide enough the panel shows the demo's agents, and a card chosen by
// the pointer or the keyboard is the agent of the header too; narrower again, it goes.
void ClientEndToEndTest::assistantAgentPanelOnceWideEnough()
{
    auto simulator = startSimulator();
    auto app = openClient(simulator->baseUrl());
    // Resized before the assistant page is opened, so the page starts out without the room its
    // agent panel needs.
    app->resize(1000, 800);
    ai::AiWorkspacePage* page = openAssistant(*app);
    QVERIFY(page);
    // Secures the setup: the checks that the panel is absent mean something only while the page is
    // narrower than 1180 px.
    QTRY_VERIFY(page->isVisible() && page->width() < 1180);
    QVERIFY(!page->agentPanelShown());
    QWidget* panel = page->findChild<QWidget*>(QStringLiteral("ai-agent-panel"));
    // The panel may not have been made yet, so no widget and a hidden widget both count as absent.
    QVERIFY(!panel || !panel->isVisible());

    app->resize(1500, 800);
    // The resize reaches the page through events, so the panel is waited for and not checked at
    // once.
    QTRY_VERIFY(page->agentPanelShown());
    AiAssistantController* controller = page->controller();
    // The agent of the open conversation, and two others of the demo's.
    const QString first = controller->agentId();
    // Leaves out the agent in use. With agent-code in use, others holds agent-general and
    // agent-data; if none of the three were in use it would hold all three, so the indexes 0 and 1
    // exist either way.
    QStringList others;
    for (const QString id : {"agent-general", "agent-code", "agent-data"}) {
        if (id != first)
            others << id;
    }
    auto* chosen = page->findChild<QAbstractButton*>(QStringLiteral("ai-agent-") + first);
    auto* second = page->findChild<QAbstractButton*>(QStringLiteral("ai-agent-") + others[0]);
    auto* third = page->findChild<QAbstractButton*>(QStringLiteral("ai-agent-") + others[1]);
    QVERIFY(chosen && second && third);
    QTRY_VERIFY(chosen->isVisible() && second->isVisible());
    // Exactly the card of the conversation's agent is expected to be checked when the panel first
    // appears, before anything in it was pressed.
    QVERIFY(chosen->isChecked() && !second->isChecked());
    saveShot(app.get(), QStringLiteral("ai_workspace_agent_panel_1500x800"));

    auto* selector = page->findChild<QComboBox*>(QStringLiteral("ai-agent-selector"));
    // The pointer's choice is compared without waiting: controller, cards and the header's
    // selector have to agree as soon as the click returns.
    QTest::mouseClick(second, Qt::LeftButton);
    QCOMPARE(controller->agentId(), others[0]);
    QVERIFY(second->isChecked() && !chosen->isChecked());
    QCOMPARE(selector->currentData().toString(), others[0]);
    // The key press goes to the third card, which was not chosen so far. Using the second again
    // would prove nothing, as it is already the agent.
    third->setFocus();
    QTest::keyClick(third, Qt::Key_Space);
    QCOMPARE(controller->agentId(), others[1]);
    QCOMPARE(selector->currentData().toString(), others[1]);

    app->resize(1000, 800);
    QTRY_VERIFY(!page->agentPanelShown());
    // The panel was hidden and not destroyed: it is still found by its name, which is why the
    // result is used without a null check here, unlike at the start of the case.
    QVERIFY(!page->findChild<QWidget*>(QStringLiteral("ai-agent-panel"))->isVisible());
}

std::unique_ptr<PlatformSimulator> ClientEndToEndTest::startSimulator()
{
    return startDemoSimulator(QStringLiteral(TALIRO_SIM_DEMO_DIR));
}

std::unique_ptr<TaliroNativeApp> ClientEndToEndTest::openClient(const QString& serverUrl)
{
    // The default brand is kept except for its server address, which points the client at the
    // simulator. An address stored with a session goes before this one, as
    // restartRestoresTheSession() shows.
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = serverUrl;
    auto app = std::make_unique<TaliroNativeApp>(brand);
    app->resize(1280, 800);
    // The client is handed back while it may still be looking for a stored session. Callers wait
    // for that to end, or for the shell, before they use its screens.
    app->show();
    return app;
}

void ClientEndToEndTest::signIn(TaliroNativeApp& app, const QString& password)
{
    // The sign-in screen is asked for only once the search for a stored session is over, since
    // until then it is not settled which screen comes up.
    QTRY_VERIFY(!app.root()->restoring());
    LoginScreen* login = app.view()->loginScreen();
    QVERIFY(login);
    auto* account = login->findChild<QLineEdit*>(QStringLiteral("login-account-field"));
    auto* passwordField = login->findChild<QLineEdit*>(QStringLiteral("login-password-field"));
    QVERIFY(account && passwordField);
    // The account field comes already filled with the demo's account, so the password is all that
    // has to be typed.
    QCOMPARE(account->text(), QStringLiteral("admin"));
    // Key clicks add to what the field already holds. A caller that signs in a second time on the
    // same screen has to clear the field first.
    QTest::keyClicks(passwordField, password);
    QTest::keyClick(passwordField, Qt::Key_Return);
}

ai::AiWorkspacePage* ClientEndToEndTest::openAssistant(TaliroNativeApp& app)
{
    signIn(app, QStringLiteral("taliro-demo-2026"));
    // QTest::qWaitFor is used here because the QTRY macros leave the function with a plain return,
    // which does not compile in one that returns a pointer.
    if (!QTest::qWaitFor([&] { return app.view()->shell() != nullptr; }, 10000))
        return nullptr;
    // The module can be selected once the shell is there; asking the page switch for the page
    // afterwards gives the one that was opened.
    app.root()->shellController()->select(QStringLiteral("ai_workspace"));
    auto* page = qobject_cast<ai::AiWorkspacePage*>(
        app.view()->pages()->page(QStringLiteral("ai_workspace")));
    // The controller may come later than the page, so its presence is part of the condition that
    // is tried again. A load that ended with an error counts as loaded here; callers that care
    // look at error().
    if (!page
        || !QTest::qWaitFor([&] { return page->controller() && !page->controller()->loading(); },
                            10000))
        return nullptr;
    return page;
}

void ClientEndToEndTest::signInBrowseAndSignOut()
{
    auto simulator = startSimulator();
    auto app = openClient(simulator->baseUrl());
    // Without this wait the first picture could be taken before the sign-in screen has replaced
    // the start of the client.
    QTRY_VERIFY(!app->root()->restoring());
    saveShot(app.get(), QStringLiteral("login_1280x800"));

    // A wrong password keeps the sign-in screen with the server's refusal.
    signIn(*app, QStringLiteral("wrong"));
    // The refusal comes from the server, so the error is waited for; after it the absence of the
    // shell can be checked at once.
    QTRY_VERIFY(app->root()->error().has_value());
    QVERIFY(!app->view()->shell());
    auto* errorText
        = app->view()->loginScreen()->findChild<QLabel*>(QStringLiteral("login-error-text"));
    QVERIFY(errorText && errorText->isVisible());
    QCOMPARE(errorText->text(), QStringLiteral("账号或密码不正确，或者服务端登录接口未正确放行。"));

    // A new screen comes back fresh after sign-out; here it keeps the typed account.
    auto* passwordField
        = app->view()->loginScreen()->findChild<QLineEdit*>(QStringLiteral("login-password-field"));
    // signIn() types behind whatever the field holds. With the refused password left in front, the
    // right one would be refused too.
    passwordField->clear();
    signIn(*app, QStringLiteral("taliro-demo-2026"));
    QTRY_VERIFY_WITH_TIMEOUT(app->view()->shell() != nullptr, 10000);
    WorkspaceShell* shell = app->view()->shell();
    // The live connection is made apart from the sign-in and may follow the shell, so it has a
    // wait of its own.
    QTRY_VERIFY(app->root()->realtimeConnected());
    QVERIFY(shell->isWideLayout());
    QCOMPARE(shell->findChild<QLabel*>(QStringLiteral("shell-title"))->text(),
             QStringLiteral("消息"));
    // The window is titled with the brand the client shows: the tenant's, once signed in.
    QCOMPARE(app->windowTitle(), app->root()->brand().appName);
    saveShot(app.get(), QStringLiteral("shell_1280x800"));

    // Every visible module's page, as a person would open it.
    WorkspaceShellController* controller = app->root()->shellController();
    // The list comes from the shell, so the loop below visits what this account is shown and needs
    // no change when a module is added.
    const QStringList ids = shell->visibleModuleIds();
    // Two modules that have to be there are named, since the loop below would pass without a word
    // over an empty list.
    QVERIFY(ids.contains(QStringLiteral("notifications")));
    QVERIFY(ids.contains(QStringLiteral("files")));
    for (const QString& id : ids) {
        controller->select(id);
        // Compared without waiting: selecting a module switches the page before select() returns,
        // and page() has to give back the page already made for that id.
        QCOMPARE(shell->currentPage(), app->view()->pages()->page(id));
        // A module id can contain a dot, which is replaced for the file name:
        // "subject_planning.classroom" is saved as "page_subject_planning_classroom". The
        // replacement works on a copy, as id is const.
        saveShot(app.get(), QStringLiteral("page_") + QString(id).replace(u'.', u'_'));
    }
    controller->select(QStringLiteral("messages"));
    app->resize(800, 600);
    // The layout changes when the resize event arrives. The picture has to wait for it, or it
    // would show the wide layout squeezed into the small window.
    QTRY_VERIFY(!shell->isWideLayout());
    saveShot(app.get(), QStringLiteral("shell_800x600"));
    app->resize(1280, 800);
    QTRY_VERIFY(shell->isWideLayout());

    // The stored session exists while signed in and is gone after sign-out.
    QVERIFY(QFile::exists(SecureSessionStore::protectedFilePath()));
    auto* logout = shell->findChild<QAbstractButton*>(QStringLiteral("shell-logout-button"));
    QVERIFY(logout);
    logout->click();
    // Signing out ends later than the click, so the sign-in screen is waited for before the shell
    // is expected to be gone.
    QTRY_VERIFY(app->view()->loginScreen() != nullptr);
    QVERIFY(!app->view()->shell());
    QCOMPARE(controller->selectedModuleId(), QStringLiteral("messages"));
    // The stored file may be removed a little after the sign-in screen is back, so its absence is
    // waited for as well.
    QTRY_VERIFY(!QFile::exists(SecureSessionStore::protectedFilePath()));
    auto* freshPassword
        = app->view()->loginScreen()->findChild<QLineEdit*>(QStringLiteral("login-password-field"));
    // The empty password field and the hidden error below show that the sign-in screen was made
    // anew and kept nothing of the refused attempt.
    QCOMPARE(freshPassword->text(), QString());
    QVERIFY(!app->view()
                 ->loginScreen()
                 ->findChild<QLabel*>(QStringLiteral("login-error-text"))
                 ->isVisible());
}

void ClientEndToEndTest::restartRestoresTheSession()
{
    // The simulator is made outside the block, so it outlives the first client and still knows the
    // session when the second one comes with it.
    auto simulator = startSimulator();
    {
        // The block ends this client without a sign-out, which is what leaves the session in the
        // profile folder. Both clients use the same folder, because init() runs once for the whole
        // case.
        auto app = openClient(simulator->baseUrl());
        signIn(*app, QStringLiteral("taliro-demo-2026"));
        QTRY_VERIFY_WITH_TIMEOUT(app->view()->shell() != nullptr, 10000);
    }
    // The next start finds the sealed session and goes straight to the shell.
    auto again = openClient(QStringLiteral("https://ignored.example"));
    // The shell has to appear with no call of signIn(): the stored session alone brings it up.
    QTRY_VERIFY_WITH_TIMEOUT(again->view()->shell() != nullptr, 10000);
    // The second client was opened with another address, yet it talks to the simulator: the
    // address kept with the session wins over the brand's.
    QCOMPARE(again->root()->api()->baseUrl(), simulator->baseUrl());
    QVERIFY(!again->root()->error().has_value());
}

void ClientEndToEndTest::signOutFromThePersonalPage()
{
    auto simulator = startSimulator();
    auto app = openClient(simulator->baseUrl());
    signIn(*app, QStringLiteral("taliro-demo-2026"));
    QTRY_VERIFY_WITH_TIMEOUT(app->view()->shell() != nullptr, 10000);
    app->root()->shellController()->select(QStringLiteral("personal"));
    QWidget* personal = app->view()->pages()->page(QStringLiteral("personal"));
    QVERIFY(personal);
    auto* logout = personal->findChild<QAbstractButton*>(QStringLiteral("personal-logout"));
    QVERIFY(logout);
    // The page that holds the button goes away with the shell.
    logout->click();
    // From here on personal and logout may point to destroyed widgets, so the checks go through
    // app alone.
    QTRY_VERIFY(app->view()->loginScreen() != nullptr);
    QVERIFY(!app->root()->signedIn());
}

void ClientEndToEndTest::meetingConsoleAgainstTheSimulator()
{
    auto simulator = startSimulator();
    auto app = openClient(simulator->baseUrl());
    signIn(*app, QStringLiteral("taliro-demo-2026"));
    QTRY_VERIFY_WITH_TIMEOUT(app->view()->shell() != nullptr, 10000);
    app->root()->shellController()->select(QStringLiteral("meetings"));
    auto* page = qobject_cast<meetings::MeetingPage*>(
        app->view()->pages()->page(QStringLiteral("meetings")));
    QVERIFY(page);
    QCOMPARE(app->view()->shell()->currentPage(), page);
    saveShot(app.get(), QStringLiteral("meetings_1_first"));

    // A new meeting for the first plan in the first group: the plan's open meeting.
    auto* create = page->findChild<QAbstractButton*>(QStringLiteral("meeting-create-button"));
    auto* status = page->findChild<QLabel*>(QStringLiteral("meeting-status"));
    QVERIFY(create && status);
    create->click();
    // Being idle is also what a refused request ends in, so the meeting itself is part of the
    // condition.
    QTRY_VERIFY(!page->controller()->isBusy() && page->controller()->meeting());
    // The text goes on with the room's number, which differs between runs, so only its beginning
    // is compared.
    QVERIFY2(status->text().startsWith(QStringLiteral("已取得 TRTC 入会凭证，房间 ")),
             qPrintable(status->text()));
    saveShot(app.get(), QStringLiteral("meetings_2_created"));

    // Recording: the new record comes first after the refresh.
    page->findChild<QAbstractButton*>(QStringLiteral("meeting-start-recording-button"))->click();
    QTRY_VERIFY(!page->controller()->isBusy() && page->controller()->recording());
    QVERIFY2(status->text().startsWith(QStringLiteral("云端录制已启动，TaskId：rec-")),
             qPrintable(status->text()));
    const auto rows = page->controller()->recordRows();
    QVERIFY(!rows.empty() && rows.front().recording);
    // The row's trailing text has to be the task id of the recording just started. This ties the
    // first row to that recording; another record that is also running would not pass.
    QCOMPARE(rows.front().trailing, textValue(field(*page->controller()->recording(), "taskId")));
    saveShot(app.get(), QStringLiteral("meetings_3_recording_1280x800"));
    auto* scroll = page->findChild<QScrollArea*>();
    QVERIFY(scroll && scroll->widget());
    // The widget inside the scroll area is pictured by itself, so the part of the page below the
    // window's edge is in the picture too.
    saveShot(scroll->widget(), QStringLiteral("meetings_3_recording_whole_page"));
    app->resize(800, 600);
    QTRY_VERIFY(!app->view()->shell()->isWideLayout());
    saveShot(app.get(), QStringLiteral("meetings_3_recording_800x600"));
    app->resize(1280, 800);
    QTRY_VERIFY(app->view()->shell()->isWideLayout());

    // Publish, stop and leave work against the simulator too.
    page->findChild<QAbstractButton*>(QStringLiteral("meeting-publish-button"))->click();
    QTRY_VERIFY(!page->controller()->isBusy());
    QVERIFY2(status->text().startsWith(QStringLiteral("已发布会议卡片到服务群。")),
             qPrintable(status->text()));
    page->findChild<QAbstractButton*>(QStringLiteral("meeting-stop-recording-button"))->click();
    // The meeting is still held after the recording stops, which the leave button below needs. The
    // status is compared whole here, as it contains no changing number.
    QTRY_VERIFY(!page->controller()->isBusy());
    QCOMPARE(status->text(), QStringLiteral("云端录制已停止，状态：stopped。"));
    page->findChild<QAbstractButton*>(QStringLiteral("meeting-leave-button"))->click();
    QTRY_VERIFY(!page->controller()->isBusy());
    QCOMPARE(status->text(), QStringLiteral("已离开会议并更新后台会议记录。"));
    // Leaving also clears the controller's meeting, so the console is ready for a new one.
    QVERIFY(!page->controller()->meeting());

    // The classroom has a console of its own.
    app->root()->shellController()->select(QStringLiteral("subject_planning.classroom"));
    auto* classroomPage = qobject_cast<subject_planning::SubjectPlanningClassroomPage*>(
        app->view()->pages()->page(QStringLiteral("subject_planning.classroom")));
    QVERIFY(classroomPage);
    auto* classroom = qobject_cast<meetings::MeetingPage*>(classroomPage->meetingConsole());
    QVERIFY(classroom && classroom != page);
    // The first console has been through a whole meeting by now. The initial text here shows that
    // the classroom's console has a controller of its own and not a shared one.
    QCOMPARE(classroom->controller()->statusText(), MeetingConsoleController::initialStatus());
    saveShot(app.get(), QStringLiteral("meetings_4_classroom"));
}

void ClientEndToEndTest::meetingRoomThroughTheHost()
{
    auto simulator = startSimulator();
    auto app = openClient(simulator->baseUrl());
    signIn(*app, QStringLiteral("taliro-demo-2026"));
    QTRY_VERIFY_WITH_TIMEOUT(app->view()->shell() != nullptr, 10000);
    app->root()->shellController()->select(QStringLiteral("meetings"));
    auto* console = qobject_cast<meetings::MeetingPage*>(
        app->view()->pages()->page(QStringLiteral("meetings")));
    QVERIFY(console);
    // Credentials from the simulator, as the chat obtains them.
    waitForTask(console->controller()->createMeeting());
    QVERIFY(console->controller()->meeting());
    meetings::MeetingRoomHost* host = app->view()->pages()->roomHost();
    // The room host is the view itself. The cast gives the view's pointer the type of the host, so
    // that two pointers of one type are compared.
    QCOMPARE(host, static_cast<meetings::MeetingRoomHost*>(app->view()));

    // The host hands the room the session's operations: its updates reach the server.
    QStringList sessionUpdates;
    connect(simulator.get(), &testing::FakePlatformServer::requestReceived, this,
            [&sessionUpdates](const testing::RecordedRequest& request) {
                // Keeps the bodies of the session updates and passes over every other request, so
                // the end of the case can check what the server was really sent and not just what
                // the client shows.
                if (request.method == "PUT"
                    && request.path.startsWith(QStringLiteral("/api/trtc/session/")))
                    sessionUpdates << QString::fromUtf8(request.body);
            });
    MeetingRoomInputs inputs;
    inputs.credentials = *console->controller()->meeting();
    inputs.conversationKind = QStringLiteral("group");
    // The task stays unfinished while the room is open, so it is kept and not waited for here. It
    // yields true when the user leaves the room and false when a sign-out closes it.
    auto opened = host->openRoom(inputs);
    QVERIFY(host->roomOpen());
    auto* room = app->view()->room();
    QVERIFY(room && room->isVisible());
    // The room is shown before it is entered, so joining is waited for; the status text is
    // compared only after that.
    QTRY_VERIFY(room->controller()->joined());
    QVERIFY2(room->controller()->statusText().startsWith(QStringLiteral("已进入房间 ")),
             qPrintable(room->controller()->statusText()));
    // The local tile shows the placeholder: offscreen there is no camera.
    QTRY_COMPARE(room->findChild<TrtcVideoView*>()->placeholder(),
                 QStringLiteral("未检测到摄像头"));
    QVERIFY(!waitForTask(host->openRoom(inputs)));  // one room at a time
    saveShot(app.get(), QStringLiteral("meeting_room_1_entered"));

    // Sharing the screen shrinks the client's own window to the share card (the shell under the
    // room does not hold it open); expanding gives the window its place back.
    const QRect before = app->geometry();
    // The same button starts and ends sharing. Here it opens the picker of sources; further below,
    // with sharing on, it stops it.
    room->findChild<QAbstractButton*>(QStringLiteral("meeting-screen"))->click();
    QDialog* picker = nullptr;
    // The assignment is part of the condition that is tried again, so the dialog is searched for
    // anew until it exists and is visible. A single search before the wait could find nothing.
    QTRY_VERIFY((picker = room->findChild<QDialog*>(QStringLiteral("meeting-source-picker")))
                && picker->isVisible());
    // findChild() gives one of the tiles that bear this name; which source is shared makes no
    // difference to the rest of the case.
    picker->findChild<QAbstractButton*>(QStringLiteral("meeting-source-tile"))->click();
    QTRY_VERIFY(room->controller()->compactView());
    QTRY_COMPARE(app->size(), QSize(420, 270));
    const QRect area = app->screen()->availableGeometry();
    // 438 is the card's width of 420 plus a margin of 18, the same margin as at the top. On an
    // available area 1920 px wide starting at 0, the window begins at 1482 and ends 18 px before
    // the right edge.
    QTRY_COMPARE(app->geometry().topLeft(), QPoint(area.x() + area.width() - 438, area.y() + 18));
    const auto* card = room->findChild<QWidget*>(QStringLiteral("meeting-compact-card"));
    QTRY_VERIFY(card->isVisible());
    // Button positions are turned into the window's coordinates, since a button's own position
    // counts from its parent. A button that reached past the 420 x 270 window could not be
    // pressed.
    for (const QAbstractButton* button : card->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(app.get()))
            QVERIFY2(
                app->rect().contains(QRect(button->mapTo(app.get(), QPoint(0, 0)), button->size())),
                qPrintable(button->objectName()));
    }
    saveShot(app.get(), QStringLiteral("meeting_room_2_compact"));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The whole X screen: the small window in its corner.
        QVERIFY(ScreenshotHarness::forTest().saveWholeScreen(
            app.get(), QStringLiteral("meeting_room_2_compact_screen")));
    }
    room->findChild<QAbstractButton*>(QStringLiteral("meeting-expand"))->click();
    // The whole geometry is compared, so the window has to return to its old place as well as to
    // its old size.
    QTRY_COMPARE(app->geometry(), before);
    room->findChild<QAbstractButton*>(QStringLiteral("meeting-screen"))->click();
    QTRY_VERIFY(!room->controller()->screenSharing());

    room->findChild<QAbstractButton*>(QStringLiteral("meeting-leave"))->click();
    // Waiting for the kept task shows that leaving, and nothing earlier, finished it. It is moved
    // because the wait takes the task over.
    QVERIFY(waitForTask(std::move(opened)));
    QVERIFY(!host->roomOpen());
    // The update may reach the server after the room has closed, so it is waited for. The body is
    // compared as text, exactly as it was sent; on failure the bodies received are printed.
    QTRY_VERIFY2(sessionUpdates.contains(QStringLiteral(R"({"status":"left"})")),
                 qPrintable(sessionUpdates.join(u'|')));
    // The console that lay under the room is the current page again, with no module selected anew.
    QCOMPARE(app->view()->shell()->currentPage(), console);

    // Signing out closes an open room with false.
    auto again = host->openRoom(inputs);
    QVERIFY(host->roomOpen());
    app->root()->logout();
    // Same wait as after leaving, but the result is false: whoever opened the room can tell that
    // the user did not end the meeting.
    QVERIFY(!waitForTask(std::move(again)));
    QVERIFY(!host->roomOpen());
}

void ClientEndToEndTest::chatAgainstTheSimulator()
{
    auto simulator = startSimulator();
    auto app = openClient(simulator->baseUrl());
    signIn(*app, QStringLiteral("taliro-demo-2026"));
    QTRY_VERIFY_WITH_TIMEOUT(app->view()->shell() != nullptr, 10000);
    app->root()->shellController()->select(QStringLiteral("messages"));
    auto* page = qobject_cast<chat::ChatWorkspacePage*>(
        app->view()->pages()->page(QStringLiteral("messages")));
    QVERIFY(page);
    QCOMPARE(app->view()->shell()->currentPage(), page);
    ChatController* chat = page->controller();
    // The selection, the messages and the directory are loaded separately, so all three are waited
    // for before anything is typed or counted.
    QTRY_VERIFY(chat->selectedId() && !chat->isLoadingMessages() && !chat->isDirectoryLoading());
    QVERIFY(!chat->messages().empty());
    saveShot(app.get(), QStringLiteral("chat_1_groups_1280x800"));

    // A text typed and sent with Enter arrives as a stored message.
    auto* composer = page->findChild<QPlainTextEdit*>(QStringLiteral("chat-composer-field"));
    QVERIFY(composer);
    composer->setFocus();
    composer->insertPlainText(QStringLiteral("老师好，今天的作业已经完成"));
    // Return with Shift makes a new line and must not send; the plain Return after it sends and
    // empties the field at once.
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(composer->toPlainText().contains(u'\n'));
    QTest::keyClick(composer, Qt::Key_Return);
    QCOMPARE(composer->toPlainText(), QString());
    // A sent text stays among the pending messages until it is stored. An empty list together with
    // no running send means that it arrived.
    QTRY_VERIFY(!chat->sends().isSending() && chat->pendingMessages().empty());
    // The field also held a line break after the text. Comparing the beginning alone makes it
    // unimportant whether that break is kept.
    QTRY_VERIFY(
        textValue(field(chat->messages().back(), "text")).startsWith(QStringLiteral("老师好")));
    QVERIFY(chat->sends().statusText().isEmpty());
    saveShot(app.get(), QStringLiteral("chat_2_sent"));

    // The in-chat search finds the sent text.
    page->findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("chat-search-field"));
    QVERIFY(search && search->isVisible());
    search->setText(QStringLiteral("作业"));
    // The word searched for is part of the text sent above, so the search has at least that
    // message to find.
    QTRY_VERIFY(!chat->chatSearchResults().empty());
    saveShot(app.get(), QStringLiteral("chat_3_search"));
    page->findChild<QAbstractButton*>(QStringLiteral("chat-search-close"))->click();

    // The scripted reply of the group arrives live, 2-4 s later.
    const QString me = chat->currentUserId();
    // The last message was the user's own until now, so a last message by someone else is the
    // reply. Ten seconds leave room for its delay.
    QTRY_VERIFY_WITH_TIMEOUT(textValue(field(chat->messages().back(), "userId")) != me, 10000);
    // Read where it is shown: no unread count for the open conversation once the loads are in.
    QTRY_VERIFY(!chat->isLoadingMessages() && !chat->isDirectoryLoading()
                && chat->unreadCount(chat->selectedKind(), *chat->selectedId()) == 0);
    saveShot(app.get(), QStringLiteral("chat_7_reply_arrived"));

    // "查看更早消息" in the long-running group loads an older page above what is shown.
    chat->selectGroup(QStringLiteral("g-2001"));
    // With at least 40 messages shown, the conversation is longer than the window, so that loading
    // older ones is worth trying.
    QTRY_VERIFY(!chat->isLoadingMessages() && chat->messages().size() >= 40);
    auto* list = page->findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* rows = list->model();
    list->jumpToTop();
    // The jump takes effect in the view as its events are handled. The row's rectangle used for
    // the click is correct only after that.
    QCoreApplication::processEvents();
    // Row 0 is the row that offers older messages only while there are any, so this has to hold
    // before row 0 is clicked.
    QVERIFY(rows->hasOlderRow());
    const std::size_t before = chat->messages().size();
    // The rows are painted by the view and are no widgets of their own, so the click goes to the
    // viewport, at the middle of the first row's rectangle.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(rows->index(0)).center());
    QTRY_VERIFY(chat->messages().size() > before && !chat->isLoadingMessages());
    saveShot(app.get(), QStringLiteral("chat_8_after_older_messages"));

    // The action menu of a stored message and the forward dialog.
    list->scrollToBottom();
    QCoreApplication::processEvents();
    const int last = rows->rowCount() - 1;
    // Read after scrolling to the end; before that, the rectangle of the last row would lie
    // outside the viewport.
    const QRect lastRect = list->visualRect(rows->index(last));
    // Menus are placed in screen coordinates, hence the conversion of the row's middle from those
    // of the viewport.
    QMenu* menu = page->openMessageActions(last, list->viewport()->mapToGlobal(lastRect.center()));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    saveShotWith(app.get(), menu, QStringLiteral("chat_9_message_menu"));
    // The action is taken by its place in the menu, so its text is checked before it is triggered.
    QAction* forward = menu->actions().last();
    QCOMPARE(forward->text(), QStringLiteral("转发"));
    // Triggering an action from code leaves the menu open. It is closed by hand, or it would lie
    // over the dialog.
    forward->trigger();
    menu->close();
    auto* dialog = page->findChild<chat::ForwardTargetDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    saveShotWith(app.get(), dialog, QStringLiteral("chat_10_forward_dialog"));
    dialog->findChild<QAbstractButton*>(QStringLiteral("chat-forward-cancel"))->click();
    // Waits until the dialog is gone as an object and not just hidden, since its deletion may come
    // with a later event.
    QTRY_VERIFY(!page->findChild<chat::ForwardTargetDialog*>());

    // A text to the colleague who has left fails and offers a retry.
    chat->selectContact(QStringLiteral("u-1090"));
    QTRY_VERIFY(!chat->isLoadingMessages());
    composer->setFocus();
    composer->insertPlainText(QStringLiteral("周老师，交接文档收到了吗？"));
    QTest::keyClick(composer, Qt::Key_Return);
    QTRY_COMPARE(chat->sends().statusText(), QStringLiteral("消息发送失败，点击红色感叹号重试"));
    // The refused text stays among the pending messages with the server's reason, while the status
    // line above names the failure and the way to retry. This is the opposite of the successful
    // send, after which that list is empty.
    QCOMPARE(chat->pendingMessages().front().error, QStringLiteral("对方已离职，消息未送达"));
    saveShot(app.get(), QStringLiteral("chat_11_failed_send"));

    // The contacts tab.
    page->findChild<QAbstractButton*>(QStringLiteral("chat-tab-friends"))->click();
    QCOMPARE(chat->section(), ChatSection::friends);
    saveShot(app.get(), QStringLiteral("chat_4_contacts"));
    app->resize(1600, 900);
    saveShot(app.get(), QStringLiteral("chat_5_1600x900"));
    app->resize(800, 600);
    // The change to the narrow layout has a wait; the step to 1600 x 900 before it has none,
    // because the layout is wide at both sizes.
    QTRY_VERIFY(!app->view()->shell()->isWideLayout());
    saveShot(app.get(), QStringLiteral("chat_6_800x600"));
    app->resize(1280, 800);
}

void ClientEndToEndTest::chatMeetingsAndGroupToolsAgainstTheSimulator()
{
    auto simulator = startSimulator();
    auto app = openClient(simulator->baseUrl());
    app->resize(1400, 860);
    signIn(*app, QStringLiteral("taliro-demo-2026"));
    QTRY_VERIFY_WITH_TIMEOUT(app->view()->shell() != nullptr, 10000);
    app->root()->shellController()->select(QStringLiteral("messages"));
    auto* page = qobject_cast<chat::ChatWorkspacePage*>(
        app->view()->pages()->page(QStringLiteral("messages")));
    QVERIFY(page);
    ChatController* chat = page->controller();
    QTRY_VERIFY(chat->selectedId() && !chat->isLoadingMessages() && !chat->isDirectoryLoading());
    chat->selectGroup(QStringLiteral("g-1001"));
    QTRY_VERIFY(!chat->isLoadingMessages());
    // The demo's three meeting cards: joinable, ended and an old one.
    saveShot(app.get(), QStringLiteral("chat_tools_1_cards_and_pane"));

    // Start a meeting from the group: card, room, and back keeps the bar.
    ChatMeetingFlow* meetings = page->meetings();
    meetings::MeetingRoomHost* host = app->view()->pages()->roomHost();
    page->findChild<QAbstractButton*>(QStringLiteral("chat-meeting-button"))->click();
    // One press creates the meeting, posts its card and opens the room. That takes several
    // requests, hence the longer time.
    QTRY_VERIFY_WITH_TIMEOUT(host->roomOpen(), 10000);
    QVERIFY(textValue(field(*meetings->activeMeeting(), "meetingEntryId"))
                .startsWith(QStringLiteral("me-")));
    QVERIFY2(chat->sends().statusText().endsWith(QStringLiteral("已创建，群成员可从会议卡片加入")),
             qPrintable(chat->sends().statusText()));
    auto* room = app->view()->room();
    QTRY_VERIFY(room->controller()->joined());
    saveShot(app.get(), QStringLiteral("chat_tools_2_room"));
    // Going back closes the room's view but does not end the meeting, so the bar in the
    // conversation still offers it. Ending it is a separate step below.
    room->findChild<QAbstractButton*>(QStringLiteral("meeting-room-back"))->click();
    QTRY_VERIFY(!meetings->meetingBusy());
    QVERIFY(meetings->visibleMeeting());
    saveShot(app.get(), QStringLiteral("chat_tools_3_meeting_bar"));
    // End it from the bar: the card turns "已结束".
    page->findChild<QAbstractButton*>(QStringLiteral("chat-meeting-end"))->click();
    QDialog* endDialog = nullptr;
    QTRY_VERIFY((endDialog = page->findChild<QDialog*>(QStringLiteral("chat-meeting-end-dialog")))
                != nullptr);
    saveShot(endDialog, QStringLiteral("chat_tools_4_end_dialog"));
    endDialog->findChild<QAbstractButton*>(QStringLiteral("chat-meeting-end-confirm"))->click();
    // Ending clears the active meeting, and the bar depends on it. Waiting for the controller to
    // be idle as well makes sure that the status line is the final one.
    QTRY_VERIFY(!meetings->activeMeeting() && !meetings->meetingBusy());
    QVERIFY2(chat->sends().statusText().startsWith(QStringLiteral("已结束 TRTC 房间 ")),
             qPrintable(chat->sends().statusText()));

    // Invite a member, then approve a pending invitation as the administrator.
    chat::GroupToolsPane* pane = page->toolsPane();
    chat::InviteMemberDialog* invite = pane->openInviteDialog();
    QVERIFY(invite && !invite->candidates().empty());
    saveShot(invite, QStringLiteral("chat_tools_5_invite_dialog"));
    // Read before the row is opened, while the dialog is sure to exist and to hold its candidates.
    const QString invitedName = displayName(invite->candidates().front());
    // Row 0 of the list belongs to the first candidate, whose name was just kept.
    invite->list()->openRow(invite->list()->model()->index(0, 0));
    // Looks into the simulator's own data and not at the client, so it shows that the invitation
    // was written on the server. The person is matched by the displayed name.
    const auto invited = [&] {
        const std::vector<JsonObject> requests
            = listOfMaps(field(simulator->document(), "groupMemberRequests"));
        return std::any_of(requests.begin(), requests.end(), [&](const JsonObject& r) {
            return textValue(field(r, "invitedUserName")) == invitedName;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(invited(), 10000);
    // The pending invitation's row appears with the refresh that follows the write.
    QTRY_VERIFY(
        !page->findChildren<QAbstractButton*>(QStringLiteral("chat-invite-approve")).isEmpty());
    // Several invitations may be waiting for approval. The first button is taken, whichever person
    // it belongs to.
    auto* approve
        = page->findChildren<QAbstractButton*>(QStringLiteral("chat-invite-approve")).front();
    QTRY_VERIFY(approve->isVisible() && approve->isEnabled());
    saveShot(app.get(), QStringLiteral("chat_tools_6_review"));
    approve->click();
    QTRY_VERIFY(approve->isEnabled());

    // Generate and send a feedback.
    page->findChild<QAbstractButton*>(QStringLiteral("chat-tool-feedback"))->click();
    chat::LessonFeedbackTool* tool = pane->feedbackTool();
    QVERIFY(tool->isVisible());
    saveShot(pane, QStringLiteral("chat_tools_7_feedback_form"));
    page->findChild<QAbstractButton*>(QStringLiteral("chat-feedback-generate"))->click();
    // The id appears when the server has made the feedback. It is also what tells a generated
    // feedback from an empty form, as the wait after sending relies on its being gone.
    QTRY_VERIFY_WITH_TIMEOUT(tool->feedbackId() && !tool->isBusy(), 10000);
    QCOMPARE(tool->message(), QStringLiteral("AI 已生成，可修改后发送。"));
    // The send button may lie below the visible part of the pane. It is scrolled into view for the
    // picture; click() itself would work without that.
    pane->findChild<QScrollArea*>(QStringLiteral("chat-tools-scroll"))
        ->ensureWidgetVisible(page->findChild<QWidget*>(QStringLiteral("chat-feedback-send")));
    saveShot(pane, QStringLiteral("chat_tools_8_feedback_generated"));
    page->findChild<QAbstractButton*>(QStringLiteral("chat-feedback-send"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tool->feedbackId() && !tool->isBusy(), 10000);
    QCOMPARE(tool->message(), QStringLiteral("已发送到服务群，并计入有效课次。"));
    // The feedback reaches the group as a message of its own, after the tool has reported success,
    // so the whole list is searched until it is there.
    QTRY_VERIFY(
        std::any_of(chat->messages().begin(), chat->messages().end(), [](const JsonObject& m) {
            return textValue(field(m, "text")).contains(QStringLiteral("课后反馈"));
        }));

    // A contact's card.
    chat->selectContact(textValue(field(chat->contacts().front(), "id")));
    QTRY_VERIFY(!chat->isLoadingMessages());
    saveShot(pane, QStringLiteral("chat_tools_9_contact_card"));
    app->resize(1280, 800);
}

// What a person sees of the conversation header with its chips, the search results, the payment
// card and its delivery link, the voice bar and the bottom bar, at 1280x800 and 800x600.
void ClientEndToEndTest::chatHeaderSearchCardVoiceAndBottomBar()
{
    auto simulator = startSimulator();
    auto app = openClient(simulator->baseUrl());
    signIn(*app, QStringLiteral("taliro-demo-2026"));
    QTRY_VERIFY_WITH_TIMEOUT(app->view()->shell() != nullptr, 10000);
    WorkspaceShellController* controller = app->root()->shellController();
    controller->select(QStringLiteral("messages"));
    auto* page = qobject_cast<chat::ChatWorkspacePage*>(
        app->view()->pages()->page(QStringLiteral("messages")));
    QVERIFY(page);
    ChatController* chat = page->controller();
    QTRY_VERIFY(chat->selectedId() && !chat->isLoadingMessages() && !chat->isDirectoryLoading());
    chat->selectGroup(QStringLiteral("g-1002"));
    // Being idle could still be the state before this group's load began, so messages held under
    // the group's own key are required too. The key is the kind and the id, "group:g-1002", as for
    // pinning and muting below.
    QTRY_VERIFY(chat->loadedMessages(QStringLiteral("group:g-1002")) && !chat->isLoadingMessages());
    chat->setPinned(QStringLiteral("group:g-1002"), true);
    chat->setMuted(QStringLiteral("group:g-1002"), true);
    auto* title = page->findChild<QLabel*>(QStringLiteral("chat-header-title"));
    // Only the beginning is compared, so text that follows the name in the title does not matter.
    QVERIFY2(title->text().startsWith(QStringLiteral("李明轩")), qPrintable(title->text()));
    auto* list = page->findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    QTRY_COMPARE(list->distanceToEnd(), 0.0);  // opened at the newest message
    saveShot(app.get(), QStringLiteral("mends_1_header_pinned_muted_1280x800"));

    page->findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
    page->findChild<QLineEdit*>(QStringLiteral("chat-search-field"))
        ->setText(QStringLiteral("数学"));
    QTRY_VERIFY(!chat->chatSearchResults().empty());
    saveShot(app.get(), QStringLiteral("mends_2_search_results_1280x800"));
    app->resize(800, 600);
    // Each picture at the small size waits for the narrow layout, and the window is made wide
    // again before the next step.
    QTRY_VERIFY(!app->view()->shell()->isWideLayout());
    saveShot(app.get(), QStringLiteral("mends_2_search_results_800x600"));
    app->resize(1280, 800);
    QTRY_VERIFY(app->view()->shell()->isWideLayout());
    page->findChild<QAbstractButton*>(QStringLiteral("chat-search-close"))->click();

    // The payment card with its link, which opens the delivery view on the card's plan.
    chat::ChatMessageModel* rows = list->model();
    QModelIndex card;
    // The card is looked up by its message id, as its row depends on what else the conversation
    // shows. message() gives null for a row that is no message, so the pointer is checked first.
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (const JsonObject* m = rows->message(row);
            m && textValue(field(*m, "id")) == QLatin1String("gm-1002-pay-1"))
            card = rows->index(row);
    }
    QVERIFY(card.isValid());
    // The link is painted as part of the row and cannot be found as a widget. The accessible text
    // is where it can be read.
    QVERIFY(card.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("查看交付详情")));
    list->scrollTo(card);
    saveShot(app.get(), QStringLiteral("mends_3_payment_card_1280x800"));
    app->resize(800, 600);
    QTRY_VERIFY(!app->view()->shell()->isWideLayout());
    // Another window width wraps the rows differently and moves the card, so it is scrolled to
    // again after each resize.
    list->scrollTo(card);
    saveShot(app.get(), QStringLiteral("mends_3_payment_card_800x600"));
    app->resize(1280, 800);
    QTRY_VERIFY(app->view()->shell()->isWideLayout());
    list->setFocus();
    list->scrollTo(card);
    // Return acts on the current row, so the card is made current and the list given the focus
    // before the key is pressed.
    list->setCurrentIndex(card);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(controller->selectedModuleId(), QStringLiteral("subject_planning.delivery"));
    auto* delivery = qobject_cast<subject_planning::SubjectPlanningWorkbenchPage*>(
        app->view()->pages()->page(QStringLiteral("subject_planning.delivery")));
    QVERIFY(delivery);
    QCOMPARE(app->view()->shell()->currentPage(), delivery);
    // The delivery page has to open on the plan that belongs to the card. The comparison is with
    // an optional, so a page with no plan selected fails here and is not read as an empty id.
    QCOMPARE(delivery->controller()->selectedPlanId(),
             std::optional<QString>(QStringLiteral("plan-3002")));
    saveShot(app.get(), QStringLiteral("mends_4_delivery_from_card_1280x800"));
    app->view()->shell()->findChild<QAbstractButton*>(QStringLiteral("shell-back-button"))->click();
    // The back button returns to the module from which the card was opened, not to a fixed start
    // page of the delivery module.
    QCOMPARE(controller->selectedModuleId(), QStringLiteral("messages"));

    // The voice bar while recording says what to do next.
    chat->voiceMessages().setRecorder(std::make_unique<FakeVoiceRecorder>());
    // With an hour between ticks the timer does not fire during the case. The seven ticks made by
    // hand below are then the only ones, and the pictures show the same time on every run.
    chat->voiceMessages().setTickInterval(std::chrono::hours(1));
    page->findChild<QAbstractButton*>(QStringLiteral("chat-microphone-button"))->click();
    QTRY_VERIFY(chat->voiceMessages().isRecording());
    for (int i = 0; i < 7; ++i)
        chat->voiceMessages().tick();
    auto* bar = page->findChild<chat::ComposerVoiceBar*>(QStringLiteral("chat-voice-bar"));
    // Asks for the status text that fits the bar at its present width, so a shortened one would
    // fail here.
    QCOMPARE(bar->layoutAt(bar->width()).shownStatus, QStringLiteral("正在录音，再点麦克风发送"));
    saveShot(app.get(), QStringLiteral("mends_5_voice_recording_1280x800"));
    saveShot(bar, QStringLiteral("mends_5_voice_bar_1280"));
    app->resize(800, 600);
    QTRY_VERIFY(!app->view()->shell()->isWideLayout());
    saveShot(app.get(), QStringLiteral("mends_5_voice_recording_800x600"));
    saveShot(bar, QStringLiteral("mends_5_voice_bar_800"));
    saveShot(page->findChild<QWidget*>(QStringLiteral("chat-header")),
             QStringLiteral("mends_1_header_800"));
    // Cancelling drops the recording, so no voice message is sent and the bar is idle before the
    // page changes.
    chat->voiceMessages().cancel();
    QTRY_VERIFY(!chat->voiceMessages().isActive());

    // NuviAI at 800x600: no bottom destination claims to be shown.
    controller->select(QStringLiteral("ai_workspace"));
    QCOMPARE(app->view()->shell()->currentPage(),
             app->view()->pages()->page(QStringLiteral("ai_workspace")));
    // The bottom buttons are found by the beginning of their names, so a destination added later
    // is checked as well.
    for (QToolButton* button : app->view()->shell()->findChildren<QToolButton*>()) {
        if (button->objectName().startsWith(QLatin1String("shell-bottom-")))
            QVERIFY2(!button->isChecked(), qPrintable(button->objectName()));
    }
    saveShot(app.get(), QStringLiteral("mends_6_bottom_bar_nuviai_800x600"));
    // The counterpart: notifications has a button in the bottom bar, and that one has to be
    // checked when its page is shown.
    controller->select(QStringLiteral("notifications"));
    QVERIFY(app->view()
                ->shell()
                ->findChild<QToolButton*>(QStringLiteral("shell-bottom-notifications"))
                ->isChecked());
    app->resize(1280, 800);
}

// The demo's assistant workspace offers "AI管理" to the platform operator (the simulator's
// default) and to the enterprise's administrator (--ai-enterprise-admin); the dialog opened from
// the button fills every section the role's scopes open.
void ClientEndToEndTest::aiManagementAgainstTheSimulator_data()
{
    QTest::addColumn<bool>("enterpriseAdministrator");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");
    // Object names of widgets in the dialog. The list starts from what the operator sees;
    // "ai-credit-top-up" is taken out again for the administrator's row.
    const QStringList everyone{"ai-wallet",
                               "ai-usage-summary-byDepartment",
                               "ai-enterprise-agent-agent-general",
                               "ai-subject-grants-department-dept-01",
                               "ai-subject-grants-position-pos-03",
                               "ai-user-grants-u-1003",
                               "ai-recent-usage-title",
                               "ai-audited-conversation-audit-c1",
                               "ai-credit-top-up"};
    QTest::newRow("operator") << false << QStringLiteral("TaliroAI平台管理")
                              << everyone
            + QStringList{"platform-agent-create", "platform-recharge-rr-demo-4",
                          "platform-provider-nuvi-cloud", "platform-agent-platform-tutor"}
                              << QStringList{"ai-recharge-request"};
    // Works on a copy, so the operator's row keeps the top-up. In this row the same name moves to
    // the absent list, while the request for a recharge moves from absent to shown.
    QStringList administrator = everyone;
    administrator.removeAll(QStringLiteral("ai-credit-top-up"));
    QTest::newRow("enterprise administrator")
        << true << QStringLiteral("企业AI与算力管理")
        << administrator + QStringList{"ai-recharge-request"}
        << QStringList{"platform-agent-create", "platform-recharge-rr-demo-4",
                       "platform-provider-nuvi-cloud", "ai-credit-top-up"};
}

void ClientEndToEndTest::aiManagementAgainstTheSimulator()
{
    QFETCH(bool, enterpriseAdministrator);
    QFETCH(QString, title);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    auto simulator = startSimulator();
    // Set before the client is opened, so the first answer the client gets already carries this
    // role.
    if (enterpriseAdministrator)
        simulator->aiGateway().setAdminRole(AiAdminDemoRole::enterpriseAdministrator);
    auto app = openClient(simulator->baseUrl());
    ai::AiWorkspacePage* page = openAssistant(*app);
    QVERIFY(page);
    auto* button = page->findChild<QAbstractButton*>(QStringLiteral("ai-management-button"));
    QVERIFY(button);
    // The button depends on what the gateway says about the role, so it may appear later than the
    // page.
    QTRY_VERIFY(button->isVisible());
    const QString role
        = enterpriseAdministrator ? QStringLiteral("enterprise") : QStringLiteral("operator");
    saveShot(app.get(), QStringLiteral("ai_workspace_") + role);
    if (!enterpriseAdministrator) {
        // The demo's pinned conversation, then its archived one in the archived view.
        auto* pin = page->findChild<QAbstractButton*>(QStringLiteral("ai-pin-button"));
        auto* archive = page->findChild<QAbstractButton*>(QStringLiteral("ai-archive-button"));
        page->controller()->selectConversation(QStringLiteral("conv-org"));
        // The tooltip names what a press would do. "取消置顶" therefore means that the open
        // conversation is pinned; the archive button is read the same way below.
        QTRY_COMPARE(pin->toolTip(), QStringLiteral("取消置顶"));
        // A message's own widget is waited for, so that the picture shows this conversation's text
        // and not that of the one before.
        QTRY_VERIFY(page->findChild<QWidget*>(QStringLiteral("ai-message-m-102")));
        saveShot(app.get(), QStringLiteral("ai_workspace_pinned"));
        page->findChild<QAbstractButton*>(QStringLiteral("ai-show-archived"))->click();
        page->controller()->selectConversation(QStringLiteral("conv-training"));
        QTRY_COMPARE(archive->toolTip(), QStringLiteral("取消归档"));
        QTRY_VERIFY(page->findChild<QWidget*>(QStringLiteral("ai-message-m-602")));
        saveShot(app.get(), QStringLiteral("ai_workspace_archived"));
        // The same button that opened the archived view closes it again before the next
        // conversation is selected.
        page->findChild<QAbstractButton*>(QStringLiteral("ai-show-archived"))->click();
        // A long answer with several code blocks.
        page->controller()->selectConversation(QStringLiteral("conv-pipeline"));
        QTRY_VERIFY(page->findChild<QWidget*>(QStringLiteral("ai-message-m-802")));
        saveShot(app.get(), QStringLiteral("ai_workspace_code"));
    }

    button->click();
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = page->findChild<QDialog*>(QStringLiteral("ai-management-dialog")))
                && dialog->isVisible());
    auto* panel = dialog->findChild<ai::AiManagementPanel*>();
    QVERIFY(panel);
    // The snapshot is what the sections are filled from; while it is loading, titles and tiles are
    // not settled.
    QTRY_VERIFY_WITH_TIMEOUT(panel->controller()->snapshot() && !panel->controller()->loading(),
                             10000);
    QVERIFY2(panel->controller()->error().isEmpty(), qPrintable(panel->controller()->error()));
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("ai-management-title"))->text(), title);
    // The names are checked with isVisibleTo(panel), which also holds for a tile that is scrolled
    // out of sight. It fails for one that was made but hidden.
    for (const QString& key : shown) {
        // People's and subjects' tiles are shown as they are made.
        QTRY_VERIFY2(panel->findChild<QWidget*>(key)
                         && panel->findChild<QWidget*>(key)->isVisibleTo(panel),
                     qPrintable(key));
    }
    // Comes after the loop over the shown names, when the sections are filled. Checked earlier, a
    // name could be absent just because its section was not there yet.
    for (const QString& key : absent) {
        QWidget* widget = panel->findChild<QWidget*>(key);
        QVERIFY2(!widget || !widget->isVisibleTo(panel), qPrintable(key));
    }

    // Every section, a tile of each kind opened, page by page.
    for (const char* tile : {"ai-usage-summary-byDepartment",
                             "ai-subject-grants-department-dept-01", "ai-user-grants-u-1003"})
        panel->findChild<QAbstractButton*>(QLatin1String(tile) + QStringLiteral("-toggle"))
            ->click();
    // The grant of one agent to this person is made when the tile is opened, so its presence shows
    // that the toggles worked.
    QTRY_VERIFY(panel->findChild<QWidget*>(QStringLiteral("ai-user-grant-u-1003-agent-code")));
    auto* scroll = panel->findChild<QScrollArea*>(QStringLiteral("ai-management-scroll"));
    QVERIFY(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    // Each step is 40 px less than the visible height, so neighbouring pictures overlap. With 600
    // px visible and a maximum of 1000, at is 0, 560 and 1120, which makes three pictures. Sixteen
    // is the limit for a very long panel.
    for (int shot = 0, at = 0; shot < 16; ++shot, at += scroll->viewport()->height() - 40) {
        // The scroll bar cuts a value above its maximum down to it, so the last picture ends at
        // the bottom of the panel.
        bar->setValue(at);
        // The number is padded to two digits, as in "ai_management_operator_03", which keeps the
        // files in order when sorted by name.
        saveShotWith(
            app.get(), dialog,
            QStringLiteral("ai_management_%1_%2").arg(role).arg(shot, 2, 10, QLatin1Char('0')));
        // Compared with at and not with the bar's value, after the picture is taken. A panel that
        // needs no scrolling has a maximum of 0 and gets one picture.
        if (at >= bar->maximum())
            break;
    }
    dialog->reject();
    QTRY_VERIFY(!page->findChild<QDialog*>(QStringLiteral("ai-management-dialog")));
}

// Supplies the main function, which makes the application object and runs the cases in the order
// of their declaration.
QTEST_MAIN(ClientEndToEndTest)
#include "client_e2e_test.moc"
