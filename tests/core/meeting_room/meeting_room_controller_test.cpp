// The room session against a scripted media engine, window placer and server: the ordered calls
// each action makes, what reaches the server, what the room then shows, and the faults around
// ending, leaving and disposing.

#include "core/api/api_client.h"
#include "core/meetings/native_trtc_meeting_controller.h"
#include "fake_platform_server.h"
#include "fake_trtc_cloud.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Most tests share these credentials. The values resurface in what they check: meetingId in the
// session path, roomId as the string "8801" in request bodies, planId in the recording stop body
// and meetingEntryId in shares and invites. Tests for a missing field pass their own shorter JSON.
const char kCredentials[]
    = R"({"sdkAppId":1400000001,"userId":"u1","userSig":"s","roomId":8801,"meetingId":"ms-1",)"
      R"("meetingEntryId":"E1","canEnd":true,"recordingReady":true,"planId":"p1"})";

// Answers the controller's questions from fields a test sets beforehand. Each method notes its
// name in asked and returns without suspending, so an action runs past its dialog at once.
class ScriptedDialogs : public MeetingDialogs
{
public:
    // Only ending is agreed to by default. The other answers start as false or an empty optional,
    // which plays a user who cancels.
    bool endAnswer = true;
    std::optional<TrtcScreenSource> source;
    bool fallbackAnswer = false;
    std::optional<JsonObject> contact;
    std::optional<QStringList> groups;
    QStringList asked;
    // Holds the list the controller passed to the picker, so tests can see its filtering and not
    // only the choice made.
    QList<TrtcScreenSource> offered;
    std::vector<JsonObject> offeredGroups;

    QCoro::Task<bool> confirmEndMeeting() override
    {
        asked << "end";
        co_return endAnswer;
    }
    QCoro::Task<std::optional<TrtcScreenSource>>
    pickScreenSource(QList<TrtcScreenSource> sources) override
    {
        asked << "picker";
        offered = sources;
        co_return source;
    }
    QCoro::Task<bool> confirmScreenCaptureFallback() override
    {
        asked << "fallback";
        co_return fallbackAnswer;
    }
    // The candidate list is ignored, so a test may return a contact that make() never supplied,
    // such as the one with a numeric id.
    QCoro::Task<std::optional<JsonObject>> pickContact(std::vector<JsonObject>) override
    {
        asked << "contact";
        co_return contact;
    }
    QCoro::Task<std::optional<QStringList>> pickGroups(std::vector<JsonObject> candidates) override
    {
        asked << "groups";
        offeredGroups = candidates;
        co_return groups;
    }
};

class FakeClipboard : public ClipboardSink
{
public:
    QString text;
    void setText(const QString& value) override { text = value; }
};

// Flattens a request to "METHOD path body". The body is kept as raw text, so comparisons also pin
// down key order and value types, for example "roomId":"8801" as a string.
QString requestLine(const RecordedRequest& request)
{
    return QString::fromLatin1(request.method) + " " + request.rawPath + " "
        + QString::fromUtf8(request.body);
}

}  // namespace

// Each test builds a room with make(), runs actions through waitForTask and compares three
// records: the provider's call log, the server's requests and the placer's moves. Engine events
// arrive through the event loop, so their effects are awaited with the QTRY macros.
class MeetingRoomControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function, and also around each data
    // row of compactionBounds.
    void init();
    void cleanup();
    void joinEntersAndPreviews();
    void failedEntryMarksLeft();
    void instanceFailureIsShown();
    void reducerFollowsEvents();
    void togglesChangeEngineThenStatus();
    void leaveStopsRecordingAndRestoresWindow();
    void failedStopDuringLeaveGoesOn();
    void endFailureKeepsThePage();
    void endWithoutMeetingIdIsRefused();
    void heldEndKeepsBusy();
    void disposeSendsNothingAndRestores();
    void joinAwaitingInstanceStopsAfterDispose();
    void screenSharingFallback();
    void sharing();
    void inviteWithoutEntryId();
    void compactionBounds_data();
    void compactionBounds();
    void sourceRules();
    void groupTextsAndClipboard();

private:
    // The defaults give a group conversation g1, which is also one of the groups that make()
    // supplies.
    void make(const QString& credentials, const QString& kind = "group",
              const QString& conversation = "g1");
    // Brings the room to the joined state and empties the server and provider records, so a test
    // sees only what its own actions cause.
    void joinAndEnter();
    QStringList requestLines() const;

    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<FakeTrtcCloudProvider> m_provider;
    // The placer, clipboard and dialogs are plain members whose addresses stay the same, because
    // the controller is handed raw pointers to them.
    FakeWindowPlacer m_placer;
    FakeClipboard m_clipboard;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<NativeTrtcMeetingController> m_room;
};

void MeetingRoomControllerTest::init()
{
    m_server = std::make_unique<FakePlatformServer>();
    // This wildcard answers session updates for tests that don't care about them. A test that
    // needs a failure or a held answer registers its own reply later, and that one has to win.
    m_server->on("PUT", "/api/trtc/session/*").reply(200, "{}");
    m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    m_provider = std::make_unique<FakeTrtcCloudProvider>();
    // The fakes are reset by assignment, which also clears their logs and scripted answers from
    // the previous test.
    m_placer = FakeWindowPlacer();
    m_clipboard = FakeClipboard();
    m_dialogs = ScriptedDialogs();
}

void MeetingRoomControllerTest::cleanup()
{
    // The room goes first because it holds operations taken from m_api and a raw pointer to the
    // provider. Destroying either of those earlier would leave it with dangling references.
    m_room.reset();
    m_api.reset();
    m_server.reset();
    m_provider.reset();
}

void MeetingRoomControllerTest::make(const QString& credentials, const QString& kind,
                                     const QString& conversation)
{
    MeetingRoomInputs inputs;
    // The operations come from the real ApiClient, so requests travel to the fake server and are
    // recorded there as actually sent.
    inputs.operations = m_api->pageOperations();
    inputs.credentials = fixtureObject(credentials.toUtf8().constData());
    inputs.conversationKind = kind;
    inputs.conversationId = conversation;
    // Contacts and groups are the same for each room. The group g1 is included on purpose, as
    // sharing() expects the current conversation to be left out of the offer.
    inputs.contacts = {fixtureObject(R"({"id":"u9","name":"李老师","role":"teacher"})")};
    inputs.groups
        = {fixtureObject(R"({"id":"g1","name":"本群"})"),
           fixtureObject(R"({"id":"gA","name":"A"})"), fixtureObject(R"({"id":"gB","name":"B"})")};
    // When a test calls make() again, the new controller is built before the old one is destroyed.
    // The server, provider and dialogs carry over with their logs, so such tests clear what they
    // count.
    m_room = std::make_unique<NativeTrtcMeetingController>(std::move(inputs), m_provider.get(),
                                                           &m_placer, &m_clipboard);
    m_room->setDialogs(&m_dialogs);
}

void MeetingRoomControllerTest::joinAndEnter()
{
    // join() finishes before the room is entered; the emitted event then completes the entry. It
    // has to follow join(), which registers the listener.
    waitForTask(m_room->join());
    m_provider->cloud()->emitEnterRoom(120);
    QTRY_VERIFY(m_room->joined());
    // Entering sends two session updates. Both must have arrived before the clear, or a late one
    // would turn up in the next test step's request list.
    QTRY_COMPARE(m_server->requests().size(), 2);
    m_server->clearRequests();
    m_provider->log().clear();
}

QStringList MeetingRoomControllerTest::requestLines() const
{
    QStringList lines;
    for (const RecordedRequest& request : m_server->requests())
        lines << requestLine(request);
    return lines;
}

void MeetingRoomControllerTest::joinEntersAndPreviews()
{
    make(kCredentials);
    QCOMPARE(m_room->statusText(), "正在连接 TRTC...");
    m_room->setLocalViewId(3);  // before the instance: remembered, nothing called
    waitForTask(m_room->join());
    // The whole log is compared, so order matters: the listener is registered before enterRoom,
    // which lets it catch the answer. No preview call appears yet, although view 3 is already
    // known.
    QCOMPARE(
        m_provider->log(),
        QStringList(
            {"sharedInstance", "registerListener", "setDefaultStreamRecvMode audio=true video=true",
             "enterRoom sdkAppId=1400000001 userId=u1 userSig=s roomId=8801 role=anchor "
             "scene=videoCall",
             "setVideoEncoderParam 1280x720 landscape fps=15 bitrate=1500 min=600 adjust=true",
             "startLocalAudio speech"}));
    // Busy covers only the join() call itself, not the wait for the engine's answer.
    QVERIFY(!m_room->busy());
    QCOMPARE(m_room->statusText(), "正在进入房间 8801...");
    QVERIFY(!m_room->joined());  // only the engine's answer says so
    m_provider->log().clear();

    // A positive result means success; failedEntryMarksLeft sends -1 for the opposite case. The
    // remembered view 3 is used only now, to start the preview.
    m_provider->cloud()->emitEnterRoom(120);
    QTRY_VERIFY(m_room->joined());
    QCOMPARE(m_room->statusText(), "已进入房间 8801");
    QCOMPARE(m_provider->log(),
             QStringList({"startLocalPreview front=true 3", "muteLocalVideo big false"}));
    QTRY_COMPARE(m_server->requests().size(), 2);
    QStringList lines = requestLines();
    // The two updates may arrive in either order, so the lines are sorted. "microphone" then comes
    // before "status".
    lines.sort();
    QCOMPARE(lines,
             QStringList({R"(PUT /api/trtc/session/ms-1 {"microphone":true})",
                          R"(PUT /api/trtc/session/ms-1 {"status":"joined"})"}));
}

void MeetingRoomControllerTest::failedEntryMarksLeft()
{
    // Here roomId is a string, while kCredentials has a number. Both must reach enterRoom as 8801.
    make(R"({"sdkAppId":1,"userId":"u1","userSig":"s","roomId":"8801","meetingId":"ms-1"})");
    waitForTask(m_room->join());
    QVERIFY(m_provider->log().contains(
        "enterRoom sdkAppId=1 userId=u1 userSig=s roomId=8801 role=anchor scene=videoCall"));
    m_provider->cloud()->emitEnterRoom(-1);
    QTRY_COMPARE(m_room->statusText(), "进入房间失败：-1");
    QVERIFY(m_room->statusIsError());
    QVERIFY(!m_room->joined());
    // Two updates arrive, but only the "left" one is checked, and without regard to order.
    QTRY_COMPARE(m_server->count("PUT", "/api/trtc/session/ms-1"), 2);
    QVERIFY(requestLines().contains(R"(PUT /api/trtc/session/ms-1 {"status":"left"})"));
}

void MeetingRoomControllerTest::instanceFailureIsShown()
{
    make(kCredentials);
    // The failing call is still logged, and its message becomes the status text unchanged. Nothing
    // after sharedInstance may run.
    m_provider->failOn("sharedInstance", "TRTC 初始化失败");
    waitForTask(m_room->join());
    QCOMPARE(m_room->statusText(), "TRTC 初始化失败");
    QVERIFY(m_room->statusIsError());
    QVERIFY(!m_room->busy());
    QCOMPARE(m_provider->log(), QStringList({"sharedInstance"}));
    // The page can still leave: nothing is called on the missing instance.
    waitForTask(m_room->leave());
    // Leaving succeeds even so, and its text replaces the error. The provider log must not grow.
    QCOMPARE(m_room->statusText(), "已离开会议");
    QCOMPARE(m_provider->log(), QStringList({"sharedInstance"}));
}

void MeetingRoomControllerTest::reducerFollowsEvents()
{
    make(kCredentials);
    joinAndEnter();
    FakeTrtcCloud* cloud = m_provider->cloud();
    int notifications = 0;
    // Counts the controller's change signals from here on; the entry itself is already over.
    connect(m_room.get(), &NativeTrtcMeetingController::changed, this, [&] { ++notifications; });

    cloud->emitAudioAvailable("u2", true);  // before u2's entry event
    cloud->emitVideoAvailable("u2", true);  // no view yet
    cloud->emitRemoteUserEnter("u3");
    // Only u3 sent an entry event. The count of 2 shows that a media event for an unknown user
    // also creates that user's record.
    QTRY_COMPARE(m_room->remoteUserCount(), 2);
    QTRY_COMPARE(m_room->statusText(), "u3 已加入会议");
    QList<TrtcRemoteUserState> users = m_room->remoteUsers();
    QCOMPARE(users[0].userId, "u2");
    QCOMPARE(users[0].displayName, "u2");
    QVERIFY(!users[0].audioMuted);
    QVERIFY(!users[0].videoMuted);
    QCOMPARE(users[1].userId, "u3");
    // A user known only from an entry event starts with audio and video muted and no shared
    // screen.
    QVERIFY(users[1].videoMuted && users[1].audioMuted && !users[1].subStreamAvailable);
    // Video became available for u2 with no view to draw it in, so the stream is stopped rather
    // than started.
    QCOMPARE(m_provider->log(), QStringList({"stopRemoteView u2 big"}));
    // Three events, three signals: one each for u2's audio, u2's video and u3's entry.
    QCOMPARE(notifications, 3);

    m_room->setRemoteViewId("u2", 7);
    // An unknown user adds no engine call, as the full log below shows.
    m_room->setRemoteViewId("nobody", 8);
    cloud->emitSubStreamAvailable("u2", true);
    QTRY_VERIFY(m_room->remoteUsers()[0].subStreamAvailable);
    m_room->setRemoteViewId("u2", 7);  // the share wins over the camera
    cloud->emitRemoteUserLeave("u2");
    QTRY_COMPARE(m_room->remoteUserCount(), 1);
    QCOMPARE(m_room->statusText(), "u2 已离开会议");
    // After the first stop, view 7 starts the camera stream (big). The share then starts sub in
    // the same view, and setting the view again picks sub once more. When u2 leaves, both streams
    // are stopped.
    QCOMPARE(m_provider->log(),
             QStringList({"stopRemoteView u2 big", "startRemoteView u2 big 7",
                          "startRemoteView u2 sub 7", "startRemoteView u2 sub 7",
                          "stopRemoteView u2 big", "stopRemoteView u2 sub"}));

    cloud->emitError(-1308, "屏幕分享失败");
    QTRY_COMPARE(m_room->statusText(), "TRTC 错误 -1308：屏幕分享失败");
    QVERIFY(m_room->statusIsError());
    cloud->emitExitRoom(0);
    QTRY_VERIFY(!m_room->joined());
    QCOMPARE(m_room->statusText(), "已离开房间 8801");
    // Remote users, engine errors and the exit event change only local state; none of them sends a
    // session update.
    QCOMPARE(m_server->requests().size(), 0);
}

void MeetingRoomControllerTest::togglesChangeEngineThenStatus()
{
    make(kCredentials);
    joinAndEnter();
    waitForTask(m_room->toggleCamera());
    waitForTask(m_room->toggleMic());
    waitForTask(m_room->toggleMic());
    QCOMPARE(
        m_provider->log(),
        QStringList({"muteLocalVideo big true", "muteLocalAudio true", "muteLocalAudio false"}));
    // The engine takes a mute flag and the server an "on" flag, so the values are inverted:
    // muteLocalVideo true goes with "camera":false, and muteLocalAudio false with
    // "microphone":true.
    QCOMPARE(requestLines(),
             QStringList({R"(PUT /api/trtc/session/ms-1 {"camera":false})",
                          R"(PUT /api/trtc/session/ms-1 {"microphone":false})",
                          R"(PUT /api/trtc/session/ms-1 {"microphone":true})"}));
    QVERIFY(m_room->cameraOff());
    QVERIFY(!m_room->micMuted());
    QCOMPARE(m_room->statusText(), "麦克风已开启");
    // A failed update is not reported.
    m_server->on("PUT", "/api/trtc/session/*").reply(500, R"({"error":"x"})");
    // The engine has already switched when the server answers 500, so the status still reports the
    // camera as on.
    waitForTask(m_room->toggleCamera());
    QCOMPARE(m_room->statusText(), "摄像头已开启");
    QVERIFY(!m_room->statusIsError());
}

void MeetingRoomControllerTest::leaveStopsRecordingAndRestoresWindow()
{
    make(kCredentials);
    // Without a view there would be no local preview, and stopLocalPreview below would have
    // nothing to stop.
    m_room->setLocalViewId(3);
    joinAndEnter();
    m_server->on("POST", "/api/trtc/recording/start").reply(200, R"({"taskId":"rec-1"})");
    m_server->on("POST", "/api/trtc/recording/stop").reply(200, "{}");
    waitForTask(m_room->toggleRecording());
    // The task id comes from the server's reply and is sent back when the recording is stopped.
    QCOMPARE(m_room->recordingTaskId(), "rec-1");
    QCOMPARE(m_room->statusText(), "云端录制已开始");

    m_provider->cloud()->setSources(
        QList<TrtcScreenSource>{{TrtcScreenSourceKind::screen, 1, "主屏幕", 1920, 1080}});
    m_dialogs.source = TrtcScreenSource{TrtcScreenSourceKind::screen, 1, "主屏幕", 1920, 1080};
    waitForTask(m_room->toggleScreen());
    QVERIFY(m_room->screenSharing() && m_room->compactView() && m_room->windowCompacted());
    QCOMPARE(m_room->statusText(), "正在共享屏幕");
    // The compact window sits 18 from the top right corner: 1920 - 420 - 18 = 1482.
    QCOMPARE(m_placer.log, QStringList({"place 1482 18 420 270 topmost"}));
    // The placer log is not cleared, so the later check lists both moves.
    m_provider->log().clear();
    m_server->clearRequests();

    waitForTask(m_room->leave());
    // The recording is stopped before the session is marked "left". The stop body names the task,
    // the room as a string, the conversation and the plan.
    QCOMPARE(
        requestLines(),
        QStringList(
            {R"(POST /api/trtc/recording/stop {"taskId":"rec-1","roomId":"8801","conversationKind":"group","conversationId":"g1","planId":"p1"})",
             R"(PUT /api/trtc/session/ms-1 {"status":"left"})"}));
    // Capture and system audio stop first, then preview and microphone, and the room is exited
    // last.
    QCOMPARE(m_provider->log(),
             QStringList({"stopScreenCapture", "stopSystemAudioLoopback", "stopLocalPreview",
                          "stopLocalAudio", "exitRoom"}));
    // The window returns to its earlier bounds and is no longer topmost. These are not the fixed
    // fallback of 80 60 1180 760, so the bounds were remembered.
    QCOMPARE(m_placer.log,
             QStringList({"place 1482 18 420 270 topmost", "place 100 80 1280 800 normal"}));
    QVERIFY(!m_room->screenSharing() && !m_room->compactView() && !m_room->joined()
            && !m_room->busy());
    QCOMPARE(m_room->recordingTaskId(), "");
    QCOMPARE(m_room->statusText(), "已离开会议");
}

void MeetingRoomControllerTest::failedStopDuringLeaveGoesOn()
{
    make(kCredentials);
    joinAndEnter();
    m_server->on("POST", "/api/trtc/recording/start").reply(200, R"({"taskId":"rec-1"})");
    m_server->on("POST", "/api/trtc/recording/stop").reply(500, R"({"error":"录制服务不可用"})");
    waitForTask(m_room->toggleRecording());
    m_server->clearRequests();
    waitForTask(m_room->leave());
    // A failed recording stop must not block leaving: the session is still updated and the engine
    // still exits.
    QCOMPARE(m_server->count("PUT", "/api/trtc/session/ms-1"), 1);
    QVERIFY(m_provider->log().contains("exitRoom"));
    // The id is cleared only when the stop succeeds, as leaveStopsRecordingAndRestoresWindow
    // shows. Here it survives the 500.
    QCOMPARE(m_room->recordingTaskId(), "rec-1");
    QCOMPARE(m_room->statusText(), "已离开会议");
}

void MeetingRoomControllerTest::endFailureKeepsThePage()
{
    make(kCredentials);
    joinAndEnter();
    m_server->on("PUT", "/api/trtc/session/ms-1").reply(500, R"({"error":"会议记录写入失败"})");
    // The server must accept the end before the engine leaves. On a 500 the call returns false,
    // the server's message is shown and the user stays in the room, so a retry is possible.
    QVERIFY(!waitForTask(m_room->endMeeting()));
    QCOMPARE(m_dialogs.asked, QStringList({"end"}));
    QCOMPARE(m_room->statusText(), "会议记录写入失败");
    QVERIFY(m_room->statusIsError());
    QVERIFY(!m_room->busy());
    QVERIFY(m_room->joined());
    QVERIFY(!m_provider->log().contains("exitRoom"));

    // A retry that works ends the meeting.
    m_server->on("PUT", "/api/trtc/session/ms-1").reply(200, "{}");
    QVERIFY(waitForTask(m_room->endMeeting()));
    QCOMPARE(m_room->statusText(), "会议已结束");
    QVERIFY(m_provider->log().contains("exitRoom"));

    // Declining the dialog changes nothing.
    make(kCredentials);
    // This fresh room never joined. The requests of the earlier attempts are cleared so that zero
    // means nothing was sent after declining.
    m_dialogs.endAnswer = false;
    m_server->clearRequests();
    QVERIFY(!waitForTask(m_room->endMeeting()));
    QCOMPARE(m_server->requests().size(), 0);
}

void MeetingRoomControllerTest::endWithoutMeetingIdIsRefused()
{
    make(R"({"roomId":8801,"canEnd":true})");
    // canEnd is true here, so the missing meetingId alone causes the refusal. It comes before any
    // dialog, hence the empty asked list.
    QVERIFY(!waitForTask(m_room->endMeeting()));
    QCOMPARE(m_room->statusText(), "当前会议缺少 meetingId，不能结束会议");
    QVERIFY(m_dialogs.asked.isEmpty());
    make(R"({"roomId":8801,"meetingId":"ms-1","canEnd":false})");
    // The reverse case: the id is present but canEnd is false, again refused before asking.
    QVERIFY(!waitForTask(m_room->endMeeting()));
    QCOMPARE(m_room->statusText(), "只有会议发起人、班主任或管理员可以结束会议");
    QVERIFY(m_dialogs.asked.isEmpty());
}

void MeetingRoomControllerTest::heldEndKeepsBusy()
{
    make(kCredentials);
    joinAndEnter();
    m_server->on("POST", "/api/trtc/recording/start").reply(200, R"({"taskId":"rec-1"})");
    m_server->on("POST", "/api/trtc/recording/stop").reply(200, "{}");
    waitForTask(m_room->toggleRecording());
    // Leaves the session answer open, so endMeeting() hangs in the middle of its work until
    // closeStreams().
    m_server->on("PUT", "/api/trtc/session/ms-1").stream();
    auto ending = m_room->endMeeting();
    // Once the update has arrived, the recording stop must already be done, because ending stops
    // the recording first.
    QTRY_COMPARE(m_server->streams().size(), 1);
    // The recording stopped inside the end; busy still holds and controls are ignored.
    QVERIFY(m_room->busy());
    QCOMPARE(m_room->recordingTaskId(), "");
    m_server->clearRequests();
    // All three calls return at once without a request. Stopping the recording must therefore not
    // clear the busy flag that the outer end still needs.
    waitForTask(m_room->leave());
    waitForTask(m_room->toggleRecording());
    waitForTask(m_room->toggleCamera());
    QCOMPARE(m_server->requests().size(), 0);
    QVERIFY(m_room->busy());
    m_server->closeStreams();
    QVERIFY(waitForTask(std::move(ending)));  // the held 200 answer completes
    QVERIFY(!m_room->busy());
    QCOMPARE(m_room->statusText(), "会议已结束");
}

void MeetingRoomControllerTest::disposeSendsNothingAndRestores()
{
    make(kCredentials);
    joinAndEnter();
    // No source list at all, unlike an empty one in screenSharingFallback. Both lead to the
    // fallback question, and agreeing starts a share that compacts the window.
    m_provider->cloud()->setSources(std::nullopt);
    m_dialogs.fallbackAnswer = true;
    waitForTask(m_room->toggleScreen());
    QVERIFY(m_room->windowCompacted());
    m_server->clearRequests();
    m_provider->log().clear();
    int notifications = 0;
    connect(m_room.get(), &NativeTrtcMeetingController::changed, this, [&] { ++notifications; });

    m_provider->cloud()->emitRemoteUserEnter("u2");  // queued before the disposal
    m_room->dispose();
    // Disposal skips the orderly steps of leave(): no separate stop calls and no "left" update,
    // only unregister, exit and destroy.
    QCOMPARE(m_provider->log(),
             QStringList({"unRegisterListener", "exitRoom", "destroySharedInstance"}));
    QCOMPARE(m_placer.log.last(), "place 100 80 1280 800 normal");
    // The arrival of u2 is delivered only now. It must neither add a user nor emit a signal on the
    // disposed room.
    drainPostedEvents();  // the queued arrival
    m_server->fence();
    QCOMPARE(m_room->remoteUserCount(), 0);
    QCOMPARE(notifications, 0);
    QCOMPARE(m_server->requests().size(), 0);
}

void MeetingRoomControllerTest::joinAwaitingInstanceStopsAfterDispose()
{
    make(kCredentials);
    // Keeps the instance request pending, so the disposal falls in the middle of join().
    m_provider->hold();
    auto joining = m_room->join();
    m_room->dispose();
    m_provider->release();
    waitForTask(std::move(joining));
    // When the instance arrives late, join() must stop there: no listener, no enterRoom, and the
    // shared instance is still destroyed.
    QCOMPARE(m_provider->log(), QStringList({"sharedInstance", "destroySharedInstance"}));
    m_server->fence();
    QCOMPARE(m_server->requests().size(), 0);
}

void MeetingRoomControllerTest::screenSharingFallback()
{
    make(kCredentials);
    m_room->setLocalViewId(5);
    joinAndEnter();
    // Cancelled picker: nothing changes, no status, no update.
    m_provider->cloud()->setSources(
        QList<TrtcScreenSource>{{TrtcScreenSourceKind::window, 9, "Taliro 视频会议", 800, 600},
                                {TrtcScreenSourceKind::window, 4, "文档", 0, 0}});
    waitForTask(m_room->toggleScreen());
    // Window 9, titled like the app's own meeting window, is filtered out and only window 4 is
    // offered. The dialog's source is unset, so the picker counts as cancelled.
    QCOMPARE(m_dialogs.offered.size(), 1);
    QCOMPARE(m_dialogs.offered[0].sourceId, 4);
    QVERIFY(!m_room->screenSharing());
    QCOMPARE(m_room->statusText(), "已进入房间 8801");
    QCOMPARE(m_server->requests().size(), 0);

    // Empty listing, fallback confirmed: capture without a target, window compacted.
    m_provider->cloud()->setSources(QList<TrtcScreenSource>{});
    m_dialogs.fallbackAnswer = true;
    m_provider->log().clear();
    waitForTask(m_room->toggleScreen());
    // asked covers both attempts: "picker" from the first and "fallback" from the second. An empty
    // list skips the picker.
    QCOMPARE(m_dialogs.asked, QStringList({"picker", "fallback"}));
    // Capture starts without a call that selects a target, and it uses the local view id 5.
    QCOMPARE(
        m_provider->log(),
        QStringList(
            {"getScreenCaptureSources 220x140 32x32",
             "startScreenCapture 5 sub 1920x1080 landscape fps=15 bitrate=1800 min=800 adjust=true",
             "startSystemAudioLoopback"}));
    QVERIFY(m_room->compactView());
    QCOMPARE(requestLines(), QStringList({R"(PUT /api/trtc/session/ms-1 {"screenShare":true})"}));

    // Expand, then stop: no window move after the expansion.
    m_room->expandMeeting();
    QVERIFY(!m_room->compactView() && m_room->screenSharing());
    // One move to compact and one to expand; the cancelled attempt moved nothing. Stopping must
    // add no third move, as the window is already restored.
    QCOMPARE(m_placer.log.size(), 2);
    waitForTask(m_room->toggleScreen());
    QCOMPARE(m_placer.log.size(), 2);
    QVERIFY(!m_room->screenSharing());
    QCOMPARE(m_room->statusText(), "屏幕共享已停止");
}

void MeetingRoomControllerTest::sharing()
{
    m_server->on("POST", "/api/group-meeting-share").reply(200, "{}");
    make(kCredentials);
    QVERIFY(m_room->canShareToGroups());
    waitForTask(m_room->shareToGroups());  // cancelled
    // Three groups were supplied and two are offered, since the source group g1 is left out.
    QCOMPARE(m_dialogs.offeredGroups.size(), size_t(2));
    QCOMPARE(m_server->requests().size(), 0);
    // The second gB is dropped and the first-seen order kept, giving ["gB","gA"] and a count of 2
    // in the status.
    m_dialogs.groups = QStringList{"gB", "gA", "gB"};
    waitForTask(m_room->shareToGroups());
    QCOMPARE(
        requestLines(),
        QStringList(
            {R"(POST /api/group-meeting-share {"sourceGroupId":"g1","targetGroupIds":["gB","gA"],"roomId":"8801","meetingEntryId":"E1"})"}));
    QCOMPARE(m_room->statusText(), "会议已分享至 2 个服务群");

    // Sharing needs a group conversation and a meeting entry id. The first room is a direct chat;
    // the second is in a group but has only a room id.
    make(kCredentials, "direct", "u5");
    QVERIFY(!m_room->canShareToGroups());
    make(R"({"roomId":8801})");
    QVERIFY(!m_room->canShareToGroups());
}

void MeetingRoomControllerTest::inviteWithoutEntryId()
{
    m_server->on("POST", "/api/direct-messages").reply(200, "{}");
    make(R"({"roomId":8801,"meetingId":"ms-1"})");
    m_dialogs.contact = fixtureObject(R"({"id":"u9","name":"李老师"})");
    // A contact is chosen, yet the missing entry id stops the invitation before anything is sent.
    waitForTask(m_room->inviteMember());
    QCOMPARE(m_room->statusText(), "Bad state: 当前会议缺少 meetingEntryId，不能邀请成员。");
    QVERIFY(m_room->statusIsError());
    QCOMPARE(m_server->requests().size(), 0);

    make(kCredentials);
    // The numeric id 9 is sent as the string "9", and with no name the status falls back to the
    // account "li".
    m_dialogs.contact = fixtureObject(R"({"id":9,"account":"li"})");
    waitForTask(m_room->inviteMember());
    QCOMPARE(
        requestLines(),
        QStringList(
            {R"(POST /api/direct-messages {"toUserId":"9","kind":"meeting","meetingRoomId":"8801","meetingId":"ms-1","meetingEntryId":"E1","text":"邀请你加入视频会议 · 房间 8801"})"}));
    QCOMPARE(m_room->statusText(), "已邀请 li 入会");
}

void MeetingRoomControllerTest::compactionBounds_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("compact");
    // The margin is 18 on the right and top: x = 1920 - 420 - 18 = 1482, y = 18.
    QTest::newRow("full hd") << QRect(0, 0, 1920, 1080) << QRect(1482, 18, 420, 270);
    // Only 444 - 420 = 24 is spare, which is too little for a margin, so the window sits at the
    // left edge.
    QTest::newRow("444 wide") << QRect(0, 0, 444, 800) << QRect(0, 18, 420, 270);
    // One more pixel leaves 25 spare and the margin applies: 25 - 18 = 7.
    QTest::newRow("445 wide") << QRect(0, 0, 445, 800) << QRect(7, 18, 420, 270);
    // The same limit holds vertically: 294 - 270 = 24, so y is 0.
    QTest::newRow("294 high") << QRect(0, 0, 1920, 294) << QRect(1482, 0, 420, 270);
    // The area's own origin is added: 1920 + 1280 - 420 - 18 = 2762 and 40 + 18 = 58.
    QTest::newRow("second screen") << QRect(1920, 40, 1280, 984) << QRect(2762, 58, 420, 270);
}

void MeetingRoomControllerTest::compactionBounds()
{
    QFETCH(QRect, area);
    QFETCH(QRect, compact);
    QCOMPARE(compactWindowBounds(area), compact);
    // With no remembered bounds a fixed rectangle is used. Remembered ones come back unchanged,
    // even when as small as 7 by 8.
    QCOMPARE(restoredWindowBounds(std::nullopt), QRect(80, 60, 1180, 760));
    QCOMPARE(restoredWindowBounds(QRect(5, 6, 7, 8)), QRect(5, 6, 7, 8));
}

void MeetingRoomControllerTest::sourceRules()
{
    const QList<TrtcScreenSource> sources = {
        {TrtcScreenSourceKind::window, 11, "Zeta 编辑器", 800, 600},
        {TrtcScreenSourceKind::window, 12, "TALIRO 客户端", 800, 600},
        {TrtcScreenSourceKind::window, 13, "alpha 浏览器", 1024, 768},
        {TrtcScreenSourceKind::screen, 2, "", 0, 0},
    };
    const QList<TrtcScreenSource> offered = shareableScreenSources(sources);
    // Window 12 is hidden although its title is in capitals, so the match ignores case. Screens
    // come first, then windows by title regardless of case: "alpha" before "Zeta", where a plain
    // character order would put the capital Z first.
    QCOMPARE(offered.size(), 3);
    QCOMPARE(offered[0].sourceId, 2);
    QCOMPARE(offered[1].sourceId, 13);
    QCOMPARE(offered[2].sourceId, 11);
    // An empty or blank title is replaced by the kind and id, and a size of 0 by 0 reads as
    // unknown.
    QCOMPARE(screenSourceTitle(offered[0]), "屏幕 2");
    QCOMPARE(screenSourceSubtitle(offered[0]), "尺寸未知");
    QCOMPARE(screenSourceSubtitle(offered[1]), "1024 x 768");
    QCOMPARE(screenSourceTitle({TrtcScreenSourceKind::window, 7, "  ", 0, 0}), "窗口 7");
    QCOMPARE(screenSourceTitle({TrtcScreenSourceKind::other, 8, "", 0, 0}), "共享源 8");
    // Only hidden windows: all are offered.
    const QList<TrtcScreenSource> hidden = {{TrtcScreenSourceKind::window, 1, "视频会议 B", 1, 1},
                                            {TrtcScreenSourceKind::window, 2, "Taliro A", 1, 1}};
    // Hiding both would leave nothing to choose, so the filter is dropped. The list is still
    // sorted: "Taliro A", id 2, moves ahead.
    QCOMPARE(shareableScreenSources(hidden).size(), 2);
    QCOMPARE(shareableScreenSources(hidden)[0].sourceId, 2);
}

void MeetingRoomControllerTest::groupTextsAndClipboard()
{
    QCOMPARE(shareGroupTitle(fixtureObject(R"({"name":""})")), "服务群");
    // A memberIds value that is not an array counts as no members; the text "u1,u2" is not split
    // into two.
    QCOMPARE(shareGroupSubtitle(fixtureObject(R"({"memberIds":"u1,u2"})")), "0 人");
    QCOMPARE(shareGroupSubtitle(fixtureObject(R"({"memberIds":["u1"]})")), "1 人");
    make(kCredentials);
    // Copying works without joining. The text carries the meeting entry id, so a room without one
    // gets an error status instead.
    m_room->copyInvite();
    QCOMPARE(m_clipboard.text, "Taliro视频会议\n会议入口：E1\n房间：8801");
    QCOMPARE(m_room->statusText(), "邀请信息已复制");
    make(R"({"roomId":8801})");
    m_room->copyInvite();
    QCOMPARE(m_room->statusText(), "当前会议缺少会议入口，不能分享");
    QVERIFY(m_room->statusIsError());
}

// The tests need an event loop for queued events and network replies but no windows, so a core
// application is enough. The .moc include below is required because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(MeetingRoomControllerTest)
#include "meeting_room_controller_test.moc"
