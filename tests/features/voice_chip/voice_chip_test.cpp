// The voice chips of the chat page offscreen, over a fake player: a click or Return/Enter/Space
// on a voice row plays and pauses it, failures become one snack bar, players go with their
// conversation and the page, the rows tell assistive technology what they hold, and the demo
// group's voice messages play from the platform simulator (screenshots of idle and playing
// chips, own and others'), through the real player too where an audio output exists.

#include "core/chat/chat_test_support.h"
#include "core/chat/voice_message_playback.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "fake_audio_clip_player.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/message_bubble_delegate.h"
#include "platform/gui/qt_audio_clip_player.h"
#include "demo_simulator.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "screenshot_harness.h"
#include "wait_for.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace taliro;
using namespace taliro::testing;
using Target = chat::MessageBubbleDelegate::BlockTarget;

namespace {

// The three voice messages stand newest first and differ in what they lack: v-missing has no MIME
// type and its download is answered with 404, v-other has no length in its text, v-mine states 12
// seconds and belongs to u1. All are in g1; g2 is the conversation to switch to.
const char* kDocument = R"({
  "serviceGroups":[{"id":"g1","name":"一班","type":"formal_service","memberUserIds":["u1","u2"]},
                   {"id":"g2","name":"二班","type":"formal_service","memberUserIds":["u1"]}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师","role":"teacher"}],
  "groupMessages":[
    {"id":"v-missing","groupId":"g1","userId":"u2","by":"李老师","kind":"voice","text":"语音消息 · 4秒","fileOriginalName":"voice_3.wav","fileStorageName":"s3","createdAt":"2024-05-01T08:03:00Z","at":"08:03"},
    {"id":"v-other","groupId":"g1","userId":"u2","by":"李老师","kind":"voice","text":"语音","fileOriginalName":"voice_2.wav","fileStorageName":"s2","fileMimeType":"audio/wav","createdAt":"2024-05-01T08:02:00Z","at":"08:02"},
    {"id":"v-mine","groupId":"g1","userId":"u1","by":"我","kind":"voice","text":"语音消息 · 12秒","fileOriginalName":"voice_1.wav","fileStorageName":"s1","fileMimeType":"audio/wav","createdAt":"2024-05-01T08:01:00Z","at":"08:01"}
  ],
  "directMessages":[]
})";

void saveShot(QWidget* widget, const QString& name)
{
    ScreenshotHarness::whenAsked().saveNow(widget, name);
}

// A chat page on group g1 over a fake server, with fake players in place of sound. `f` and
// `toasts` are declared before `page`, so the page, which uses both, is destroyed first. `log` is
// shared with the player factory and stays readable after page.reset(); the helpers that go
// through `page` must not be called then.
struct PageFixture
{
    ChatFixture f{kDocument};
    testing::RecordingToasts toasts;
    std::shared_ptr<FakeAudioClipPlayer::Log> log = std::make_shared<FakeAudioClipPlayer::Log>();
    std::unique_ptr<chat::ChatWorkspacePage> page
        = std::make_unique<chat::ChatWorkspacePage>(&toasts);

    PageFixture()
    {
        JsonArray items = field(*f.document, "groupMessages").as_array();
        std::reverse(items.begin(), items.end());
        f.server.on("GET", QStringLiteral("/api/chat/messages"))
            .replyJson(200, JsonObject{{"items", items}, {"nextCursor", nullptr}});
        // These bodies are no playable WAV files. The fake player records the bytes it is given,
        // so the different texts show which file was fetched.
        f.server.on("GET", QStringLiteral("/group-uploads/v-mine")).reply(200, "RIFF-mine");
        f.server.on("GET", QStringLiteral("/group-uploads/v-other")).reply(200, "RIFF-other");
        f.server.on("GET", QStringLiteral("/group-uploads/v-missing")).reply(404, "{}");
        page->voicePlayback()->setPlayerFactory(
            [log = log] { return std::make_unique<FakeAudioClipPlayer>(log); });
        f.user["name"] = "我";  // the name own bubbles are painted (and read) with
        page->resize(1280, 800);
        page->show();
        page->setInputs(f.inputs());
        page->controller()->selectGroup(QStringLiteral("g1"));
    }
    // Waits until all three messages have arrived and loading has ended. False means that the wait
    // timed out, so the cases check it before they look for rows.
    bool loaded()
    {
        return QTest::qWaitFor([&] {
            return page->controller()->messages().size() == 3
                && !page->controller()->isLoadingMessages();
        });
    }
    chat::ChatMessageView* view()
    {
        return page->findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    }
    chat::ChatMessageModel* model() { return view()->model(); }
    chat::MessageBubbleDelegate* bubbles()
    {
        return page->findChild<chat::MessageBubbleDelegate*>();
    }
    // Searches by message id, so the cases need not know the order of the rows; a row without a
    // message is passed over. An unknown id gives an invalid index.
    QModelIndex rowOf(const QString& id)
    {
        for (int row = 0; row < model()->rowCount(); ++row) {
            const JsonObject* m = model()->message(row);
            if (m && textValue(field(*m, "id")) == id)
                return model()->index(row);
        }
        return {};
    }
    // A point of the row's voice chip, in viewport coordinates (the row scrolled into view).
    QPoint chipPoint(const QString& id)
    {
        const QModelIndex index = rowOf(id);
        view()->scrollTo(index);
        QCoreApplication::processEvents();
        const QRect r = view()->visualRect(index);
        // Asks the delegate's own hit test in steps of 3 pixels, so the cases need not know where
        // the chip is painted. The first hit is returned; a target smaller than the step could be
        // missed.
        for (int y = r.top(); y < r.bottom(); y += 3) {
            for (int x = r.left(); x < r.right(); x += 3) {
                if (bubbles()->blockAt(r, index, QPoint(x, y)) == Target::voice)
                    return QPoint(x, y);
            }
        }
        return QPoint(-1, -1);
    }
    void click(const QPoint& at) { QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at); }
    VoiceMessagePlayback* playback() { return page->voicePlayback(); }
    int downloads(const char* id)
    {
        return f.server.count("GET", QStringLiteral("/group-uploads/") + QLatin1String(id));
    }
};

}  // namespace

class VoiceChipTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { taliro::testing::setUpAsTheClient(*qApp); }
    // Each case gets its own empty profile directory, set before a page exists, so what one case
    // leaves under APPDATA is not found by the next. Replacing m_profile removes the old
    // directory.
    void init()
    {
        m_profile = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_profile->path().toUtf8());
    }
    void clickPlaysPausesAndPlaysAgain();
    void keysToggleTheFocusedRow_data();
    void keysToggleTheFocusedRow();
    void failureIsOneSnackBar();
    void playersGoWithTheConversationAndThePage();
    void pageDestroyedMidDownload();
    void rowsNameTheChipForAssistiveTechnology();
    void demoVoiceMessagesPlayFromTheSimulator();
    void demoVoiceThroughTheRealPlayer();

private:
    std::unique_ptr<QTemporaryDir> m_profile;
};

void VoiceChipTest::clickPlaysPausesAndPlaysAgain()
{
    PageFixture p;
    QVERIFY(p.loaded());
    const QPoint chip = p.chipPoint(QStringLiteral("v-other"));
    QVERIFY(chip.x() >= 0);

    p.click(chip);
    QTRY_VERIFY(p.playback()->isPlaying(QStringLiteral("v-other")));
    QCOMPARE(p.log->players.size(), 1);
    QCOMPARE(p.log->players[0]->plays.last().bytes, QByteArray("RIFF-other"));
    // A pause takes effect within the click, so it is checked without waiting; the first play has
    // to wait for the download.
    p.click(chip);
    QCOMPARE(p.log->players[0]->pauses, 1);
    p.click(chip);
    QTRY_VERIFY(p.playback()->isPlaying(QStringLiteral("v-other")));
    // The second play goes to the same player, and the single download checked next shows that the
    // bytes were kept.
    QCOMPARE(p.log->players[0]->plays.size(), 2);
    QCOMPARE(p.downloads("v-other"), 1);

    // The bubble beside the chip and the avatar do not play.
    const QRect row = p.view()->visualRect(p.rowOf(QStringLiteral("v-mine")));
    p.click(QPoint(row.left() + 30, row.top() + 30));
    QCOMPARE(p.log->players.size(), 1);
    QVERIFY(p.toasts.texts.isEmpty());
}

void VoiceChipTest::keysToggleTheFocusedRow_data()
{
    QTest::addColumn<int>("key");
    // Return is the main key and Enter the one on the keypad; Qt reports them as different keys,
    // so each needs its own row.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void VoiceChipTest::keysToggleTheFocusedRow()
{
    QFETCH(int, key);
    PageFixture p;
    QVERIFY(p.loaded());
    p.view()->setFocus();
    p.view()->setCurrentIndex(p.rowOf(QStringLiteral("v-mine")));
    QTest::keyClick(p.view(), Qt::Key(key));
    QTRY_VERIFY(p.playback()->isPlaying(QStringLiteral("v-mine")));
    QTest::keyClick(p.view(), Qt::Key(key));
    QCOMPARE(p.playback()->chip(QStringLiteral("v-mine"))->playerState,
             AudioClipPlayer::State::paused);
    QCOMPARE(p.downloads("v-mine"), 1);
}

void VoiceChipTest::failureIsOneSnackBar()
{
    PageFixture p;
    QVERIFY(p.loaded());
    p.click(p.chipPoint(QStringLiteral("v-missing")));
    // The toast joins the playback prefix with the reason the download gave. The whole list is
    // compared, so a second toast already shown for the same failure would not match.
    QTRY_COMPARE(p.toasts.texts,
                 QStringList{QStringLiteral("播放语音失败：语音文件读取失败：HTTP 404")});
    QVERIFY(!p.playback()->isLoading(QStringLiteral("v-missing")));
    // The player was made although its file never came, so players[0] exists; it must not have
    // been told to play.
    QCOMPARE(p.log->players[0]->plays.size(), 0);
}

void VoiceChipTest::playersGoWithTheConversationAndThePage()
{
    PageFixture p;
    QVERIFY(p.loaded());
    p.click(p.chipPoint(QStringLiteral("v-mine")));
    QTRY_VERIFY(p.playback()->isPlaying(QStringLiteral("v-mine")));
    p.click(p.chipPoint(QStringLiteral("v-other")));
    QTRY_VERIFY(p.playback()->isPlaying(QStringLiteral("v-other")));
    QCOMPARE(p.log->players.size(), 2);

    // Another conversation: the chips of the first one are gone, their players disposed.
    p.page->controller()->selectGroup(QStringLiteral("g2"));
    // Both players must go, the one started first as well as the later one. This may happen after
    // selectGroup() returns, hence the wait.
    QTRY_COMPARE(p.log->destroyed, 2);
    QVERIFY(!p.playback()->chip(QStringLiteral("v-mine")));
    p.page->controller()->selectGroup(QStringLiteral("g1"));
    QVERIFY(p.loaded());
    p.click(p.chipPoint(QStringLiteral("v-mine")));
    QTRY_VERIFY(p.playback()->isPlaying(QStringLiteral("v-mine")));
    // Coming back does not revive an old player: the one made now is the third in the log.
    QCOMPARE(p.log->players.size(), 3);
    // Destroying the page destroys its player within this call, so the count is read at once.
    p.page.reset();
    QCOMPARE(p.log->destroyed, 3);
}

void VoiceChipTest::pageDestroyedMidDownload()
{
    PageFixture p;
    // The streamed answer takes the place of the fixture's plain one and stays open until
    // closeStreams(), which holds the download in the middle.
    p.f.server.on("GET", QStringLiteral("/group-uploads/v-mine")).stream();
    QVERIFY(p.loaded());
    p.click(p.chipPoint(QStringLiteral("v-mine")));
    // Waits until the request has reached the server; destroying the page earlier would test a
    // download that had not begun.
    QTRY_COMPARE(p.f.server.streams().size(), 1);
    QVERIFY(p.playback()->isLoading(QStringLiteral("v-mine")));
    // The page goes while the request is still open. The server then sends bytes and ends the
    // answer, which is when code that still referred to the page would run.
    p.page.reset();
    p.f.server.lastStream()->send("RIFF");
    p.f.server.closeStreams();
    // The download ends with its page: nothing plays, nothing is shown.
    QTRY_COMPARE(p.log->destroyed, 1);
    QCoreApplication::processEvents();
    QCOMPARE(p.log->players.size(), 1);
    QVERIFY(p.toasts.texts.isEmpty());
}

void VoiceChipTest::rowsNameTheChipForAssistiveTechnology()
{
    PageFixture p;
    QVERIFY(p.loaded());
    // The 12 comes from the message text 语音消息 · 12秒; v-other's text has no number and reads as
    // 1''. The other sender's name is followed by a role, from "teacher" in the contacts, while
    // the user's own name stands alone.
    QCOMPARE(p.rowOf(QStringLiteral("v-mine")).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("我：语音消息 12'' · 播放语音 · 08:01"));
    QCOMPARE(p.rowOf(QStringLiteral("v-other")).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("李老师 · 伴学老师：语音消息 1'' · 播放语音 · 08:02"));
}

namespace {

// The demo workspace of the platform simulator, signed in as the teacher of group g-1002, with
// that group open.
struct DemoPage
{
    // The client talks to the simulator and the page uses them both, so the page is declared last
    // and destroyed first. The callbacks set in open() capture `this`, so a DemoPage must stay
    // where it was created.
    std::unique_ptr<platformsim::PlatformSimulator> sim;
    std::unique_ptr<ApiClient> api;
    WorkspaceDocument document;
    testing::RecordingToasts toasts;
    std::unique_ptr<chat::ChatWorkspacePage> page;

    // The chat page on the demo group, its messages loaded.
    bool open()
    {
        sim = std::make_unique<platformsim::PlatformSimulator>(
            testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR)));
        api = std::make_unique<ApiClient>(sim->baseUrl());
        JsonObject login;
        login["account"] = "sunhaoran";
        login["password"] = "taliro-demo-2026";
        // The login comes first because the later requests go through the same client, as the
        // signed-in user; its answer also supplies the `user` handed to the page.
        const JsonObject session = waitForTask(api->post(QStringLiteral("/api/login"), login));
        document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(
            JsonValue(waitForTask(api->get(QStringLiteral("/api/bootstrap"))))));
        page = std::make_unique<chat::ChatWorkspacePage>(&toasts);
        page->resize(1500, 900);
        page->show();
        ChatWorkspaceInputs inputs;
        inputs.ops = api->pageOperations();
        inputs.fetcher = std::make_shared<AuthenticatedFetcher>(api.get());
        // The platform's player, as the root hands it in (a case may set a fake one after this).
        inputs.audioPlayer = [] { return std::make_unique<QtAudioClipPlayer>(); };
        inputs.user = asMap(field(session, "user"));
        inputs.workspace = document;
        inputs.onWorkspaceChanged = [this](SectionedDocument next) {
            document = std::make_shared<const SectionedDocument>(document->withSectionsOf(next));
        };
        // Must follow the assignment above: the callback is passed on as it is at this moment, and
        // an earlier call would hand over an empty one.
        inputs.refetchWorkspace = refetchLikeTheRoot(api.get(), inputs.onWorkspaceChanged);
        page->setInputs(inputs);
        page->controller()->selectGroup(QStringLiteral("g-1002"));
        return QTest::qWaitFor([&] {
            return page->controller()->loadedMessages(QStringLiteral("group:g-1002"))
                && !page->controller()->isLoadingMessages();
        });
    }
    chat::ChatMessageView* view()
    {
        return page->findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    }
    QModelIndex rowOf(const char* id)
    {
        chat::ChatMessageModel* model = view()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const JsonObject* m = model->message(row);
            if (m && textValue(field(*m, "id")) == QLatin1String(id))
                return model->index(row);
        }
        return {};
    }
    // Return on the row, as a keyboard user plays a voice message.
    void toggle(const QModelIndex& index)
    {
        view()->setFocus();
        view()->setCurrentIndex(index);
        QTest::keyClick(view(), Qt::Key_Return);
    }
};

}  // namespace

// His own voice message (blue) and a parent's (teal, with its transcript), downloaded from the
// simulator, idle and playing.
void VoiceChipTest::demoVoiceMessagesPlayFromTheSimulator()
{
    DemoPage demo;
    auto log = std::make_shared<FakeAudioClipPlayer::Log>();
    QVERIFY(demo.open());
    // Replaces the real player that open() handed in with the inputs, so it has to come after
    // open() and before the first toggle.
    demo.page->voicePlayback()->setPlayerFactory(
        [log] { return std::make_unique<FakeAudioClipPlayer>(log); });
    // A fixed clock, in microseconds (milliseconds times 1000), keeps what the bubbles paint from
    // it the same from run to run.
    demo.page->findChild<chat::MessageBubbleDelegate*>()->setClock(
        [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 20, 3)).toMSecsSinceEpoch() * 1000; });
    chat::ChatMessageView* view = demo.view();
    const QModelIndex mine = demo.rowOf("gm-1002-voice-2");
    const QModelIndex theirs = demo.rowOf("gm-1002-voice-1");
    QVERIFY(mine.isValid() && theirs.isValid());
    view->scrollTo(mine);
    view->scrollTo(theirs);
    QCoreApplication::processEvents();
    // Own chips are blue, others' teal.
    const auto colours = [&](const QModelIndex& index) {
        const QImage shot = view->viewport()->grab(view->visualRect(index)).toImage();
        QSet<QRgb> seen;
        // Collects every colour of the row, with the alpha byte masked off so that a pixel
        // compares equal to a plain 0xRRGGBB constant. A solid fill keeps its exact colour;
        // blended edges just add others.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                seen.insert(shot.pixel(x, y) & 0xFFFFFF);
        return seen;
    };
    const QRgb teal = 0x0F766E;
    const QRgb blue = 0x2563EB;
    QVERIFY(colours(theirs).contains(teal));
    QVERIFY(!colours(mine).contains(teal));
    QVERIFY(colours(mine).contains(blue));
    saveShot(demo.page.get(), QStringLiteral("voice-chips-idle.png"));

    // Mine plays from the simulator's WAV; then the parent's plays and mine is paused.
    demo.toggle(mine);
    QTRY_VERIFY(demo.page->voicePlayback()->isPlaying(QStringLiteral("gm-1002-voice-2")));
    // players[0] belongs to mine, the first message started; its bytes must be the simulator's
    // file, and a WAV begins with RIFF.
    QVERIFY(log->players[0]->plays[0].bytes.startsWith("RIFF"));
    QCOMPARE(log->players[0]->plays[0].mimeType, QStringLiteral("audio/wav"));
    QCoreApplication::processEvents();
    saveShot(demo.page.get(), QStringLiteral("voice-chip-mine-playing.png"));
    demo.toggle(mine);
    demo.toggle(theirs);
    QTRY_VERIFY(demo.page->voicePlayback()->isPlaying(QStringLiteral("gm-1002-voice-1")));
    QCoreApplication::processEvents();
    saveShot(demo.page.get(), QStringLiteral("voice-chip-theirs-playing.png"));
    QVERIFY(demo.toasts.texts.isEmpty());
}

// The page's own player, where an audio output exists: the demo clip plays to its end and
// again; without one, the press ends in the no-device snack bar at once.
void VoiceChipTest::demoVoiceThroughTheRealPlayer()
{
    DemoPage demo;
    QVERIFY(demo.open());
    const QModelIndex mine = demo.rowOf("gm-1002-voice-2");
    const QString id = QStringLiteral("gm-1002-voice-2");
    VoiceMessagePlayback* playback = demo.page->voicePlayback();
    demo.toggle(mine);
    // Without a device the player refuses to play, and its message follows the playback prefix in
    // one toast. The chip must then be neither loading nor playing, and the rest of the case does
    // not apply.
    if (!QtAudioClipPlayer::hasAudioOutput()) {
        QTRY_COMPARE(demo.toasts.texts,
                     QStringList{QStringLiteral("播放语音失败：没有可用的音频输出设备")});
        QVERIFY(!playback->isLoading(id) && !playback->isPlaying(id));
        return;
    }
    // Real decoding on a real device takes its time, so these waits allow 10 seconds instead of
    // the default.
    QTRY_VERIFY_WITH_TIMEOUT(playback->isPlaying(id), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(playback->chip(id)->playerState, AudioClipPlayer::State::completed,
                              10000);
    demo.toggle(mine);
    QTRY_VERIFY_WITH_TIMEOUT(playback->isPlaying(id), 10000);
    QVERIFY(demo.toasts.texts.isEmpty());
}

QTEST_MAIN(VoiceChipTest)
#include "voice_chip_test.moc"
