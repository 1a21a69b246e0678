// The meeting console's state and actions against a scripted server: what each action sends,
// what it then shows, that it waits for the refresh only after success, that one action runs
// at a time, and that the state outlives new documents but not its controller.

#include "core/api/api_client.h"
#include "core/meetings/meeting_console_controller.h"
#include "fake_platform_server.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

using Action = MeetingConsoleController::Action;

// Lets Action travel in a QVariant, which the "action" column and its QFETCH rely on. The macro
// specialises a Qt template, so it has to stay at global scope, outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(MeetingConsoleController::Action)

namespace {

// A coroutine that takes the counter as a parameter, so the pointer is copied into its frame. The
// lambdas handed to setInputs() only return this task; were they coroutines themselves, their
// capture would be read through a lambda object that may be gone by then.
QCoro::Task<void> countRefresh(int* count)
{
    ++*count;
    co_return;
}

// Parses the text into a shared, read-only document. The temporary UTF-8 bytes live until the end
// of the full expression, so the pointer given to fixtureObject() stays valid for that call.
WorkspaceDocument documentOf(const QString& json)
{
    return std::make_shared<const SectionedDocument>(fixtureObject(json.toUtf8().constData()));
}

// The first plan and group, plan-1 and g-1, are what requests carry when nothing was chosen. The
// second ones have only an id and serve as a choice that differs from that default.
const char kPlansAndGroups[]
    = R"({"plans":[{"id":"plan-1","studentName":"张子涵","grade":"高三"},{"id":"plan-2"}],)"
      R"("serviceGroups":[{"id":"g-1","name":"张子涵 · 服务群"},{"id":"g-2"}]})";
// Without groups, creating a meeting falls back to the plan as its conversation.
const char kPlansOnly[] = R"({"plans":[{"id":"plan-1","studentName":"张子涵","grade":"高三"}]})";
const char kNothing[] = R"({})";

QString textOf(const QByteArray& json)
{
    return QString::fromUtf8(json);
}

}  // namespace

// Each test function, and each row of actions(), runs between init() and cleanup(), so it starts
// with a new server, client and console and a zero count. Tests script the server first, then
// drive the console and read its state back.
class MeetingConsoleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void actions_data();
    void actions();
    void refusedConnectionShowsItsText();
    void heldReplyKeepsTheConsoleBusy();
    void destroyedWhileWaiting();
    void stateSurvivesNewDocuments();
    void consolesStayApart();
    void selectorItemsAndRecords();

private:
    void holdMeeting(const QString& reply);
    void holdRecording(const QString& reply);

    // The three depend on each other in this order: the client is built from the server's address,
    // and the console is given the client's operations. Members are destroyed in reverse, so the
    // order also holds if cleanup() did not run.
    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<MeetingConsoleController> m_console;
    // Refresh callbacks keep the address of this counter. As a member it outlives a console that a
    // test destroys midway, so a late refresh would show up as a wrong count.
    int m_refreshes = 0;
};

void MeetingConsoleTest::init()
{
    m_server = std::make_unique<FakePlatformServer>();
    m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    m_console = std::make_unique<MeetingConsoleController>();
    m_refreshes = 0;
}

// Takes things down in the reverse order of init(), users before what they use. Resetting a
// console that a test has already destroyed does nothing.
void MeetingConsoleTest::cleanup()
{
    m_console.reset();
    m_api.reset();
    m_server.reset();
}

// Reaches the "meeting held" state through the real createMeeting(), so setInputs() must have run
// with a document that has a plan; without one no request is sent. It leaves traces: a recorded
// request, a counted refresh if a callback is set, and a new status and entry text. A failed
// QVERIFY leaves only this helper, not the calling test.
void MeetingConsoleTest::holdMeeting(const QString& reply)
{
    m_server->on("POST", "/api/trtc/token").then(FakeResponse{200, {}, reply.toUtf8()});
    waitForTask(m_console->createMeeting());
    QVERIFY(m_console->meeting());
}

// Works like holdMeeting(), with the start answer becoming the held recording. Every row that asks
// for a recording also has a meeting, which actions() sets up first.
void MeetingConsoleTest::holdRecording(const QString& reply)
{
    m_server->on("POST", "/api/trtc/recording/start").then(FakeResponse{200, {}, reply.toUtf8()});
    waitForTask(m_console->startRecording());
    QVERIFY(m_console->recording());
}

// Each row is one action with its starting state, the server's answer and the expected outcome.
// Values are streamed in the order of the columns and must match their types, which is why some
// replies are wrapped in QByteArray.
void MeetingConsoleTest::actions_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("meeting");  // token reply held before the action; "" none
    QTest::addColumn<QString>("recording");  // start answer held before the action; "" none
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("replyStatus");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("request");  // "METHOD raw-path body", "" for none
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<bool>("meetingHeld");
    QTest::addColumn<bool>("recordingHeld");

    // The fullest token answer, used where an action needs a meeting with room, meeting id and
    // entry id already present.
    const QString held
        = R"({"roomId":8801,"meetingId":"ms-1","meetingEntryId":"me-8801","recordingReady":true})";
    const QString initial = MeetingConsoleController::initialStatus();
    // The answer to the action under test in the create and join rows. Its meetingId is ms-2,
    // unlike the ms-1 of a meeting held beforehand.
    const QByteArray token = R"({"roomId":8801,"meetingId":"ms-2","meetingEntryId":"me-8801"})";

    // Nothing is selected by hand, so the first group becomes the conversation and the first plan
    // goes along as planId.
    QTest::newRow("create with a group")
        << kPlansAndGroups << ""
        << ""
        << "" << Action::create << 200 << token
        << R"(POST /api/trtc/token {"roomType":"meeting","startNew":true,"conversationKind":"group","conversationId":"g-1","planId":"plan-1"})"
        << "已取得 TRTC 入会凭证，房间 8801。原生 SDK 开启后会直接进入音视频房间。" << 1 << true
        << false;
    // With no group, plan-1 appears twice: as the conversation, now of kind "plan", and as planId.
    QTest::newRow("create with plans only")
        << kPlansOnly << ""
        << ""
        << "" << Action::create << 200 << token
        << R"(POST /api/trtc/token {"roomType":"meeting","startNew":true,"conversationKind":"plan","conversationId":"plan-1","planId":"plan-1"})"
        << "已取得 TRTC 入会凭证，房间 8801。原生 SDK 开启后会直接进入音视频房间。" << 1 << true
        << false;
    // A good answer is ready, but without a plan nothing is asked: no request, no refresh, and the
    // status stays at its initial text.
    QTest::newRow("create without a plan")
        << kNothing << ""
        << ""
        << "" << Action::create << 200 << token << "" << initial << 0 << false << false;
    // The blanks around the typed id are gone in both the body and the status. Unlike create, the
    // body carries no planId.
    QTest::newRow("join")
        << kPlansAndGroups << ""
        << ""
        << " me-8801 " << Action::join << 200 << token
        << R"(POST /api/trtc/token {"roomType":"meeting","startNew":false,"meetingEntryId":"me-8801","conversationKind":"group","conversationId":"g-1"})"
        << "已加入现有会议入口 me-8801，房间 8801。" << 1 << true << false;
    // run() is called directly, so no button state stands in the way. The refusal comes before any
    // request, its message becomes the status, and it quotes the three blanks as typed.
    QTest::newRow("join with a blank entry id from code")
        << kPlansAndGroups << ""
        << ""
        << "   " << Action::join << 200 << token << ""
        << "Invalid argument (meetingEntryId): Joining a meeting requires an existing meeting "
           "entry.: \"   \""
        << 0 << false << false;
    // The room and both ids come from the held meeting, while the group and the meetingScopeKey
    // come from the selection. Publishing refreshes once and keeps the meeting.
    QTest::newRow("publish")
        << kPlansAndGroups << held << ""
        << "" << Action::publish << 200 << QByteArray("{}")
        << R"(POST /api/group-messages {"groupId":"g-1","kind":"meeting","meetingRoomId":8801,"meetingEntryId":"me-8801","meetingId":"ms-1","meetingScopeKey":"plan-1","text":"发起了视频会议 · 房间 8801"})"
        << "已发布会议卡片到服务群。群成员点击/输入房间 8801 即可加入同一个会议，不会重新开房间。"
        << 1 << true << false;
    // The missing entry id stops the action before a request, and the reason replaces the status.
    // The meeting stays held.
    QTest::newRow("publish without an entry id")
        << kPlansAndGroups << R"({"roomId":8801,"meetingId":"ms-1"})"
        << ""
        << "" << Action::publish << 200 << QByteArray("{}") << ""
        << "Bad state: 当前会议缺少 meetingEntryId，不能发布。" << 0 << true << false;
    // The slash in the id must arrive as %2F; sent raw it would add a path segment. After success
    // the console no longer holds the meeting.
    QTest::newRow("leave encodes the id")
        << kPlansAndGroups << R"({"roomId":8801,"meetingId":"m/1"})"
        << ""
        << "" << Action::leave << 200 << QByteArray("{}")
        << R"(PUT /api/trtc/session/m%2F1 {"status":"left"})"
        << "已离开会议并更新后台会议记录。" << 1 << false << false;
    // A null id yields no session path, so leaving does nothing at all. The expected status is the
    // one holdMeeting() left behind, and the meeting is still held.
    QTest::newRow("leave with a null id sends nothing")
        << kPlansAndGroups << R"({"roomId":8801,"meetingId":null})"
        << ""
        << "" << Action::leave << 200 << QByteArray("{}") << ""
        << "已取得 TRTC 入会凭证，房间 8801。原生 SDK 开启后会直接进入音视频房间。" << 0 << true
        << false;
    // The task id shown comes from the answer. The recording is held in addition to the meeting,
    // not in its place.
    QTest::newRow("start recording")
        << kPlansAndGroups << held << ""
        << "" << Action::startRecording << 200 << QByteArray(R"({"taskId":"rec-1"})")
        << R"(POST /api/trtc/recording/start {"planId":"plan-1","roomId":8801})"
        << "云端录制已启动，TaskId：rec-1。录制记录已写入后台。" << 1 << true << true;
    // taskId is taken from the earlier start answer, not from the stop answer. The status word
    // falls back to "stopped" when the answer has none.
    QTest::newRow("stop recording, answer without status")
        << kPlansAndGroups << held << R"({"taskId":"rec-1"})"
        << "" << Action::stopRecording << 200 << QByteArray("{}")
        << R"(POST /api/trtc/recording/stop {"planId":"plan-1","roomId":8801,"taskId":"rec-1"})"
        << "云端录制已停止，状态：stopped。" << 1 << true << false;
    // The held meeting has no roomId, so the recording's own is used. It is a string there and
    // goes out with its quotes, whereas the row above sends the number 8801.
    QTest::newRow("stop after leaving takes the recording's room")
        << kPlansAndGroups << R"({"meetingId":"ms-1"})"
        << R"({"taskId":"rec-1","roomId":"8801"})"
        << "" << Action::stopRecording << 200 << QByteArray(R"({"status":"finished"})")
        << R"(POST /api/trtc/recording/stop {"planId":"plan-1","roomId":"8801","taskId":"rec-1"})"
        << "云端录制已停止，状态：finished。" << 1 << true << false;
    // A failed call shows the server's error text alone, without the HTTP status. There is no
    // refresh and no meeting is held.
    QTest::newRow("failure: the server's error")
        << kPlansAndGroups << ""
        << ""
        << "me-1" << Action::join << 409 << QByteArray(R"({"error":"会议已结束，请重新发起会议"})")
        << R"(POST /api/trtc/token {"roomType":"meeting","startNew":false,"meetingEntryId":"me-1","conversationKind":"group","conversationId":"g-1"})"
        << "会议已结束，请重新发起会议" << 0 << false << false;
    // The page is 12 + 200 + 14 = 226 characters, longer than the 120 quoted in the expected
    // message. That excerpt is the opening tags and 108 of the x's, followed by "...".
    const QByteArray html = "<html><body>" + QByteArray(200, 'x') + "</body></html>";
    QTest::newRow("failure: an HTML page, uncut")
        << kPlansAndGroups << held << ""
        << "" << Action::startRecording << 502 << html
        << R"(POST /api/trtc/recording/start {"planId":"plan-1","roomId":8801})"
        << ApiResponseFormatException("/api/trtc/recording/start", 502,
                                      QString::fromLatin1(html.left(120)) + "...")
               .message()
        << 0 << true << false;
}

// Builds the row's starting state through real actions, wipes their traces, runs the action once
// and then compares what was sent with what the console shows.
void MeetingConsoleTest::actions()
{
    QFETCH(QString, document);
    QFETCH(QString, meeting);
    QFETCH(QString, recording);
    QFETCH(QString, entryText);
    QFETCH(Action, action);
    QFETCH(int, replyStatus);
    QFETCH(QByteArray, reply);
    QFETCH(QString, request);
    QFETCH(QString, status);
    QFETCH(int, refreshes);
    QFETCH(bool, meetingHeld);
    QFETCH(bool, recordingHeld);

    int* count = &m_refreshes;
    // Must come before the hold helpers, since their actions need both the operations and the
    // document's plan.
    m_console->setInputs(
        {m_api->pageOperations(), documentOf(document), [count] { return countRefresh(count); }});
    // The meeting goes first, because a recording is started from a held meeting.
    if (!meeting.isEmpty())
        holdMeeting(meeting);
    if (!recording.isEmpty())
        holdRecording(recording);
    // Set after the hold steps: a token answer writes its own entry id into this field and would
    // replace the row's text.
    m_console->setEntryIdText(entryText);
    // Set-up calls leave requests and refreshes of their own. In the stop rows that is one token
    // and one start request, which would otherwise be compared as the action's.
    m_server->clearRequests();
    m_refreshes = 0;

    // Every endpoint gives the row's reply to both POST and PUT. An action that picks the wrong
    // path or method is thus still answered and shows up in the request comparison.
    for (const char* path : {"/api/trtc/token", "/api/group-messages", "/api/trtc/recording/start",
                             "/api/trtc/recording/stop", "/api/trtc/session/*"}) {
        for (const char* method : {"POST", "PUT"})
            m_server->on(method, path)
                .reply(replyStatus, reply)
                .header("Content-Type", "application/json");
    }
    waitForTask(m_console->run(action));

    // The first request is flattened to "METHOD raw-path body". The raw path keeps escapes such as
    // %2F visible, and the body is compared as text, so key order counts too.
    const auto& sent = m_server->requests();
    QCOMPARE(sent.isEmpty() ? QString()
                            : QString::fromLatin1(sent.first().method) + ' ' + sent.first().rawPath
                     + ' ' + textOf(sent.first().body),
             request);
    // The comparison above looks only at the first request; this one catches a second.
    QCOMPARE(sent.size(), request.isEmpty() ? 0 : 1);
    QCOMPARE(m_console->statusText(), status);
    QCOMPARE(m_refreshes, refreshes);
    QCOMPARE(m_console->meeting().has_value(), meetingHeld);
    QCOMPARE(m_console->recording().has_value(), recordingHeld);
    // Holds for the refused and failed rows as well: an action must give up the busy state however
    // it ends.
    QVERIFY(!m_console->isBusy());
}

// A call that never reaches a server must show the client's own error text, trigger no refresh and
// leave no meeting held.
void MeetingConsoleTest::refusedConnectionShowsItsText()
{
    quint16 port = 0;
    {
        // Opened only to learn a port number. Closing it at the end of the block leaves an address
        // where the connection is refused.
        FakePlatformServer closed;
        port = closed.port();
    }
    // This client dies before cleanup() resets the console that was given its operations, so every
    // action has to be awaited before the test returns.
    ApiClient refused(QStringLiteral("http://127.0.0.1:%1").arg(port));
    int* count = &m_refreshes;
    m_console->setInputs({refused.pageOperations(), documentOf(kPlansAndGroups),
                          [count] { return countRefresh(count); }});
    QString expected;
    // The same kind of call is made directly to learn the expected text, so no wording that
    // depends on the system is written down here.
    try {
        JsonObject body;
        waitForTask(refused.post(QStringLiteral("/api/trtc/token"), body));
    } catch (const AppException& failure) {
        expected = failure.message();
    }
    // Guards the comparison below: if the direct call had succeeded, the text would be empty and
    // would prove nothing.
    QVERIFY(!expected.isEmpty());
    waitForTask(m_console->createMeeting());
    QCOMPARE(m_console->statusText(), expected);
    QCOMPARE(m_refreshes, 0);
    QVERIFY(!m_console->meeting());
}

// Keeps one answer open to look at the console while an action runs, then completes it to see the
// busy state end. The refresh callback is left empty, which must not stop an action from
// finishing.
void MeetingConsoleTest::heldReplyKeepsTheConsoleBusy()
{
    m_console->setInputs({m_api->pageOperations(), documentOf(kPlansAndGroups), {}});
    m_server->on("POST", "/api/trtc/token").stream();
    int changes = 0;
    // Connected before the action starts, because the first signal comes during the call itself.
    connect(m_console.get(), &MeetingConsoleController::changed, this, [&] { ++changes; });
    // The coroutine runs at once up to its first wait, so the checks that follow need no event
    // loop. The task is kept while the answer is outstanding.
    auto first = m_console->createMeeting();
    // Busy before the request is even on its way.
    QVERIFY(m_console->isBusy());
    QCOMPARE(changes, 1);
    QCOMPARE(m_console->buttons(), MeetingConsoleController::Buttons{});
    // QTRY_COMPARE runs the event loop while it waits, which lets the request go out.
    QTRY_COMPARE(m_server->count("POST", "/api/trtc/token"), 1);

    // A second action, from a button or from code, is ignored.
    waitForTask(m_console->createMeeting());
    waitForTask(m_console->joinMeeting());
    m_server->fence();
    QCOMPARE(m_server->count("POST", "/api/trtc/token"), 1);
    QVERIFY(m_console->isBusy());

    // An answer without the expected keys leaves empty parts.
    m_server->lastStream()->send(R"({"meetingId":"ms-9"})");
    m_server->lastStream()->close();
    QTRY_VERIFY(!m_console->isBusy());
    // The missing roomId leaves a gap between "房间 " and the full stop. The answer still counts as
    // a success.
    QCOMPARE(m_console->statusText(),
             QStringLiteral("已取得 TRTC 入会凭证，房间 。原生 SDK 开启后会直接进入音视频房间。"));
    // Without a meetingEntryId in the answer the entry field ends up empty.
    QCOMPARE(m_console->entryIdText(), QString());
    QVERIFY(m_console->buttons().create);
}

// Destroys the console between request and answer, then lets the answer arrive.
void MeetingConsoleTest::destroyedWhileWaiting()
{
    int* count = &m_refreshes;
    m_console->setInputs({m_api->pageOperations(), documentOf(kPlansAndGroups),
                          [count] { return countRefresh(count); }});
    m_server->on("POST", "/api/trtc/token").stream();
    // The task is held here rather than by the console, so the coroutine can still be awaited
    // after the console is gone.
    auto pending = m_console->createMeeting();
    // Waiting for the request to arrive makes sure the console is destroyed while it waits for the
    // answer, not before anything was sent.
    QTRY_COMPARE(m_server->count("POST", "/api/trtc/token"), 1);
    m_console.reset();
    m_server->lastStream()->send(R"({"roomId":1})");
    m_server->lastStream()->close();
    // The console's wait ends with the answer; it must touch nothing of the console.
    try {
        // Ending normally and ending with an exception are both accepted. What matters is that the
        // wait ends and, as checked next, that no refresh follows.
        waitForTask(std::move(pending));
    } catch (...) { }
    QCOMPARE(m_refreshes, 0);
}

// Feeds the console new documents while it has a selection and a meeting: first one with the same
// content, then one that lacks what was selected.
void MeetingConsoleTest::stateSurvivesNewDocuments()
{
    m_console->setInputs({m_api->pageOperations(), documentOf(kPlansAndGroups), {}});
    // The second plan and group are chosen because the first ones are the default; a selection
    // lost to a reset would otherwise go unnoticed.
    m_console->selectPlan(QStringLiteral("plan-2"));
    m_console->selectGroup(QStringLiteral("g-2"));
    holdMeeting(R"({"roomId":8801,"meetingId":"ms-1","meetingEntryId":"me-8801"})");
    // Read after the selections and the meeting, so that only the following setInputs() calls can
    // change it.
    const int revision = m_console->itemRevision();

    // The same plans and groups in a new document: nothing but the document changes.
    m_console->setInputs({m_api->pageOperations(), documentOf(kPlansAndGroups), {}});
    QCOMPARE(m_console->itemRevision(), revision);
    QCOMPARE(m_console->selectedPlanId(), std::optional<QString>("plan-2"));
    QCOMPARE(m_console->selectedGroupId(), std::optional<QString>("g-2"));
    QCOMPARE(m_console->entryIdText(), QStringLiteral("me-8801"));
    QVERIFY(m_console->meeting());
    QVERIFY(m_console->statusText().startsWith(QStringLiteral("已取得")));

    // A refresh that removed the chosen plan and every group falls back to what is shown.
    m_console->setInputs({m_api->pageOperations(), documentOf(kPlansOnly), {}});
    // Here the lists did change, as plan-2 and both groups are gone, so the revision has to rise.
    QVERIFY(m_console->itemRevision() > revision);
    QCOMPARE(m_console->selectedPlanId(), std::optional<QString>("plan-1"));
    // The plan can fall back to plan-1, but no group is left to fall back to. That also turns
    // publishing off.
    QCOMPARE(m_console->selectedGroupId(), std::nullopt);
    QVERIFY(!m_console->buttons().publish);
    // A value no selector shows is not taken.
    m_console->selectPlan(QStringLiteral("plan-404"));
    QCOMPARE(m_console->selectedPlanId(), std::optional<QString>("plan-1"));
}

// Two consoles share a client and equal documents. A meeting held by one must not reach the
// other's meeting, entry text or status, so this state belongs to the controller object.
void MeetingConsoleTest::consolesStayApart()
{
    MeetingConsoleController other;
    m_console->setInputs({m_api->pageOperations(), documentOf(kPlansAndGroups), {}});
    other.setInputs({m_api->pageOperations(), documentOf(kPlansAndGroups), {}});
    holdMeeting(R"({"roomId":8801,"meetingId":"ms-1","meetingEntryId":"me-8801"})");
    QVERIFY(!other.meeting());
    QCOMPARE(other.entryIdText(), QString());
    QCOMPARE(other.statusText(), MeetingConsoleController::initialStatus());
}

// Covers how loosely shaped plans, groups and records are turned into display rows: odd entries
// get default texts instead of being dropped or failing.
void MeetingConsoleTest::selectorItemsAndRecords()
{
    JsonArray records;
    records.push_back(fixtureObject(
        R"({"type":"cloud_recording","roomId":8801,"status":"stopped","startedByName":"林晓","userName":"x","startedAt":"2026-12-15 10:00","taskId":"rec-1","meetingId":"ms-1"})"));
    records.push_back(fixtureObject(
        R"({"type":"meeting","roomId":"8802","userName":"周老师","createdAt":"昨天","meetingId":"ms-2"})"));
    // An entry that is not an object still takes up a row, as rows[2] shows.
    records.push_back(JsonValue("not a record"));
    // Brings the list to 15 entries, more than the rows checked below. Entry 3 + i has room 9000 +
    // i.
    for (int i = 0; i < 12; ++i)
        records.push_back(JsonObject{{"roomId", 9000 + i}, {"status", "ended"}});
    // The plans hold a padded id, a numeric id without name or grade, and a bare string.
    JsonObject document = fixtureObject(
        R"({"plans":[{"id":" plan-1 ","studentName":"张子涵","grade":"高三"},{"id":2},"x"],"serviceGroups":[{"id":"g-1"}]})");
    document["meetingRecords"] = records;
    m_console->setInputs(
        {m_api->pageOperations(), std::make_shared<const SectionedDocument>(document), {}});

    const auto& plans = m_console->planItems();
    QCOMPARE(plans.size(), size_t(3));
    QCOMPARE(plans[0], (MeetingConsoleController::Item{"plan-1", "张子涵 · 高三"}));
    // The number 2 becomes the text "2". A missing name turns into "学生", and the separator stays
    // even though no grade follows it.
    QCOMPARE(plans[1], (MeetingConsoleController::Item{"2", "学生 · "}));
    // The bare string "x" is not read as an id: the item has an empty one and the default label.
    QCOMPARE(plans[2], (MeetingConsoleController::Item{"", "学生 · "}));
    QCOMPARE(m_console->groupItems().front(), (MeetingConsoleController::Item{"g-1", "服务群"}));
    // The default selection uses the trimmed id, the same text as in the item.
    QCOMPARE(m_console->selectedPlanId(), std::optional<QString>("plan-1"));
    QCOMPARE(m_console->selectedGroupId(), std::optional<QString>("g-1"));

    const auto rows = m_console->recordRows();
    // The list is cut to kRecordsShown although 15 entries were given.
    QCOMPARE(rows.size(), MeetingConsoleController::kRecordsShown);
    QVERIFY(rows[0].recording);
    QCOMPARE(rows[0].title, QStringLiteral("房间 8801 · stopped"));
    // startedByName wins over userName, which is "x" in this record.
    QCOMPARE(rows[0].subtitle, QStringLiteral("林晓 2026-12-15 10:00"));
    // A recording row ends with its task id even though the record has a meetingId; the meeting
    // row below ends with the meeting id.
    QCOMPARE(rows[0].trailing, QStringLiteral("rec-1"));
    QVERIFY(!rows[1].recording);
    // The room id is a string here and reads the same as a number. A missing status is shown as
    // "unknown".
    QCOMPARE(rows[1].title, QStringLiteral("房间 8802 · unknown"));
    QCOMPARE(rows[1].subtitle, QStringLiteral("周老师 昨天"));
    QCOMPARE(rows[1].trailing, QStringLiteral("ms-2"));
    QCOMPARE(rows[2].title, QStringLiteral("房间 - · unknown"));
    // Name and time are joined with a blank, so two empty parts leave just that blank.
    QCOMPARE(rows[2].subtitle, QStringLiteral(" "));
    // Row 11 is entry 3 + 8, hence room 9000 + 8.
    QCOMPARE(rows[11].title, QStringLiteral("房间 9008 · ended"));

    // An object where the list should be yields no rows and no failure.
    m_console->setInputs(
        {m_api->pageOperations(), documentOf(R"({"meetingRecords":{"a":1}})"), {}});
    QVERIFY(m_console->recordRows().empty());
}

// Runs the tests on a QCoreApplication, which gives the event loop the network calls need without
// a display. The .moc include below is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(MeetingConsoleTest)
#include "meeting_console_test.moc"
