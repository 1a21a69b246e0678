// Sending text through the chat controller against a fake server: the pending local message,
// success with the immediate merge and the silent reload, refusal with the retry marker, a retry
// after switching conversations, overlapping sends (their entries, the sending flag held until the
// last ends, the upload progress kept by its file); and the in-chat search state.

#include "chat_test_support.h"
#include "core/chat/chat_meeting_flow.h"
#include "core/chat/chat_voice_messages.h"
#include "core/net/upload_progress.h"
#include "fake_voice_recorder.h"
#include "wait_for.h"

#include <QCoro/QCoroSignal>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

const char* kTwoGroups = R"({
  "serviceGroups":[{"id":"g1","name":"一班"},{"id":"g2","name":"二班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
  "groupMessages":[{"id":"m1","groupId":"g1","userId":"u2","text":"早上好","createdAt":"2024-05-01T08:00:00Z"}],
  "directMessages":[]
})";

void settle(ChatFixture& f)
{
    QTRY_VERIFY(!f.chat->isLoadingMessages() && !f.chat->isDirectoryLoading());
    QCoreApplication::processEvents();
}

// The composer's file dialog: counts how often it is opened; each time it hands over the files
// set, at once, or (`hold`) once released.
class ScriptedPicker : public QObject, public AttachmentPicker
{
    Q_OBJECT
public:
    QList<PickedAttachment> files;
    int asked = 0;
    bool hold = false;

    void release() { Q_EMIT released(); }

    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions) override
    {
        ++asked;
        if (hold)
            co_await qCoro(this, &ScriptedPicker::released);
        QList<PickedAttachment> copy = files;  // co_return would move from the member
        co_return copy;
    }

Q_SIGNALS:
    void released();
};

// A local file of a few bytes, as the file dialog hands it over.
PickedAttachment localFile(const QTemporaryDir& dir, const QString& name)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the file fixture");
    file.write("hello");
    file.close();
    return {name, file.fileName(), 5};
}

}  // namespace

class ChatSendingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendSuccessMergesAndReloadsSilently();
    void refusedSendIsMarkedFailedAndRetriesToItsOwnConversation();
    void overlappingSendsKeepTheirOwnEntries();
    void overlappingSendsHoldTheFlagUntilTheLastEnds_data();
    void overlappingSendsHoldTheFlagUntilTheLastEnds();
    void aSecondFileGoingUpKeepsItsOwnProgress();
    void serverAndStateFileSeeWhatTheyAlwaysSaw_data();
    void serverAndStateFileSeeWhatTheyAlwaysSaw();
    void everySendEndsAndLetsGoOfTheFlag_data();
    void everySendEndsAndLetsGoOfTheFlag();
    void anEndWithoutAStartIsReported();
    void destroyingTheChatMidSendEndsTheSend_data();
    void destroyingTheChatMidSendEndsTheSend();
    void blankTextSendsNothing();
    void searchResultsAndFocus();
};

void ChatSendingTest::sendSuccessMergesAndReloadsSilently()
{
    ChatFixture f(kTwoGroups);
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(
            200,
            fixtureObject(
                R"({"id":"m9","groupId":"g1","userId":"u1","text":"你好","createdAt":"2024-05-01T09:00:00Z"})"));
    f.server.on("GET", QStringLiteral("/api/bootstrap")).reply(500, "{}");
    f.chat->sends().setClock([] { return qint64(1714557600000000); });
    f.start();
    settle(f);
    QVERIFY(f.chat->sends().sendText(QStringLiteral("  你好  ")));
    QVERIFY(f.chat->sends().isSending());
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(1));
    QCOMPARE(idsOf(f.chat->messages()).last(), QStringLiteral("local_1714557600000000"));
    QCOMPARE(f.chat->pendingMessageOf(f.chat->messages().back())->state, PendingState::sending);

    QTRY_VERIFY(!f.chat->sends().isSending());
    const auto posts = f.server.requestsTo("POST", QStringLiteral("/api/group-messages"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.front().body, QByteArray(R"({"groupId":"g1","text":"你好"})"));
    QVERIFY(f.chat->pendingMessages().empty());
    // The stored message goes to the front of the bootstrap copy handed to the root.
    QTRY_VERIFY(!f.handedOn.empty());
    QCOMPARE(textValue(
                 field(asMap(field(f.handedOn.front(), "groupMessages").as_array().front()), "id")),
             QStringLiteral("m9"));
    // The failing silent reload reports nothing.
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/bootstrap")), 1);
    QCOMPARE(f.chat->sends().statusText(), QString());
}

void ChatSendingTest::refusedSendIsMarkedFailedAndRetriesToItsOwnConversation()
{
    ChatFixture f(kTwoGroups);
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200, fixtureObject(R"({"id":"m9","groupId":"g1","userId":"u1","text":"你好"})"))
        .then(FakeResponse::json(400, fixtureObject(R"({"error":"x"})")));
    f.start();
    settle(f);
    f.chat->sends().sendText(QStringLiteral("你好"));
    QTRY_VERIFY(!f.chat->sends().isSending());
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(1));
    const PendingMessage failed = f.chat->pendingMessages().front();
    QCOMPARE(failed.state, PendingState::failed);
    QCOMPARE(failed.error, QStringLiteral("x"));
    QCOMPARE(f.chat->sends().statusText(), QStringLiteral("消息发送失败，点击红色感叹号重试"));

    f.chat->selectGroup(QStringLiteral("g2"));
    settle(f);
    QVERIFY(!idsOf(f.chat->messages()).contains(failed.localId));
    f.chat->sends().retryLocalTextMessage(failed.localId);
    QCOMPARE(f.chat->sends().statusText(), QString());
    QTRY_VERIFY(!f.chat->sends().isSending());
    const auto posts = f.server.requestsTo("POST", QStringLiteral("/api/group-messages"));
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts.back().body, QByteArray(R"({"groupId":"g1","text":"你好"})"));
    QVERIFY(f.chat->pendingMessages().empty());
}

void ChatSendingTest::overlappingSendsKeepTheirOwnEntries()
{
    ChatFixture f(kTwoGroups);
    f.server.on("POST", QStringLiteral("/api/direct-messages"))
        .respond([](const RecordedRequest& request) {
            if (textValue(field(request.json(), "text")) == QStringLiteral("一"))
                return FakeResponse::json(
                    200,
                    fixtureObject(R"({"id":"d1","fromUserId":"u1","toUserId":"u2","text":"一"})"));
            return FakeResponse::json(400, fixtureObject(R"({"error":"对方已离职，消息未送达"})"));
        });
    // The clock stands still: the ids must still differ.
    f.chat->sends().setClock([] { return qint64(5); });
    f.start();
    settle(f);
    f.chat->selectContact(QStringLiteral("u2"));
    settle(f);
    QVERIFY(f.chat->sends().sendText(QStringLiteral("一")));
    QVERIFY(f.chat->sends().sendText(QStringLiteral("二")));
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(2));
    QCOMPARE(f.chat->pendingMessages()[0].localId, QStringLiteral("local_5"));
    QCOMPARE(f.chat->pendingMessages()[1].localId, QStringLiteral("local_6"));
    QTRY_COMPARE(f.server.count("POST", QStringLiteral("/api/direct-messages")), 2);
    QTRY_COMPARE(f.chat->pendingMessages().size(), std::size_t(1));
    QTRY_VERIFY(!f.chat->sends().isSending());
    const PendingMessage left = f.chat->pendingMessages().front();
    QCOMPARE(left.text, QStringLiteral("二"));
    QCOMPARE(left.error, QStringLiteral("对方已离职，消息未送达"));
}

void ChatSendingTest::overlappingSendsHoldTheFlagUntilTheLastEnds_data()
{
    // The send that runs first and is held open: "file" (picked in the composer), "text" or
    // "voice" (a recording being sent).
    QTest::addColumn<QString>("outer");
    // What starts and ends while it runs: "text", "meeting" (a start that fails) or "action" (a
    // favourite that fails).
    QTest::addColumn<QString>("inner");
    QTest::newRow("text inside a file") << "file"
                                        << "text";
    QTest::newRow("meeting inside a file") << "file"
                                           << "meeting";
    QTest::newRow("message action inside a file") << "file"
                                                  << "action";
    QTest::newRow("text inside a text") << "text"
                                        << "text";
    QTest::newRow("text inside a voice message") << "voice"
                                                 << "text";
    QTest::newRow("meeting inside a voice message") << "voice"
                                                    << "meeting";
}

// The sending flag stays set while any send runs, whichever ends first; meanwhile the attach path
// starts no second file, and the upload progress still belongs to the file going up.
void ChatSendingTest::overlappingSendsHoldTheFlagUntilTheLastEnds()
{
    QFETCH(QString, outer);
    QFETCH(QString, inner);
    ChatFixture f(kTwoGroups);
    HeldPosts posts(f);
    QTemporaryDir dir;
    auto picker = std::make_shared<ScriptedPicker>();
    picker->files = {localFile(dir, QStringLiteral("a.txt"))};
    f.picker = picker;
    auto* recorder = new FakeVoiceRecorder();
    f.chat->voiceMessages().setRecorder(std::unique_ptr<VoiceRecorder>(recorder));
    f.chat->voiceMessages().setTickInterval(std::chrono::hours(1));
    recorder->holdStop = true;
    const QString wav = dir.filePath(QStringLiteral("voice.wav"));
    {
        QFile file(wav);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("RIFF") + QByteArray(200, 'x'));
    }
    recorder->result = VoiceRecordingResult{wav, 3};
    ChatMeetingFlow meetings(f.chat.get());
    QStringList snacks;
    f.chat->sends().setSnackSink([&snacks](const QString& text) { snacks << text; });
    f.server.on("POST", QStringLiteral("/api/trtc/token"))
        .replyJson(500, fixtureObject(R"({"error":"会议服务不可用"})"));
    f.server.on("POST", QStringLiteral("/api/chat-message-actions"))
        .replyJson(500, fixtureObject(R"({"error":"稍后再试"})"));
    // What the chat tells about its flag and status line: each time something really changed.
    QList<std::pair<bool, QString>> told;
    QObject::connect(&f.chat->sends(), &ChatSends::changed, &f.chat->sends(), [&] {
        told.append({f.chat->sends().isSending(), f.chat->sends().statusText()});
    });
    f.start();
    settle(f);
    QCOMPARE(f.chat->selectedId(), std::optional<QString>(QStringLiteral("g1")));

    // The outer send, held open.
    if (outer == QLatin1String("file")) {
        posts.holds
            = [](const RecordedRequest& r) { return r.json().contains("fileOriginalName"); };
        f.chat->sends().pickAndSendFiles();
    } else if (outer == QLatin1String("text")) {
        posts.holds = [](const RecordedRequest& r) {
            return textValue(field(r.json(), "text")) == QStringLiteral("先");
        };
        QVERIFY(f.chat->sends().sendText(QStringLiteral("先")));
    } else {
        f.chat->voiceMessages().send();
        QTRY_VERIFY(f.chat->voiceMessages().isRecording());
        f.chat->voiceMessages().send();
        QTRY_COMPARE(recorder->stops, 1);
    }
    if (outer != QLatin1String("voice"))
        QTRY_COMPARE(posts.held.size(), 1);
    QVERIFY(f.chat->sends().isSending());
    const std::size_t outerPending = f.chat->pendingMessages().size();
    UploadProgress* progress = f.chat->sends().uploadProgress();
    if (outer == QLatin1String("file")) {
        QCOMPARE(outerPending, std::size_t(1));
        QCOMPARE(progress->names(), QStringList{QStringLiteral("a.txt")});
        QVERIFY(progress->isActive());
    }

    // The inner send runs to its end.
    if (inner == QLatin1String("text")) {
        QVERIFY(f.chat->sends().sendText(QStringLiteral("后")));
        QCOMPARE(f.chat->pendingMessages().size(), outerPending + 1);
        QTRY_COMPARE(f.chat->pendingMessages().size(), outerPending);
    } else if (inner == QLatin1String("meeting")) {
        meetings.startMeeting();
        QVERIFY(meetings.meetingBusy());
        QTRY_VERIFY(!meetings.meetingBusy());
        QCOMPARE(f.chat->sends().statusText(), QStringLiteral("会议服务不可用"));
    } else {
        // The selected conversation's messages come in after the start, on a busy machine later.
        QTRY_VERIFY(!f.chat->messages().empty());
        f.chat->messageActions().handle(f.chat->messages().front(), ChatMessageAction::favorite);
        // The snack bar comes with the end of the action.
        QTRY_COMPARE(snacks, QStringList{QStringLiteral("稍后再试")});
    }
    QCoreApplication::processEvents();
    QVERIFY(f.chat->sends().isSending());

    // The attach path starts nothing while the outer send runs; the progress is the first file's.
    const int picks = picker->asked;
    const int sent = f.server.count("POST", QStringLiteral("/api/group-messages"));
    waitForTask(f.chat->sends().pickAndSendFiles());
    QCOMPARE(picker->asked, picks);
    f.server.fence();
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/group-messages")), sent);
    QCOMPARE(f.chat->pendingMessages().size(), outerPending);
    if (outer == QLatin1String("file")) {
        QCOMPARE(progress->names(), QStringList{QStringLiteral("a.txt")});
        QVERIFY(progress->isActive());
        QCOMPARE(textValue(field(f.chat->pendingMessages().front().message, "fileOriginalName")),
                 QStringLiteral("a.txt"));
        QCOMPARE(f.chat->pendingMessages().front().state, PendingState::sending);
    }

    // The outer send ends: the flag is let go.
    if (outer == QLatin1String("voice"))
        recorder->release();
    else
        posts.answer(posts.held.front());
    QTRY_VERIFY(!f.chat->sends().isSending());
    QTRY_VERIFY(f.chat->pendingMessages().empty());
    QVERIFY(!progress->isActive());
    for (int i = 1; i < told.size(); ++i)
        QVERIFY2(told[i] != told[i - 1], qPrintable(told[i].second));
}

// Files picked while the dialog was open, when a retried file went up in the meantime: both go up,
// the progress line stays with the first, and each pending message shows its own percent.
void ChatSendingTest::aSecondFileGoingUpKeepsItsOwnProgress()
{
    ChatFixture f(kTwoGroups);
    HeldPosts posts(f);
    posts.holds = [](const RecordedRequest& r) { return r.json().contains("fileOriginalName"); };
    QTemporaryDir dir;
    auto picker = std::make_shared<ScriptedPicker>();
    // Not there yet: the first send fails and leaves a message to retry.
    picker->files = {{QStringLiteral("a.txt"), dir.filePath(QStringLiteral("a.txt")), 5}};
    f.picker = picker;
    f.start();
    settle(f);
    waitForTask(f.chat->sends().pickAndSendFiles());
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(1));
    const PendingMessage failed = f.chat->pendingMessages().front();
    QCOMPARE(failed.state, PendingState::failed);
    localFile(dir, QStringLiteral("a.txt"));

    picker->files = {localFile(dir, QStringLiteral("b.txt"))};
    picker->hold = true;
    f.chat->sends().pickAndSendFiles();
    QCOMPARE(picker->asked, 2);
    f.chat->sends().retryLocalTextMessage(failed.localId);
    QTRY_COMPARE(posts.held.size(), 1);
    UploadProgress* progress = f.chat->sends().uploadProgress();
    QCOMPARE(progress->names(), QStringList{QStringLiteral("a.txt")});
    picker->release();
    QTRY_COMPARE(posts.held.size(), 2);
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(2));
    const QString first = failed.localId;
    const QString second = f.chat->pendingMessages().back().localId;
    QCOMPARE(f.chat->pendingMessages().back().fileName, QStringLiteral("b.txt"));
    const auto percentOf = [&f](const QString& id) -> qint64 {
        const PendingMessage* m = f.chat->sends().pendingMessage(id);
        return m ? m->progress : -1;
    };
    const auto awaitsAnswer = [&f](const QString& id) {
        const PendingMessage* m = f.chat->sends().pendingMessage(id);
        return m && m->awaitingAnswer;
    };
    // The second file's body is out and its answer held: its own message says it waits for it,
    // below 100.
    QTRY_VERIFY(awaitsAnswer(second));
    QCOMPARE(percentOf(second), 99);
    QCOMPARE(progress->names(), QStringList{QStringLiteral("a.txt")});
    QVERIFY(progress->isActive());

    // The first answer ends the line; the second file still waits, under the flag.
    posts.answer(posts.held.front());
    QTRY_COMPARE(percentOf(first), -1);
    QVERIFY(!progress->isActive());
    QCOMPARE(percentOf(second), 99);
    QVERIFY(awaitsAnswer(second));
    QVERIFY(f.chat->sends().isSending());
    posts.answer(posts.held.back());
    QTRY_VERIFY(!f.chat->sends().isSending());
    QTRY_VERIFY(f.chat->pendingMessages().empty());
}

void ChatSendingTest::serverAndStateFileSeeWhatTheyAlwaysSaw_data()
{
    // What is sent: "text" (to the group or the contact), "retry" (a refused text sent again),
    // "file" (picked in the composer).
    QTest::addColumn<QString>("send");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<QByteArray>("stateFile");
    // The read marks: up to the pending message, made at 10:00 (the group's first, at its
    // newest message, when the contact is chosen).
    const auto state = [](const char* readAt) {
        return QByteArray(R"({"pinnedConversations":[],"mutedConversations":[],)"
                          R"("locallyClearedAt":{},"locallyReadAt":{)")
            + readAt + "}}";
    };
    const char* group = R"("group:g1":"2024-05-01T10:00:00.000Z")";
    QTest::newRow("text to a group")
        << "text"
        << "group" << QList<QByteArray>{R"({"groupId":"g1","text":"你好"})"} << state(group);
    QTest::newRow("text to a contact")
        << "text"
        << "direct" << QList<QByteArray>{R"({"toUserId":"u2","text":"你好"})"}
        << state(R"("group:g1":"2024-05-01T08:00:00.000Z","direct:u2":"2024-05-01T10:00:00.000Z")");
    QTest::newRow("refused text sent again")
        << "retry"
        << "group"
        << QList<QByteArray>{R"({"groupId":"g1","text":"你好"})",
                             R"({"groupId":"g1","text":"你好"})"}
        << state(group);
    QTest::newRow("file to a group")
        << "file"
        << "group"
        << QList<QByteArray>{R"({"text":"上传文件：a.txt","fileOriginalName":"a.txt",)"
                             R"("fileDataUrl":"data:text/plain;base64,aGVsbG8=","groupId":"g1"})"}
        << state(group);
}

// The requests of a send and the local state file are the same bytes as ever: the pending
// message's local state goes to neither, and its creation time still moves the read mark.
void ChatSendingTest::serverAndStateFileSeeWhatTheyAlwaysSaw()
{
    QFETCH(QString, send);
    QFETCH(QString, kind);
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(QByteArray, stateFile);
    removeStateFile(QStringLiteral("chat_state_u1.json"));
    ChatFixture f(kTwoGroups);
    const QString path = kind == QLatin1String("group") ? QStringLiteral("/api/group-messages")
                                                        : QStringLiteral("/api/direct-messages");
    FakeRoute& route
        = f.server.on("POST", path)
              .replyJson(
                  200, fixtureObject(R"({"id":"s1","groupId":"g1","userId":"u1","text":"你好"})"));
    if (send == QLatin1String("retry"))
        route.then(FakeResponse::json(400, fixtureObject(R"({"error":"稍后再试"})")));
    QTemporaryDir dir;
    auto picker = std::make_shared<ScriptedPicker>();
    picker->files = {localFile(dir, QStringLiteral("a.txt"))};
    f.picker = picker;
    f.chat->sends().setClock([] { return qint64(1714557600000000); });  // 10:00:00Z
    f.start();
    settle(f);
    if (kind == QLatin1String("direct")) {
        f.chat->selectContact(QStringLiteral("u2"));
        settle(f);
    }
    if (send == QLatin1String("file")) {
        f.chat->sends().sendPickedFiles();
    } else {
        QVERIFY(f.chat->sends().sendText(QStringLiteral("你好")));
    }
    if (send == QLatin1String("retry")) {
        QTRY_VERIFY(!f.chat->sends().isSending());
        QCOMPARE(f.chat->pendingMessages().size(), std::size_t(1));
        f.chat->sends().retryLocalTextMessage(f.chat->pendingMessages().front().localId);
    }
    QTRY_VERIFY(!f.chat->sends().isSending() && f.chat->pendingMessages().empty());
    QTRY_COMPARE(f.chat->sends().runningSends(), 0);

    QList<QByteArray> sent;
    for (const RecordedRequest& request : f.server.requestsTo("POST", path))
        sent << request.body;
    QCOMPARE(sent, bodies);
    f.chat.reset();  // writes a save still waiting
    QCOMPARE(readStateFile(QStringLiteral("chat_state_u1.json")), stateFile);
}

void ChatSendingTest::everySendEndsAndLetsGoOfTheFlag_data()
{
    // The send: "text", "retry" (of a refused text), "files" (picked in the composer), "action"
    // (a favourite); how it ends: "sent", "refused" or "cancelled" (the file dialog closed with
    // nothing chosen).
    QTest::addColumn<QString>("send");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("holdsTheFlag");  // while it runs (a file dialog open holds none)
    QTest::newRow("text sent") << "text"
                               << "sent" << true;
    QTest::newRow("text refused") << "text"
                                  << "refused" << true;
    QTest::newRow("retry sent") << "retry"
                                << "sent" << true;
    QTest::newRow("retry refused") << "retry"
                                   << "refused" << true;
    QTest::newRow("file sent") << "files"
                               << "sent" << true;
    QTest::newRow("file refused") << "files"
                                  << "refused" << true;
    QTest::newRow("file dialog cancelled") << "files"
                                           << "cancelled" << false;
    QTest::newRow("action refused") << "action"
                                    << "refused" << true;
}

// Whatever its end, a send started here is seen to end (nothing of it runs any more) and lets go
// of exactly the hold it took on the sending flag: every end matches a start, so none is reported,
// and a send after it holds the flag again until it ends.
void ChatSendingTest::everySendEndsAndLetsGoOfTheFlag()
{
    QFETCH(QString, send);
    QFETCH(QString, end);
    QFETCH(bool, holdsTheFlag);
    static QStringList reported;
    reported.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg)
                reported << text;
        });
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    ChatFixture f(kTwoGroups);
    const bool refused = end == QLatin1String("refused");
    const JsonObject stored
        = fixtureObject(R"({"id":"s1","groupId":"g1","userId":"u1","text":"你好"})");
    const JsonObject refusal = fixtureObject(R"({"error":"稍后再试"})");
    FakeRoute& route = f.server.on("POST", QStringLiteral("/api/group-messages"))
                           .replyJson(refused ? 400 : 200, refused ? refusal : stored);
    if (send == QLatin1String("retry"))
        route.then(FakeResponse::json(400, refusal));
    f.server.on("POST", QStringLiteral("/api/chat-message-actions")).replyJson(500, refusal);
    QTemporaryDir dir;
    auto picker = std::make_shared<ScriptedPicker>();
    if (end != QLatin1String("cancelled"))
        picker->files = {localFile(dir, QStringLiteral("a.txt"))};
    // A dialog closed with nothing chosen is seen open first; the others hand their file over
    // at once.
    picker->hold = end == QLatin1String("cancelled");
    f.picker = picker;
    f.start();
    settle(f);
    if (send == QLatin1String("retry")) {
        QVERIFY(f.chat->sends().sendText(QStringLiteral("你好")));
        QTRY_COMPARE(f.chat->sends().runningSends(), 0);
        QCOMPARE(f.chat->pendingMessages().size(), std::size_t(1));
        QCOMPARE(f.chat->pendingMessages().front().state, PendingState::failed);
    }

    if (send == QLatin1String("text")) {
        QVERIFY(f.chat->sends().sendText(QStringLiteral("你好")));
    } else if (send == QLatin1String("retry")) {
        QCOMPARE(f.chat->pendingMessages().size(), std::size_t(1));
        f.chat->sends().retryLocalTextMessage(f.chat->pendingMessages().front().localId);
        QCOMPARE(f.chat->pendingMessages().front().state, PendingState::sending);
    } else if (send == QLatin1String("files")) {
        f.chat->sends().sendPickedFiles();
        QCOMPARE(picker->asked, 1);
    } else {
        // The conversation's page from the server is empty, so the message is the document's.
        f.chat->messageActions().handle(fixtureObject(R"({"id":"m1","groupId":"g1","userId":"u2"})"),
                                        ChatMessageAction::favorite);
    }
    QCOMPARE(f.chat->sends().isSending(), holdsTheFlag);
    QCOMPARE(f.chat->sends().runningSends(), 1);
    if (end == QLatin1String("cancelled"))
        picker->release();

    QTRY_COMPARE(f.chat->sends().runningSends(), 0);
    QVERIFY(!f.chat->sends().isSending());
    if (send != QLatin1String("action")) {
        QCOMPARE(f.chat->pendingMessages().size(), std::size_t(refused ? 1 : 0));
        if (refused)
            QCOMPARE(f.chat->pendingMessages().front().state, PendingState::failed);
    }
    f.chat->sends().beginSend();
    QVERIFY(f.chat->sends().isSending());
    f.chat->sends().endSend();
    QVERIFY(!f.chat->sends().isSending());
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join(u'\n')));
}

// An end that matches no start is a fault of its caller: a debug build stops on it; a release
// build reports it and does not count it, so the flag still tells the truth about the sends that
// do run.
void ChatSendingTest::anEndWithoutAStartIsReported()
{
#ifndef QT_NO_DEBUG
    QSKIP("a debug build asserts on it");
#endif
    ChatFixture f(kTwoGroups);
    f.start();
    settle(f);
    QTest::ignoreMessage(QtCriticalMsg, "ChatSends: a send ended that was never started");
    f.chat->sends().endSend();
    QVERIFY(!f.chat->sends().isSending());
    f.chat->sends().beginSend();
    QVERIFY(f.chat->sends().isSending());
    f.chat->sends().endSend();
    QVERIFY(!f.chat->sends().isSending());
}

void ChatSendingTest::destroyingTheChatMidSendEndsTheSend_data()
{
    // How far the send got when the chat goes: its text posted, its file dialog open, its file
    // going up.
    QTest::addColumn<QString>("send");
    QTest::newRow("text") << "text";
    QTest::newRow("file dialog open") << "dialog";
    QTest::newRow("file going up") << "file";
}

// The chat goes while a send waits for the server or the file dialog: the send ends with it at
// once (what only its coroutines hold, the text's post operation or the composer's file dialog,
// is let go then, not when an answer comes, which may be never), and the answer that comes
// later reaches nothing: no stored message is handed on, no reload asked, no snack bar.
void ChatSendingTest::destroyingTheChatMidSendEndsTheSend()
{
    QFETCH(QString, send);
    ChatFixture f(kTwoGroups);
    HeldPosts posts(f);
    posts.holds = [](const RecordedRequest&) { return true; };
    QTemporaryDir dir;
    auto picker = std::make_shared<ScriptedPicker>();
    picker->files = {localFile(dir, QStringLiteral("a.txt"))};
    picker->hold = send == QLatin1String("dialog");
    f.picker = picker;
    QStringList snacks;
    f.chat->sends().setSnackSink([&snacks](const QString& text) { snacks << text; });
    const auto marker = std::make_shared<int>(0);
    const auto answered = std::make_shared<int>(0);
    {
        ChatWorkspaceInputs in = f.inputs();
        in.ops = countedOperations(in.ops, marker, answered);
        f.chat->setInputs(std::move(in));
    }
    f.picker.reset();
    settle(f);
    if (send == QLatin1String("text")) {
        QVERIFY(f.chat->sends().sendText(QStringLiteral("你好")));
        QTRY_COMPARE(posts.held.size(), 1);
    } else {
        // As the composer's attach button does.
        f.chat->sends().sendPickedFiles();
        if (send == QLatin1String("dialog"))
            QCOMPARE(picker->asked, 1);
        else
            QTRY_COMPARE(posts.held.size(), 1);
    }
    QVERIFY(f.chat->sends().isSending() || send == QLatin1String("dialog"));
    const int reloads = f.server.count("GET", QStringLiteral("/api/bootstrap"));

    f.chat.reset();
    // Held by the test alone now (the request of a file going up holds the operations itself).
    if (send == QLatin1String("text"))
        QCOMPARE(marker.use_count(), 1L);
    QCOMPARE(picker.use_count(), 1L);

    // The answer comes, and is dropped.
    if (send == QLatin1String("dialog")) {
        picker->release();
    } else {
        posts.answer(posts.held.front());
        QTRY_COMPARE(*answered, 1);
    }
    QCoreApplication::processEvents();
    f.server.fence();
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/bootstrap")), reloads);
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/group-messages")),
             send == QLatin1String("dialog") ? 0 : 1);
    QVERIFY(f.handedOn.empty());
    QVERIFY(snacks.isEmpty());
}

void ChatSendingTest::blankTextSendsNothing()
{
    ChatFixture f(kTwoGroups);
    f.start();
    settle(f);
    QVERIFY(!f.chat->sends().sendText(QStringLiteral(" \n ")));
    QVERIFY(f.chat->pendingMessages().empty());
    QVERIFY(!f.chat->sends().isSending());
}

void ChatSendingTest::searchResultsAndFocus()
{
    struct RowPort : FakeScrollPort
    {
        int row = -1;
        void bringRowIntoView(int r, std::chrono::milliseconds) override { row = r; }
    };
    ChatFixture f(kTwoGroups);
    RowPort port;
    port.attached = true;
    f.chat->setScrollPort(&port);
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(200, fixtureObject(R"({"items":[
            {"id":"m0","groupId":"g1","userId":"u2","text":"昨天","createdAt":"2024-04-30T08:00:00Z"},
            {"id":"m1","groupId":"g1","userId":"u2","text":"早上好","createdAt":"2024-05-01T08:00:00Z"}],"nextCursor":null})"));
    f.start();
    settle(f);
    f.chat->openChatSearch();
    f.chat->setChatSearchText(QStringLiteral(" 早上 "));
    QCOMPARE(f.chat->chatSearchResults().size(), std::size_t(1));
    f.chat->focusMessage(f.chat->chatSearchResults().front());
    QCOMPARE(f.chat->focusedMessageId(), std::optional<QString>(QStringLiteral("m1")));
    QCOMPARE(port.row, 1);
    // Another selection closes the search and clears query and highlight.
    f.chat->selectGroup(QStringLiteral("g2"));
    QVERIFY(!f.chat->isChatSearchOpen());
    QVERIFY(f.chat->chatSearchText().isEmpty());
    QVERIFY(!f.chat->focusedMessageId());
}

int runChatSendingTest(int argc, char** argv)
{
    ChatSendingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_sending_test.moc"
