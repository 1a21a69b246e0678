// Meetings from the chat against a fake server and a fake room: the ordered requests of a start
// and a join, the card, the session marks, what the room's answer does, leaving and ending from
// the bar, the refusals (old card, no meeting id, a second start while one runs) and which
// conversation shows the bar; the readiness texts and the card states as tables.

#include "chat_test_support.h"
#include "core/chat/chat_meeting_flow.h"
#include "core/chat/meeting_card_state.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Drives ChatMeetingFlow from start or join to leave or end, with a fake server for the requests
// and a fake room that tests can hold open. A test sets the token reply and the room's behaviour
// first, then triggers the flow and waits for the room to open or for the flow to become idle. It
// then compares the ordered request log, the status text, the short messages and the meeting that
// remains. The last two tests need neither server nor room and check the readiness and card rules
// from tables.
const char* kDocument = R"({
  "serviceGroups":[{"id":"g1","name":"一班","memberUserIds":["u1","u2"]},{"id":"g2","name":"二班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
  "groupMessages":[],
  "directMessages":[]
})";

// A complete reply: it has both ids, and recording is enabled but not reported ready. The card
// text and the session mark expected below are derived from these values.
const char* kToken
    = R"({"roomId":8801,"meetingId":"m1","meetingEntryId":"e1","recordingEnabled":true,)"
      R"("conversationKind":"group","conversationId":"g1"})";

// A room that opens at once or is held open until released.
class FakeRoomHost : public QObject
{
    Q_OBJECT
public:
    // Read when the room is opened, so a test has to set it before the flow gets that far.
    bool hold = false;
    // The answer the room gives on closing: true makes the flow forget the meeting, false leaves
    // it in the bar.
    bool result = true;
    bool open = false;
    // One entry for each opening, in order, so its size also tells how often the room was opened.
    QList<MeetingRoomInputs> opened;

    // The first function lets the flow ask whether the room is open; the second opens it and gives
    // the answer once the room has closed.
    ChatMeetingFlow::RoomPort port()
    {
        return ChatMeetingFlow::RoomPort{
            [this] { return open; },
            [this](MeetingRoomInputs inputs) { return run(std::move(inputs)); }};
    }
    // The answer is stored before the signal goes out, because the waiting coroutine resumes on
    // that signal and then returns `result`.
    void release(bool answer)
    {
        result = answer;
        Q_EMIT released();
    }

Q_SIGNALS:
    void released();

private:
    // The inputs are taken by value, since the coroutine can stay suspended long after the
    // caller's argument is gone.
    QCoro::Task<bool> run(MeetingRoomInputs inputs)
    {
        // Recorded before the wait, so tests can use the size of `opened` as the sign that the
        // room is now open.
        opened.push_back(std::move(inputs));
        open = true;
        // Only a signal emitted after this point ends the wait. Tests therefore wait until
        // `opened` has an entry before they call release().
        if (hold)
            co_await qCoro(this, &FakeRoomHost::released);
        open = false;
        co_return result;
    }
};

// A started chat with group g1 selected and a flow wired to the fake room. `chat` has to stay the
// first member, because `flow` is built from a pointer taken out of it.
struct MeetingFixture
{
    ChatFixture chat{kDocument};
    ChatMeetingFlow flow{chat.chat.get()};
    FakeRoomHost room;
    QStringList snacks;
    // The question is not answered here. The callback is kept so that a test can say yes or no
    // when it wants, or check that nothing was asked.
    std::vector<std::function<void(bool)>> confirmations;

    MeetingFixture()
    {
        flow.setRoomPort(room.port());
        // Session marks for the two meeting ids used below succeed by default; a test can register
        // a different reply for the same path.
        for (const char* id : {"m1", "m7"})
            chat.server.on("PUT", QStringLiteral("/api/trtc/session/") + QLatin1String(id))
                .replyJson(200, JsonObject());
        flow.setSnack([this](const QString& text) { snacks << text; });
        flow.setEndConfirmation([this](std::function<void(bool)> answer) {
            confirmations.push_back(std::move(answer));
        });
        chat.start();
        // Waits for the directory load to finish, so that g1 is selected in a chat that has
        // settled.
        QTRY_VERIFY(!chat.chat->isDirectoryLoading());
        chat.chat->selectGroup(QStringLiteral("g1"));
    }

    // Has to be called before a start or join. It takes a JSON object only; a test that needs
    // another kind of reply registers the route itself.
    void token(const char* reply)
    {
        chat.server.on("POST", QStringLiteral("/api/trtc/token"))
            .replyJson(200, fixtureObject(reply));
    }

    // The meeting service's requests and the reloads, in order, with their bodies.
    QStringList log() const
    {
        // Keeps only the requests that belong to a meeting's course, so other traffic of the chat
        // cannot break the comparisons. Entries stay in the order in which the server recorded
        // them.
        QStringList out;
        for (const RecordedRequest& request : chat.server.requests()) {
            const bool meeting = request.path.startsWith(QLatin1String("/api/trtc/"))
                || request.path == QLatin1String("/api/group-messages")
                || request.path == QLatin1String("/api/direct-messages")
                || request.path == QLatin1String("/api/bootstrap");
            if (!meeting)
                continue;
            QString line = QString::fromLatin1(request.method) + u' ' + request.rawPath;
            // The body is added only when there is one, so the line of a reload ends after its
            // path.
            if (!request.body.isEmpty())
                line += u' ' + QString::fromUtf8(request.body);
            out << line;
        }
        return out;
    }

    // Polls while the event loop runs, which the flow needs in order to receive its replies. Busy
    // lasts as long as the room is open, so a held room has to be released first.
    void waitIdle() { QTRY_VERIFY(!flow.meetingBusy()); }
};

// Compared as exact text, including the key order. startNew is true for a start and false for a
// join from a card.
const QString kTokenBody = QStringLiteral(
    R"(POST /api/trtc/token {"roomType":"meeting","startNew":true,"conversationKind":"group","conversationId":"g1"})");
// Follows from kToken: room 8801 stays a number without quotes, and "录制待配置" is there because
// recording is enabled but not ready.
const QString kCard = QStringLiteral(
    R"(POST /api/group-messages {"groupId":"g1","kind":"meeting","meetingRoomId":8801,"meetingId":"m1","meetingEntryId":"e1","text":"发起了视频会议 · 房间 8801 · 会议可用，录制待配置"})");
const QString kJoined = QStringLiteral(R"(PUT /api/trtc/session/m1 {"status":"joined"})");
const QString kBootstrap = QStringLiteral("GET /api/bootstrap");

}  // namespace

// Each slot builds its own fixture, so no meeting or request log carries over from one test to the
// next.
class ChatMeetingFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startPostsTheCardMarksJoinedAndOpensTheRoom();
    void startWithAnIncompleteReply_data();
    void startWithAnIncompleteReply();
    void failingSessionMarkKeepsTheMeetingWithoutARoom();
    void roomClosedWithBackKeepsTheBarForLeaving();
    void endAsksFirstAndNeedsAMeetingId();
    void joinFromACard();
    void oldCardAndNoSelectionSendNothing();
    void aSecondStartWhileOneRunsIsIgnored();
    void barOnlyForTheMeetingsConversation();
    void readinessTexts_data();
    void readinessTexts();
    void cardStates_data();
    void cardStates();
};

void ChatMeetingFlowTest::startPostsTheCardMarksJoinedAndOpensTheRoom()
{
    MeetingFixture f;
    f.token(kToken);
    f.chat.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200, fixtureObject(R"({"id":"c1"})"));
    // Holding the room open makes the middle of the flow observable; otherwise it would run
    // straight through to the end.
    f.room.hold = true;
    f.flow.startMeeting();
    // Checked without waiting: both flags have to be set when startMeeting returns, before any
    // reply can arrive.
    QVERIFY(f.flow.meetingBusy());
    QVERIFY(f.chat.chat->sends().isSending());
    QTRY_COMPARE(f.room.opened.size(), 1);
    // The order is the point here: the card needs the ids from the token reply, the joined mark
    // follows the card, and one reload has already gone out while the room is still open.
    QCOMPARE(f.log(), (QStringList{kTokenBody, kCard, kJoined, kBootstrap}));
    const MeetingRoomInputs& inputs = f.room.opened.front();
    QCOMPARE(inputs.conversationKind, QStringLiteral("group"));
    QCOMPARE(inputs.conversationId, QStringLiteral("g1"));
    QCOMPARE(textValue(field(inputs.credentials, "meetingEntryId")), QStringLiteral("e1"));
    // The room is handed both groups of the document, not only the one that the meeting belongs
    // to.
    QCOMPARE(inputs.groups.size(), std::size_t(2));
    QCOMPARE(f.chat.chat->sends().statusText(),
             QStringLiteral("TRTC 房间 8801 已创建，群成员可从会议卡片加入"));
    // While the room is open the meeting is the chat's, shown by the bar, and both flags stay set.
    QVERIFY(f.flow.visibleMeeting());
    QCOMPARE(toJsonText(field(*f.flow.activeMeeting(), "createdByMe")), std::string("true"));
    QCOMPARE(textValue(field(*f.flow.activeMeeting(), "readyText")),
             QStringLiteral("会议可用，录制待配置"));
    QVERIFY(f.flow.meetingBusy());
    QVERIFY(f.chat.chat->sends().isSending());

    // Left in the room: the meeting is forgotten and the chat reloads (not silently).
    f.room.release(true);
    f.waitIdle();
    QVERIFY(!f.flow.activeMeeting());
    QVERIFY(!f.chat.chat->sends().isSending());
    // Leaving inside the room adds exactly one more reload and no "left" mark from the chat.
    QCOMPARE(f.log(), (QStringList{kTokenBody, kCard, kJoined, kBootstrap, kBootstrap}));
    QVERIFY(f.snacks.isEmpty());
}

void ChatMeetingFlowTest::startWithAnIncompleteReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("status");

    // A card without an entry id could not be joined, as joinMeetingFromCard refuses it. So none
    // is posted, and the status points to other ways of inviting people.
    QTest::newRow("no entry id: no card, the room still opens")
        << R"({"roomId":8801,"meetingId":"m1","conversationKind":"group","conversationId":"g1"})"
        << QStringList{kTokenBody, kJoined, kBootstrap}
        << QStringLiteral("TRTC 房间 8801 已创建，会议卡片发送失败，可复制邀请或直接邀请成员");
    // The room id is text in this reply and stays text in the card. The meeting id is sent as an
    // empty string, and there is no session to mark, but the card still counts as sent.
    QTest::newRow("no meeting id: no session mark")
        << R"({"roomId":"8802","meetingEntryId":"e2"})"
        << QStringList{kTokenBody,
                       QStringLiteral(
                           R"(POST /api/group-messages {"groupId":"g1","kind":"meeting","meetingRoomId":"8802","meetingId":"","meetingEntryId":"e2","text":"发起了视频会议 · 房间 8802 · 会议可用"})"),
                       kBootstrap}
        << QStringLiteral("TRTC 房间 8802 已创建，群成员可从会议卡片加入");
    // Without an object no field can be read. The room number is empty, which leaves two spaces in
    // the status text, and neither card nor mark is sent.
    QTest::newRow("a reply that is not an object")
        << R"([1,2])" << QStringList{kTokenBody, kBootstrap}
        << QStringLiteral("TRTC 房间  已创建，会议卡片发送失败，可复制邀请或直接邀请成员");
}

void ChatMeetingFlowTest::startWithAnIncompleteReply()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, log);
    QFETCH(QString, status);
    MeetingFixture f;
    // Sent as raw bytes because one row's reply is an array, which the token() helper cannot take.
    f.chat.server.on("POST", QStringLiteral("/api/trtc/token")).reply(200, reply.toUtf8());
    f.chat.server.on("POST", QStringLiteral("/api/group-messages")).replyJson(200, JsonObject());
    // The room closes at once with false, so no second reload follows and each expected log ends
    // with a single one.
    f.room.result = false;
    f.flow.startMeeting();
    f.waitIdle();
    QCOMPARE(f.log(), log);
    // The room opens in all rows: an incomplete reply costs the card or the mark, not the meeting.
    QCOMPARE(f.room.opened.size(), 1);
    QCOMPARE(f.chat.chat->sends().statusText(), status);
    QVERIFY(f.snacks.isEmpty());
}

void ChatMeetingFlowTest::failingSessionMarkKeepsTheMeetingWithoutARoom()
{
    MeetingFixture f;
    f.token(
        R"({"roomId":8801,"meetingId":"m1","meetingEntryId":"e1","canEnd":true,"conversationKind":"group","conversationId":"g1"})");
    f.chat.server.on("POST", QStringLiteral("/api/group-messages")).replyJson(200, JsonObject());
    // Takes the place of the successful reply that the fixture registered for m1.
    f.chat.server.on("PUT", QStringLiteral("/api/trtc/session/m1"))
        .replyJson(500, fixtureObject(R"({"error":"会话服务不可用"})"));
    f.flow.startMeeting();
    f.waitIdle();
    QVERIFY(f.room.opened.isEmpty());
    QCOMPARE(f.chat.chat->sends().statusText(), QStringLiteral("会话服务不可用"));
    // The server's own error text is shown twice, in the status line and as a short message.
    QCOMPARE(f.snacks, QStringList{QStringLiteral("会话服务不可用")});
    QVERIFY(!f.chat.chat->sends().isSending());
    // The bar offers leave and end for the meeting that stays.
    QVERIFY(f.flow.visibleMeeting());
    // canEnd comes from the token reply and has to survive the failure, since the bar reads it
    // from the meeting that was kept.
    QVERIFY(isJsonTrue(*f.flow.visibleMeeting(), "canEnd"));
}

void ChatMeetingFlowTest::roomClosedWithBackKeepsTheBarForLeaving()
{
    MeetingFixture f;
    f.token(kToken);
    f.chat.server.on("POST", QStringLiteral("/api/group-messages")).replyJson(200, JsonObject());
    // False stands for closing the room without leaving the meeting, so the bar has to remain.
    f.room.result = false;
    f.flow.startMeeting();
    f.waitIdle();
    QVERIFY(f.flow.visibleMeeting());
    f.flow.leaveMeeting();
    f.waitIdle();
    QVERIFY(!f.flow.activeMeeting());
    // The first four entries are the start: token, card, joined mark, reload. What is left belongs
    // to leaving alone.
    QCOMPARE(
        f.log().mid(4),
        (QStringList{QStringLiteral(R"(PUT /api/trtc/session/m1 {"status":"left"})"), kBootstrap}));
    QCOMPARE(f.chat.chat->sends().statusText(), QStringLiteral("已离开 TRTC 房间 8801"));
}

void ChatMeetingFlowTest::endAsksFirstAndNeedsAMeetingId()
{
    MeetingFixture f;
    f.token(
        R"({"roomId":8801,"meetingId":"m1","meetingEntryId":"e1","canEnd":true,"conversationKind":"group","conversationId":"g1"})");
    f.chat.server.on("POST", QStringLiteral("/api/group-messages")).replyJson(200, JsonObject());
    f.room.result = false;
    f.flow.startMeeting();
    f.waitIdle();
    // Marks the end of the start's requests, so that the comparisons below see only what ending
    // adds.
    const int before = f.log().size();

    // "取消" sends nothing.
    f.flow.endMeeting();
    QCOMPARE(f.confirmations.size(), std::size_t(1));
    f.confirmations.back()(false);
    // Gives anything that was queued a chance to run before the log is checked for being
    // unchanged.
    QCoreApplication::processEvents();
    QCOMPARE(f.log().size(), before);
    QVERIFY(f.flow.activeMeeting());

    f.flow.endMeeting();
    // The second endMeeting asked again, so the last callback belongs to the new question and not
    // to the one already declined.
    f.confirmations.back()(true);
    f.waitIdle();
    QCOMPARE(f.log().mid(before),
             (QStringList{QStringLiteral(R"(PUT /api/trtc/session/m1 {"status":"ended"})"),
                          kBootstrap}));
    QVERIFY(!f.flow.activeMeeting());
    QCOMPARE(f.chat.chat->sends().statusText(), QStringLiteral("已结束 TRTC 房间 8801"));

    // A meeting without a usable id cannot be ended: said so, nothing asked or sent, the meeting
    // stays.
    MeetingFixture g;
    // ".." is not empty but cannot serve as one path segment in the session address, so the flow
    // treats it like a missing id.
    g.token(
        R"({"roomId":8801,"meetingId":"..","meetingEntryId":"e1","canEnd":true,"conversationKind":"group","conversationId":"g1"})");
    g.room.result = false;
    g.flow.startMeeting();
    g.waitIdle();
    const int sent = g.log().size();
    g.flow.endMeeting();
    QVERIFY(g.confirmations.empty());
    QCOMPARE(g.log().size(), sent);
    QCOMPARE(g.chat.chat->sends().statusText(),
             QStringLiteral("当前会议缺少 meetingId，不能结束会议"));
    // Only the last message is compared, so earlier ones from the start would not matter.
    QCOMPARE(g.snacks.last(), QStringLiteral("当前会议缺少 meetingId，不能结束会议"));
    QVERIFY(g.flow.visibleMeeting());
}

void ChatMeetingFlowTest::joinFromACard()
{
    MeetingFixture f;
    // This reply has no meetingEntryId, so the entry sent in the token request has to come from
    // the card.
    f.token(
        R"({"roomId":8801,"meetingId":"m7","recordingReady":true,"conversationKind":"group","conversationId":"g1"})");
    f.room.hold = true;
    // The entry id has spaces around it on purpose; the request below carries it trimmed as "e1".
    f.flow.joinMeetingFromCard(
        fixtureObject(R"({"id":"c1","meetingRoomId":8801,"meetingEntryId":" e1 "})"));
    // Read straight after the call, before any reply: the progress text is set at once and
    // replaced when the join succeeds.
    QCOMPARE(f.chat.chat->sends().statusText(), QStringLiteral("正在加入 TRTC 房间 8801..."));
    QTRY_COMPARE(f.room.opened.size(), 1);
    // A join posts no card. It asks for the existing room with startNew false, marks the session
    // and reloads once.
    QCOMPARE(
        f.log(),
        (QStringList{
            QStringLiteral(
                R"(POST /api/trtc/token {"roomType":"meeting","startNew":false,"meetingEntryId":"e1","conversationKind":"group","conversationId":"g1"})"),
            QStringLiteral(R"(PUT /api/trtc/session/m7 {"status":"joined"})"), kBootstrap}));
    QCOMPARE(f.chat.chat->sends().statusText(), QStringLiteral("已加入 TRTC 房间 8801"));
    QCOMPARE(toJsonText(field(*f.flow.activeMeeting(), "createdByMe")), std::string("false"));
    QCOMPARE(textValue(field(*f.flow.activeMeeting(), "readyText")), QStringLiteral("录制已就绪"));
    // A second join while the room is open is ignored.
    f.flow.joinMeetingFromCard(fixtureObject(R"({"meetingRoomId":8801,"meetingEntryId":"e1"})"));
    QCOMPARE(f.chat.server.count("POST", QStringLiteral("/api/trtc/token")), 1);
    f.room.release(false);
    f.waitIdle();
    QVERIFY(f.flow.activeMeeting());
    // Closing with false sends nothing more: the log still holds the token request, the mark and
    // the one reload.
    QCOMPARE(f.log().size(), 3);
}

void ChatMeetingFlowTest::oldCardAndNoSelectionSendNothing()
{
    MeetingFixture f;
    // The card has a room id but no meetingEntryId, which is what makes it an old card.
    f.flow.joinMeetingFromCard(fixtureObject(R"({"id":"c0","meetingRoomId":8800})"));
    QCOMPARE(f.snacks,
             QStringList{QStringLiteral(
                 "这是一张旧版会议卡片，缺少会议入口，不能加入。请发起人重新创建会议。")});
    QVERIFY(!f.flow.meetingBusy());

    // Nothing selected: the chat asks for a conversation first.
    ChatFixture empty(R"({"serviceGroups":[],"contactUsers":[]})");
    // No room port is set: the refusals tested here come before a room is needed.
    ChatMeetingFlow flow(empty.chat.get());
    QStringList snacks;
    flow.setSnack([&snacks](const QString& text) { snacks << text; });
    empty.start();
    flow.startMeeting();
    flow.joinMeetingFromCard(fixtureObject(R"({"meetingRoomId":8801,"meetingEntryId":"e1"})"));
    // Start and join give the same message. The card used here is complete, so only the missing
    // selection can be the reason.
    QCOMPARE(snacks,
             (QStringList{QStringLiteral("请先选择一个会话"), QStringLiteral("请先选择一个会话")}));
    QCoreApplication::processEvents();
    // Checks the first fixture as well: refusing the old card sent no meeting request.
    QCOMPARE(f.log(), QStringList());
    QCOMPARE(empty.server.count("POST", QStringLiteral("/api/trtc/token")), 0);
}

void ChatMeetingFlowTest::aSecondStartWhileOneRunsIsIgnored()
{
    MeetingFixture f;
    f.token(kToken);
    f.chat.server.on("POST", QStringLiteral("/api/group-messages")).replyJson(200, JsonObject());
    f.room.hold = true;
    // The two calls follow each other without the event loop running between them, so the second
    // comes before the first token reply can be handled.
    f.flow.startMeeting();
    f.flow.startMeeting();
    QTRY_COMPARE(f.room.opened.size(), 1);
    // Also while the room is open.
    f.flow.startMeeting();
    QCoreApplication::processEvents();
    // One token request and one card after three starts: the extra calls were dropped, not queued
    // for later.
    QCOMPARE(f.chat.server.count("POST", QStringLiteral("/api/trtc/token")), 1);
    QCOMPARE(f.chat.server.count("POST", QStringLiteral("/api/group-messages")), 1);
    f.room.release(true);
    f.waitIdle();
    QCOMPARE(f.room.opened.size(), 1);
}

void ChatMeetingFlowTest::barOnlyForTheMeetingsConversation()
{
    MeetingFixture f;
    f.token(kToken);
    f.chat.server.on("POST", QStringLiteral("/api/group-messages")).replyJson(200, JsonObject());
    f.room.result = false;
    f.flow.startMeeting();
    f.waitIdle();
    QVERIFY(f.flow.visibleMeeting());
    // Switching away only hides the meeting. The last check, back in g1, would fail if changing
    // the selection dropped it.
    f.chat.chat->selectContact(QStringLiteral("u2"));
    QVERIFY(!f.flow.visibleMeeting());
    f.chat.chat->selectGroup(QStringLiteral("g2"));
    QVERIFY(!f.flow.visibleMeeting());
    f.chat.chat->selectGroup(QStringLiteral("g1"));
    QVERIFY(f.flow.visibleMeeting());
}

// Ready is checked before enabled, so a reply with both says that recording is ready. Only the
// boolean true counts; the text "true" is treated as not set.
void ChatMeetingFlowTest::readinessTexts_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("ready") << R"({"recordingReady":true,"recordingEnabled":true})"
                           << QStringLiteral("录制已就绪");
    QTest::newRow("enabled") << R"({"recordingEnabled":true})"
                             << QStringLiteral("会议可用，录制待配置");
    QTest::newRow("texts do not count")
        << R"({"recordingReady":"true","recordingEnabled":"true"})" << QStringLiteral("会议可用");
    QTest::newRow("nothing") << R"({})" << QStringLiteral("会议可用");
}

void ChatMeetingFlowTest::readinessTexts()
{
    QFETCH(QString, reply);
    QFETCH(QString, text);
    QCOMPARE(meetingReadyText(fixtureObject(reply.toUtf8().constData())), text);
}

// A card's state is decided in order: a matching ended record wins, then a missing entry id makes
// it an old card, and otherwise it can be joined. The records to match against are in cardStates
// below.
void ChatMeetingFlowTest::cardStates_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("button");
    // No record has room 9001, so only the entry id e1 can match.
    QTest::newRow("ended by entry id")
        << R"({"meetingRoomId":9001,"meetingEntryId":"e1"})" << QStringLiteral("已结束");
    // The card's meetingId is compared with the record's `id`; its room and its entry id match no
    // record.
    QTest::newRow("ended by meeting id")
        << R"({"meetingRoomId":9002,"meetingId":"m2","meetingEntryId":"e2"})"
        << QStringLiteral("已结束");
    // The card has the room id as text and the record has it as a number, so the two have to be
    // compared in one common form.
    QTest::newRow("ended by room id")
        << R"({"meetingRoomId":"8803","meetingEntryId":"e3"})" << QStringLiteral("已结束");
    // This card has no entry id either, but the ended record for room 8803 takes precedence over
    // "请重新发起".
    QTest::newRow("old card ended stays ended")
        << R"({"meetingRoomId":8803})" << QStringLiteral("已结束");
    QTest::newRow("old card") << R"({"meetingRoomId":8805})" << QStringLiteral("请重新发起");
    // All three ids match the last record, but its status is active, so the card can still be
    // joined.
    QTest::newRow("an active record does not end it")
        << R"({"meetingRoomId":8804,"meetingId":"m4","meetingEntryId":"e4"})"
        << QStringLiteral("加入");
    // One ended record has an empty id and an empty room id. If empty values matched, this card
    // with its empty meetingId would count as ended.
    QTest::newRow("empty values never match")
        << R"({"meetingRoomId":8806,"meetingId":"","meetingEntryId":"e6"})"
        << QStringLiteral("加入");
}

void ChatMeetingFlowTest::cardStates()
{
    QFETCH(QString, card);
    QFETCH(QString, button);
    const JsonValue records
        = tryParseJson(R"([{"status":"ended","meetingEntryId":"e1"},{"status":"ended","id":"m2"},)"
                       R"({"status":"ended","roomId":8803},{"status":"ended","id":"","roomId":""},)"
                       R"({"status":"active","meetingEntryId":"e4","id":"m4","roomId":8804}])")
              .value();
    const MeetingEndedLookup lookup(records);
    QCOMPARE(
        meetingCardButtonText(meetingCardState(fixtureObject(card.toUtf8().constData()), lookup)),
        button);
}

// An ordinary function instead of a main, so that a common runner can call it. It creates no
// application object, and the tests need an event loop, so the caller must have one alive. The
// return value is qExec's, which is zero when all tests pass.
int runChatMeetingFlowTest(int argc, char** argv)
{
    ChatMeetingFlowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_meeting_flow_test.moc"
