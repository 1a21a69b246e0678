// The chat controller's voice messages against a fake server and a scripted recorder: the
// target fixed at the start, the body, the automatic send at 120 seconds, the failures that keep
// the recording, a start that fails or is cancelled, the recorder handed in, and the busy states.

#include "chat_test_support.h"
#include "core/app_exception.h"
#include "core/chat/chat_voice_messages.h"
#include "fake_voice_recorder.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Two groups, so that a test can switch conversations while recording, and u2 as the partner for
// direct messages. The message lists start empty, so a message merged in later is the first one in
// its list.
const char* kWorkspace = R"({
  "serviceGroups":[{"id":"g1","name":"一班"},{"id":"g2","name":"二班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
  "groupMessages":[],
  "directMessages":[]
})";

// A chat controller with a fake recorder, a recording on disk and a list of the snack bar texts.
// When the constructor ends the directory is loaded, and a test can select a conversation at once.
struct VoiceFixture
{
    ChatFixture f;
    // Not owned: the controller's voice messages hold the recorder, and this pointer only lets a
    // test script it and read its counters.
    FakeVoiceRecorder* recorder = nullptr;
    QTemporaryDir folder;
    QString wavPath;
    // 2004 bytes that only begin like a WAV file. The tests never play them; they only compare
    // their base64 form with the request body.
    QByteArray wavBytes = QByteArray("RIFF") + QByteArray(2000, 'x');
    QStringList snacks;

    explicit VoiceFixture(const char* workspace = kWorkspace) : f(workspace)
    {
        auto fake = std::make_unique<FakeVoiceRecorder>();
        // Taken before the move below, which leaves fake empty.
        recorder = fake.get();
        f.chat->voiceMessages().setRecorder(std::move(fake));
        // The ticker never fires by itself; the tests count the seconds.
        f.chat->voiceMessages().setTickInterval(std::chrono::hours(1));
        f.chat->sends().setSnackSink([this](const QString& text) { snacks << text; });
        // The file name matters: it is sent along as fileOriginalName, and the expected body
        // repeats it.
        wavPath = folder.filePath(QStringLiteral("voice_1714557600000000.wav"));
        QFile file(wavPath);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the recording fixture");
        file.write(wavBytes);
        file.close();
        // The recorder reports 7 seconds however many ticks a test makes, so the tests can tell
        // the recorder's length from the controller's own count.
        recorder->result = VoiceRecordingResult{wavPath, 7};
        f.start();
        QTRY_VERIFY(!f.chat->isDirectoryLoading());
    }

    // Presses the microphone once and waits, because the start completes asynchronously. A
    // conversation has to be selected first, or nothing starts.
    void startRecording()
    {
        f.chat->voiceMessages().send();
        QTRY_VERIFY(f.chat->voiceMessages().isRecording());
    }

    // Waits for both sides: the voice state must have left starting, recording and finishing, and
    // the send that shares the composer must be over.
    void waitUntilIdle()
    {
        QTRY_VERIFY(!f.chat->voiceMessages().isActive() && !f.chat->sends().isSending());
    }

    void answerPost(const QString& path, int status, const char* reply)
    {
        f.server.on("POST", path).reply(status, reply);
    }
};

}  // namespace

class ChatVoiceFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sentToTheConversationItStartedIn_data();
    void sentToTheConversationItStartedIn();
    void sentByItselfAtTheLimit();
    void failedSendsKeepTheRecording_data();
    void failedSendsKeepTheRecording();
    void failedOrCancelledStarts();
    void recorderHandedIn();
    void busyStatesIgnoreTheMicrophone();
};

// The two kinds differ in the endpoint and in the key that names the target. Both replies carry
// the id v1, which the test later looks for in the merged list.
void ChatVoiceFlowTest::sentToTheConversationItStartedIn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("targetKey");
    QTest::addColumn<QString>("reply");
    QTest::newRow("group") << "group"
                           << "/api/group-messages"
                           << "groupId"
                           << R"({"id":"v1","groupId":"g1","userId":"u1","text":"语音消息 · 7秒"})";
    QTest::newRow("direct")
        << "direct"
        << "/api/direct-messages"
        << "toUserId"
        << R"({"id":"v1","fromUserId":"u1","toUserId":"u2","text":"语音消息 · 7秒"})";
}

void ChatVoiceFlowTest::sentToTheConversationItStartedIn()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QString, targetKey);
    QFETCH(QString, reply);
    VoiceFixture v;
    v.f.server.on("POST", path).reply(200, reply.toUtf8());
    const QString target
        = kind == QLatin1String("group") ? QStringLiteral("g1") : QStringLiteral("u2");
    if (kind == QLatin1String("group"))
        v.f.chat->selectGroup(target);
    else
        v.f.chat->selectContact(target);

    // The spy is set up before the first press, because the composer text is cleared when the
    // start is asked for, not when the message is sent.
    QSignalSpy cleared(v.f.chat.get(), &ChatController::composerTextCleared);
    // Holds the recorder's start open, so that the starting state and its status text can be
    // checked before recording begins.
    v.recorder->holdStart = true;
    v.f.chat->voiceMessages().send();
    QVERIFY(v.f.chat->voiceMessages().isStarting());
    QCOMPARE(v.f.chat->sends().statusText(), QStringLiteral("正在启动麦克风..."));
    QCOMPARE(cleared.count(), 1);
    v.recorder->holdStart = false;
    v.recorder->release();
    QTRY_VERIFY(v.f.chat->voiceMessages().isRecording());
    QVERIFY(v.f.chat->sends().statusText().isEmpty());
    // Two ticks stand for two seconds. The message must still say 7秒, since its text takes the
    // recorder's length and not this count.
    v.f.chat->voiceMessages().tick();
    v.f.chat->voiceMessages().tick();
    QCOMPARE(v.f.chat->voiceMessages().seconds(), 2);

    // Another conversation is selected while recording: the message still goes to the first.
    v.f.chat->selectGroup(QStringLiteral("g2"));
    // The fixture has already loaded the directory once, so the reload after the send can only be
    // seen as a rise above this number.
    const qsizetype reloadsBefore
        = v.f.server.requestsTo("GET", QStringLiteral("/api/bootstrap")).size();
    // The same call as the first press: send() starts a recording when idle and finishes and sends
    // it when one is running.
    v.f.chat->voiceMessages().send();
    QVERIFY(v.f.chat->voiceMessages().isFinishing());
    QVERIFY(v.f.chat->sends().isSending());
    QCOMPARE(v.f.chat->sends().statusText(), QStringLiteral("正在发送语音..."));
    v.waitUntilIdle();

    const auto posts = v.f.server.requestsTo("POST", path);
    QCOMPARE(posts.size(), 1);
    // The body is compared byte for byte, key order included: text, file name, data URL and last
    // the target. The target is the one selected at the start, g1 or u2, and not g2.
    const QByteArray expected
        = QByteArray(R"({"text":"语音消息 · 7秒","fileOriginalName":"voice_1714557600000000.wav",)")
        + R"("fileDataUrl":"data:audio/wav;base64,)" + v.wavBytes.toBase64() + R"(",")"
        + targetKey.toUtf8() + R"(":")" + target.toUtf8() + R"("})";
    QCOMPARE(posts.front().body, expected);
    // Counts both endpoints together, so a second copy sent as the other kind of message would be
    // noticed.
    QVERIFY(v.f.server.requestsTo("POST", QStringLiteral("/api/group-messages")).size()
                + v.f.server.requestsTo("POST", QStringLiteral("/api/direct-messages")).size()
            == 1);
    // Merged at once, the recording removed, a silent reload, a clean state.
    QVERIFY(!v.f.handedOn.empty());
    const char* list = kind == QLatin1String("group") ? "groupMessages" : "directMessages";
    // The first workspace handed on already has v1 at the front of the matching list, taken from
    // the reply to the POST.
    QCOMPARE(textValue(field(asMap(field(v.f.handedOn.front(), list).as_array().front()), "id")),
             QStringLiteral("v1"));
    // The file goes only after a successful send; the failed sends further down must leave it in
    // place.
    QVERIFY(!QFile::exists(v.wavPath));
    // The reload may still be under way when the composer is idle again, so its request is waited
    // for.
    QTRY_VERIFY(v.f.server.requestsTo("GET", QStringLiteral("/api/bootstrap")).size()
                > reloadsBefore);
    QVERIFY(v.f.chat->sends().statusText().isEmpty());
    QCOMPARE(v.f.chat->voiceMessages().seconds(), 0);
    QVERIFY(!v.f.chat->voiceMessages().targetId().has_value());
    QVERIFY(v.snacks.isEmpty());
}

void ChatVoiceFlowTest::sentByItselfAtTheLimit()
{
    VoiceFixture v;
    v.answerPost(QStringLiteral("/api/group-messages"), 200,
                 R"({"id":"v1","groupId":"g1","text":"语音消息 · 120秒"})");
    // The fake does not measure time, so its result is set to match the 120 ticks below.
    v.recorder->result = VoiceRecordingResult{v.wavPath, 120};
    v.f.chat->selectGroup(QStringLiteral("g1"));
    v.startRecording();
    int highest = 0;
    // The count goes back to 0 once the message is sent, so the highest value is caught on each
    // change signal and not read at the end.
    connect(v.f.chat.get(), &ChatController::voiceChanged, this,
            [&] { highest = std::max(highest, v.f.chat->voiceMessages().seconds()); });
    // Makes 119 ticks, one short of the limit: still recording and the recorder not yet stopped.
    // The single tick after the checks is the 120th and finishes the recording without a press.
    for (int second = 1; second < 120; ++second)
        v.f.chat->voiceMessages().tick();
    QVERIFY(v.f.chat->voiceMessages().isRecording());
    QCOMPARE(v.recorder->stops, 0);
    v.f.chat->voiceMessages().tick();
    QCOMPARE(highest, 120);
    QVERIFY(v.f.chat->voiceMessages().isFinishing());
    // Later ticks and presses while it is sent change nothing.
    v.f.chat->voiceMessages().tick();
    v.f.chat->voiceMessages().send();
    v.waitUntilIdle();
    // One stop and one POST, although another tick and another press came after the limit.
    QCOMPARE(v.recorder->stops, 1);
    QCOMPARE(v.f.server.requestsTo("POST", QStringLiteral("/api/group-messages")).size(), 1);
    QVERIFY(v.f.server.requestsTo("POST", QStringLiteral("/api/group-messages"))
                .front()
                .body.startsWith(R"({"text":"语音消息 · 120秒")"));
}

// Each row breaks a different step: stopping the recorder, getting a result, finding the file,
// posting it. The first three fail before anything is posted, so their postStatus stays 200 and
// only the last row expects a request.
void ChatVoiceFlowTest::failedSendsKeepTheRecording_data()
{
    QTest::addColumn<QString>("stopError");
    QTest::addColumn<bool>("noResult");
    QTest::addColumn<bool>("fileMissing");
    QTest::addColumn<int>("postStatus");
    QTest::addColumn<QString>("status");
    QTest::newRow("recorder rejects the save") << "录音保存失败，请重新录制" << false << false
                                               << 200 << "语音发送失败：录音保存失败，请重新录制";
    QTest::newRow("no result") << "" << true << false << 200 << "语音发送失败：录音已取消";
    QTest::newRow("file missing") << "" << false << true << 200
                                  << "语音发送失败：语音文件生成失败，请重新录制";
    QTest::newRow("server refuses") << "" << false << false << 500 << "语音发送失败：存储已满";
}

void ChatVoiceFlowTest::failedSendsKeepTheRecording()
{
    QFETCH(QString, stopError);
    QFETCH(bool, noResult);
    QFETCH(bool, fileMissing);
    QFETCH(int, postStatus);
    QFETCH(QString, status);
    VoiceFixture v;
    // The status chooses the reply as well: 200 answers with a message, anything else with the
    // error text that the status line must then show after its prefix.
    v.answerPost(QStringLiteral("/api/group-messages"), postStatus,
                 postStatus == 200 ? R"({"id":"v1","groupId":"g1"})" : R"({"error":"存储已满"})");
    v.recorder->stopError = stopError;
    if (noResult)
        v.recorder->result.reset();
    // gone.wav is never written, so the result points to a missing file, while the fixture's own
    // recording stays on disk for the check below.
    if (fileMissing)
        v.recorder->result = VoiceRecordingResult{v.folder.filePath(QStringLiteral("gone.wav")), 3};
    v.f.chat->selectGroup(QStringLiteral("g1"));
    v.startRecording();
    v.f.chat->voiceMessages().send();
    v.waitUntilIdle();

    QCOMPARE(v.f.chat->sends().statusText(), status);
    // The status line keeps the full text; the snack bar gets the same text after
    // friendlyClientError.
    QCOMPARE(v.snacks, QStringList{friendlyClientError(status)});
    QVERIFY(QFile::exists(v.wavPath));
    QVERIFY(!v.f.chat->voiceMessages().targetId().has_value());
    QCOMPARE(v.f.chat->voiceMessages().seconds(), 0);
    // Postings tell where the send stopped: none when the recorder or the file failed, one when
    // the server refused it.
    QCOMPARE(v.f.server.requestsTo("POST", QStringLiteral("/api/group-messages")).size(),
             postStatus == 200 ? 0 : 1);
    // The next recording starts as usual.
    v.startRecording();
}

void ChatVoiceFlowTest::failedOrCancelledStarts()
{
    // Without a conversation nothing starts.
    {
        VoiceFixture v(
            R"({"serviceGroups":[],"contactUsers":[],"groupMessages":[],"directMessages":[]})");
        v.f.chat->voiceMessages().send();
        QCOMPARE(v.snacks, QStringList{QStringLiteral("请先选择一个会话")});
        // The conversation is checked before the recorder is touched.
        QCOMPARE(v.recorder->starts, 0);
        QVERIFY(!v.f.chat->voiceMessages().isActive());
    }
    // The recorder's text reaches the status line and a snack bar; the composer is idle again.
    {
        VoiceFixture v;
        v.recorder->startError = QStringLiteral("没有检测到麦克风");
        v.f.chat->selectGroup(QStringLiteral("g1"));
        v.f.chat->voiceMessages().send();
        // A failed start ends by itself, without a cancel, so waiting for idle is enough.
        v.waitUntilIdle();
        QCOMPARE(v.f.chat->sends().statusText(), QStringLiteral("没有检测到麦克风"));
        QCOMPARE(v.snacks, QStringList{QStringLiteral("没有检测到麦克风")});
    }
    // Cancelled while the microphone starts: quietly idle, even when the start then fails or
    // succeeds.
    for (const bool startFails : {false, true}) {
        // Both endings of the held start are tried: in the first round it succeeds after the
        // cancel, in the second it fails.
        VoiceFixture v;
        v.recorder->holdStart = true;
        if (startFails)
            v.recorder->startError = QStringLiteral("无法启动录音，请检查麦克风");
        v.f.chat->selectGroup(QStringLiteral("g1"));
        v.f.chat->voiceMessages().send();
        QVERIFY(v.f.chat->voiceMessages().isStarting());
        // Cancels while the start is still pending. The state clears at once, without waiting for
        // the recorder to answer.
        v.f.chat->voiceMessages().cancel();
        QVERIFY(!v.f.chat->voiceMessages().isActive());
        QVERIFY(v.f.chat->sends().statusText().isEmpty());
        QCOMPARE(v.recorder->cancels, 1);
        v.recorder->holdStart = false;
        v.recorder->recording = !startFails;  // a recording that got under way all the same
        v.recorder->release();
        // In the round where the start succeeds, recording was set to true after the cancel, so
        // the controller has to end that late recording itself. Otherwise the microphone would
        // stay on with the composer idle.
        QTRY_VERIFY(!v.recorder->recording);
        // Lets work that is still queued run first, so that the checks below would catch a late
        // return to recording or a late error text.
        QCoreApplication::processEvents();
        QVERIFY(!v.f.chat->voiceMessages().isActive());
        QVERIFY(v.f.chat->sends().statusText().isEmpty());
        QVERIFY(v.snacks.isEmpty());
        // A tick that arrives while idle must not count, or the next recording would not begin at
        // 0.
        v.f.chat->voiceMessages().tick();
        QCOMPARE(v.f.chat->voiceMessages().seconds(), 0);
    }
    // Cancelling a recording clears everything and throws the recording away.
    {
        VoiceFixture v;
        v.f.chat->selectGroup(QStringLiteral("g1"));
        v.startRecording();
        // Brings the count to 1, so that the 0 after the cancel shows a real reset.
        v.f.chat->voiceMessages().tick();
        v.f.chat->voiceMessages().cancel();
        QVERIFY(!v.f.chat->voiceMessages().isActive());
        QCOMPARE(v.f.chat->voiceMessages().seconds(), 0);
        QCOMPARE(v.recorder->cancels, 1);
        QVERIFY(!v.recorder->recording);
        // Cancel while idle does nothing.
        v.f.chat->voiceMessages().cancel();
        QCOMPARE(v.recorder->cancels, 1);
    }
}

void ChatVoiceFlowTest::recorderHandedIn()
{
    // The factory makes the one recorder when the microphone is first used, and only then.
    {
        int made = 0;
        FakeVoiceRecorder* recorder = nullptr;
        // Uses ChatFixture directly, because VoiceFixture hands in a recorder of its own and the
        // factory would not be needed.
        ChatFixture f(kWorkspace);
        f.chat->voiceMessages().setRecorderFactory([&made, &recorder] {
            ++made;
            auto fake = std::make_unique<FakeVoiceRecorder>();
            recorder = fake.get();
            return fake;
        });
        f.chat->voiceMessages().setTickInterval(std::chrono::hours(1));
        f.start();
        QTRY_VERIFY(!f.chat->isDirectoryLoading());
        f.chat->selectGroup(QStringLiteral("g1"));
        // Loading the directory and selecting a group have not made a recorder yet.
        QCOMPARE(made, 0);
        // The second round uses the recorder of the first: made stays at 1 while starts goes from
        // 1 to 2. A cancel therefore must not discard the recorder.
        for (int round = 1; round <= 2; ++round) {
            f.chat->voiceMessages().send();
            QTRY_VERIFY(f.chat->voiceMessages().isRecording());
            QCOMPARE(made, 1);
            QCOMPARE(recorder->starts, round);
            f.chat->voiceMessages().cancel();
            QTRY_VERIFY(!f.chat->voiceMessages().isActive());
        }
    }
    // Handed none: the start fails as it does without a microphone; the composer is idle again.
    {
        QStringList snacks;
        // Neither a recorder nor a factory is set, so the failure text checked below comes from
        // the controller and not from a fake.
        ChatFixture f(kWorkspace);
        f.chat->sends().setSnackSink([&snacks](const QString& text) { snacks << text; });
        f.start();
        QTRY_VERIFY(!f.chat->isDirectoryLoading());
        f.chat->selectGroup(QStringLiteral("g1"));
        f.chat->voiceMessages().send();
        QTRY_VERIFY(!f.chat->voiceMessages().isActive() && !f.chat->sends().isSending());
        QCOMPARE(f.chat->sends().statusText(), QStringLiteral("无法启动录音，请检查麦克风"));
        QCOMPARE(snacks, QStringList{QStringLiteral("无法启动录音，请检查麦克风")});
    }
}

void ChatVoiceFlowTest::busyStatesIgnoreTheMicrophone()
{
    VoiceFixture v;
    v.answerPost(QStringLiteral("/api/group-messages"), 200, R"({"id":"v1","groupId":"g1"})");
    v.f.chat->selectGroup(QStringLiteral("g1"));
    v.recorder->holdStart = true;
    v.f.chat->voiceMessages().send();
    // Pressed again while the start is held: it neither starts a second recording nor cancels the
    // first, so starts stays at 1.
    v.f.chat->voiceMessages().send();
    QCOMPARE(v.recorder->starts, 1);
    QVERIFY(v.f.chat->voiceMessages().isStarting());
    v.recorder->holdStart = false;
    v.recorder->release();
    QTRY_VERIFY(v.f.chat->voiceMessages().isRecording());

    // Holds the stop open in the same way, which keeps the controller finishing while the next
    // press arrives.
    v.recorder->holdStop = true;
    v.f.chat->voiceMessages().send();
    QVERIFY(v.f.chat->voiceMessages().isFinishing());
    // This press must not stop the recorder again, nor begin a new recording while the old one is
    // being sent.
    v.f.chat->voiceMessages().send();
    QCOMPARE(v.recorder->stops, 1);
    QCOMPARE(v.recorder->starts, 1);
    // Lets the held stop complete. Only then can the message go out, and the three extra states of
    // waiting end in exactly one POST.
    v.recorder->release();
    v.waitUntilIdle();
    QCOMPARE(v.f.server.requestsTo("POST", QStringLiteral("/api/group-messages")).size(), 1);
}

int runChatVoiceFlowTest(int argc, char** argv)
{
    ChatVoiceFlowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_voice_flow_test.moc"
