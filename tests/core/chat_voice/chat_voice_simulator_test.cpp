// A voice message recorded by the real helper (its tone source), sent by the chat controller to
// the demo platform simulator, stored there and served back as the same WAV file.

#include "chat_test_support.h"
#include "core/chat/chat_files.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/net/network.h"
#include "platform/helper_voice_recorder.h"
#include "demo_simulator.h"
#include "wait_for.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace taliro;
using namespace taliro::testing;
using namespace taliro::platformsim;

// Both tests run the recorder program as a separate process, with a test tone as its sound source.
// One follows a voice message to the simulator and back, the other checks what remains when the
// chat is destroyed in mid-recording.
class ChatVoiceSimulatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordedVoiceIsStoredAndServedBack();
    void closingTheChatEndsTheRecording();
};

void ChatVoiceSimulatorTest::recordedVoiceIsStoredAndServedBack()
{
    // Set before the recorder exists, because a process gets its environment when it starts.
    qputenv("TALIRO_VOICE_TEST_SOURCE", "tone");
    DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    PlatformSimulator sim(std::move(workspace));
    ApiClient api(sim.baseUrl());
    JsonObject login;
    login["account"] = "admin";
    login["password"] = "taliro-demo-2026";
    const JsonObject session = waitForTask(api.post(QStringLiteral("/api/login"), login));
    const auto document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(
        JsonValue(waitForTask(api.get(QStringLiteral("/api/bootstrap"))))));

    // Declared before the chat, so it is destroyed after it: the cache folder outlives the
    // recorder that writes there. The simulator and the API client outlive the chat for the same
    // reason.
    QTemporaryDir scratch;
    // Blanks and quotes in the folder reach the helper as one argument.
    const QString cache = scratch.filePath(QStringLiteral("voice cache 'a\" b"));
    HelperVoiceRecorderOptions options;
    options.program = QStringLiteral(TALIRO_VOICE_RECORDER_PROGRAM);
    options.cacheFolder = cache;
    ChatController chat;
    chat.voiceMessages().setRecorder(std::make_unique<HelperVoiceRecorder>(options));
    ChatWorkspaceInputs inputs;
    inputs.ops = api.pageOperations();
    inputs.fetcher = std::make_shared<AuthenticatedFetcher>(&api);
    inputs.user = asMap(field(session, "user"));
    inputs.workspace = document;
    std::vector<SectionedDocument> handedOn;
    inputs.onWorkspaceChanged
        = [&handedOn](SectionedDocument next) { handedOn.push_back(std::move(next)); };
    // Built from the callback assigned just above, so that assignment has to come first.
    inputs.refetchWorkspace = refetchLikeTheRoot(&api, inputs.onWorkspaceChanged);
    chat.setInputs(inputs);
    chat.selectGroup(QStringLiteral("g-1002"));

    // The same call starts and ends a recording: the first send() begins one, the second finishes
    // it and sends the message. The wait between them is needed because the helper starts
    // asynchronously.
    chat.voiceMessages().send();
    QTRY_VERIFY_WITH_TIMEOUT(chat.voiceMessages().isRecording(), 10000);
    QVERIFY2(chat.sends().statusText().isEmpty(), qPrintable(chat.sends().statusText()));
    chat.voiceMessages().send();
    // Both conditions matter: the recorder can be done while the upload is still running, and the
    // store is read right after this.
    QTRY_VERIFY_WITH_TIMEOUT(!chat.voiceMessages().isActive() && !chat.sends().isSending(), 15000);
    QVERIFY2(chat.sends().statusText().isEmpty(), qPrintable(chat.sends().statusText()));

    const std::vector<JsonObject> stored = listOfMaps(field(sim.document(), "groupMessages"));
    QVERIFY(!stored.empty());
    const JsonObject& message = stored.front();
    QCOMPARE(textValue(field(message, "groupId")), QStringLiteral("g-1002"));
    QVERIFY(textValue(field(message, "text")).startsWith(QStringLiteral("语音消息 · ")));
    QVERIFY(textValue(field(message, "fileOriginalName")).startsWith(QStringLiteral("voice_")));
    QCOMPARE(textValue(field(message, "fileMimeType")), QStringLiteral("audio/wav"));
    // The recording left the cache once it was sent.
    QCOMPARE(QDir(cache).entryList(QDir::Files), QStringList());

    const QString url = chatfiles::messageFileUrl(api.baseUrl(), message);
    QVERIFY(!url.isEmpty());
    const QByteArray wav = waitForTask(
        chatfiles::downloadVoiceBytes(std::make_shared<AuthenticatedFetcher>(&api), url));
    // More than a bare 44-byte header, and long enough for the reads at offsets 4 and 40 below.
    QVERIFY(wav.size() > 1024);
    QVERIFY(wav.startsWith("RIFF"));
    // The RIFF size leaves out the first 8 bytes, and the data size leaves out the whole 44-byte
    // header. A file of 32044 bytes must therefore hold 32036 at offset 4 and 32000 at offset 40.
    QCOMPARE(qint64(qFromLittleEndian<quint32>(wav.constData() + 4)), qint64(wav.size()) - 8);
    QCOMPARE(qint64(qFromLittleEndian<quint32>(wav.constData() + 40)), qint64(wav.size()) - 44);
    qunsetenv("TALIRO_VOICE_TEST_SOURCE");
}

void ChatVoiceSimulatorTest::closingTheChatEndsTheRecording()
{
    qputenv("TALIRO_VOICE_TEST_SOURCE", "tone");
    ChatFixture f(
        R"({"serviceGroups":[{"id":"g1","name":"一班"}],"contactUsers":[],"groupMessages":[],"directMessages":[]})");
    QTemporaryDir scratch;
    HelperVoiceRecorderOptions options;
    options.program = QStringLiteral(TALIRO_VOICE_RECORDER_PROGRAM);
    options.cacheFolder = scratch.filePath(QStringLiteral("voice_cache"));
    auto recorder = std::make_unique<HelperVoiceRecorder>(options);
    // The chat takes ownership of the recorder in the next line. This plain pointer is valid only
    // until the chat is reset, so the process id is copied out before that.
    HelperVoiceRecorder* helper = recorder.get();
    f.chat->voiceMessages().setRecorder(std::move(recorder));
    f.start();
    QTRY_VERIFY(f.chat->selectedId().has_value());
    f.chat->voiceMessages().send();
    QTRY_VERIFY_WITH_TIMEOUT(f.chat->voiceMessages().isRecording(), 10000);
    const qint64 pid = helper->processId();
    QVERIFY(pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    // The chat goes away while recording: the helper ends and its files go.
    f.chat.reset();
    // On Linux an ended process keeps its /proc entry until its parent collects it, so this waits
    // for that too.
    QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    QCOMPARE(QDir(options.cacheFolder).entryList(QDir::Files), QStringList());
    qunsetenv("TALIRO_VOICE_TEST_SOURCE");
}

// Called from main(), which adds the result to its failure count.
int runChatVoiceSimulatorTest(int argc, char** argv)
{
    ChatVoiceSimulatorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_voice_simulator_test.moc"
