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
    QCOMPARE(textValue(field(f.chat->messages().back(), "_localStatus")),
             QStringLiteral("sending"));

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
    const JsonObject failed = f.chat->pendingMessages().front();
    QCOMPARE(textValue(field(failed, "_localStatus")), QStringLiteral("failed"));
    QCOMPARE(textValue(field(failed, "_localError")), QStringLiteral("x"));
    QCOMPARE(f.chat->sends().statusText(), QStringLiteral("消息发送失败，点击红色感叹号重试"));

    f.chat->selectGroup(QStringLiteral("g2"));
    settle(f);
    QVERIFY(!idsOf(f.chat->messages()).contains(textValue(field(failed, "id"))));
    f.chat->sends().retryLocalTextMessage(failed);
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
    QCOMPARE(textValue(field(f.chat->pendingMessages()[0], "id")), QStringLiteral("local_5"));
    QCOMPARE(textValue(field(f.chat->pendingMessages()[1], "id")), QStringLiteral("local_6"));
    QTRY_COMPARE(f.server.count("POST", QStringLiteral("/api/direct-messages")), 2);
    QTRY_COMPARE(f.chat->pendingMessages().size(), std::size_t(1));
    QTRY_VERIFY(!f.chat->sends().isSending());
    const JsonObject left = f.chat->pendingMessages().front();
    QCOMPARE(textValue(field(left, "_localText")), QStringLiteral("二"));
    QCOMPARE(textValue(field(left, "_localError")), QStringLiteral("对方已离职，消息未送达"));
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
        QCOMPARE(textValue(field(f.chat->pendingMessages().front(), "fileOriginalName")),
                 QStringLiteral("a.txt"));
        QCOMPARE(textValue(field(f.chat->pendingMessages().front(), "_localStatus")),
                 QStringLiteral("sending"));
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
    const JsonObject failed = f.chat->pendingMessages().front();
    QCOMPARE(textValue(field(failed, "_localStatus")), QStringLiteral("failed"));
    localFile(dir, QStringLiteral("a.txt"));

    picker->files = {localFile(dir, QStringLiteral("b.txt"))};
    picker->hold = true;
    f.chat->sends().pickAndSendFiles();
    QCOMPARE(picker->asked, 2);
    f.chat->sends().retryLocalTextMessage(failed);
    QTRY_COMPARE(posts.held.size(), 1);
    UploadProgress* progress = f.chat->sends().uploadProgress();
    QCOMPARE(progress->names(), QStringList{QStringLiteral("a.txt")});
    picker->release();
    QTRY_COMPARE(posts.held.size(), 2);
    QCOMPARE(f.chat->pendingMessages().size(), std::size_t(2));
    const QString first = textValue(field(failed, "id"));
    const QString second = textValue(field(f.chat->pendingMessages().back(), "id"));
    QCOMPARE(textValue(field(f.chat->pendingMessages().back(), "fileOriginalName")),
             QStringLiteral("b.txt"));
    const auto percentOf = [&f](const QString& id) -> qint64 {
        for (const JsonObject& m : f.chat->pendingMessages()) {
            if (textValue(field(m, "id")) == id)
                return intValue(field(m, "_localProgress"));
        }
        return -1;
    };
    const auto awaitsAnswer = [&f](const QString& id) {
        for (const JsonObject& m : f.chat->pendingMessages()) {
            if (textValue(field(m, "id")) == id)
                return m.contains("_localAwaitingAnswer");
        }
        return false;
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
