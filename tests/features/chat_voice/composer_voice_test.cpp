// The composer's voice bar offscreen (time text, the three states' colours and texts, the red
// box) and the chat page's composer switching to it: the microphone starts and sends, the
// primary button cancels, the text field comes back.

#include "core/chat/chat_test_support.h"
#include "fake_voice_recorder.h"
#include "screenshot_harness.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/composer_voice_bar.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;
using taliro::chat::ComposerVoiceBar;

namespace {

// One group and two contacts without messages: enough for the page to select a conversation by
// itself, which the composer tests wait for before they click.
const char* kDocument = R"({
  "serviceGroups":[{"id":"g1","name":"一班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
  "groupMessages":[], "directMessages":[]
})";

// Both the bar test and the composer tests write through here, so the pictures land in the
// harness's scratch folder and no comparison depends on them.
void saveShot(const QPixmap& shot, const QString& name)
{
    ScreenshotHarness::inScratchFolder().savePicture(shot, name);
}

// Pixels of the wave area drawn in (nearly) the accent colour over the bar's fill.
int accentPixels(const QImage& image, const QRect& area, const QColor& accent)
{
    int count = 0;
    // QRect's bottom() and right() name the last pixel inside, so the inclusive loops visit
    // exactly width x height pixels: 142 x 24 = 3408 for the wave area.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // All three channels must be near at once. The recording fill (255,241,242) is only 35
            // away from the accent (220,38,38) in red, but 203 away in green, so plain fill is not
            // counted; the tolerance lets softened edges count.
            if (std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40
                && std::abs(c.blue() - accent.blue()) < 40)
                ++count;
        }
    return count;
}

}  // namespace

// Data-driven tests check the bar alone, then two tests drive a real chat page whose recorder is a
// fake. The fake can hold a start or a stop open, so the short-lived starting and sending states
// stay long enough to be checked.
class ComposerVoiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { taliro::testing::setUpAsTheClient(*qApp); }
    void timeText_data();
    void timeText();
    void barStates_data();
    void barStates();
    void statusTextShowsInTheComposer_data();
    void statusTextShowsInTheComposer();
    void composerSwitchesToTheVoiceBar();
};

// The rows stand on both sides of the minute change: 59 stays in the seconds, 75 is one minute and
// 15 seconds, and both parts keep two digits.
void ComposerVoiceTest::timeText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("under a minute") << 59 << "00:59";
    QTest::newRow("75") << 75 << "01:15";
    QTest::newRow("the limit") << 120 << "02:00";
}

void ComposerVoiceTest::timeText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(ComposerVoiceBar::timeText(seconds), text);
}

// Each row gives the three flags and what the bar must make of them: text and wave colour, status
// text and background.
void ComposerVoiceTest::barStates_data()
{
    QTest::addColumn<bool>("starting");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("sending");
    QTest::addColumn<QColor>("accent");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("fill");
    const QColor neutral(0xF8, 0xFA, 0xFC);
    const QColor redBox(0xFF, 0xF1, 0xF2);
    QTest::newRow("starting") << true << false << false << QColor(0x66, 0x70, 0x85)
                              << "正在启动麦克风..." << neutral;
    QTest::newRow("recording") << false << true << false << QColor(0xDC, 0x26, 0x26)
                               << "正在录音，再点麦克风发送" << redBox;
    QTest::newRow("sending") << false << false << true << QColor(0x25, 0x63, 0xEB)
                             << "正在发送语音..." << neutral;
    // Sending wins the text and colour; the red box follows the recording flag alone.
    QTest::newRow("sending while flagged recording")
        << false << true << true << QColor(0x25, 0x63, 0xEB) << "正在发送语音..." << redBox;
}

void ComposerVoiceTest::barStates()
{
    QFETCH(bool, starting);
    QFETCH(bool, recording);
    QFETCH(bool, sending);
    QFETCH(QColor, accent);
    QFETCH(QString, status);
    QFETCH(QColor, fill);
    // The bar is never shown: grab() renders a hidden widget as well, so this test needs no window
    // on a screen.
    ComposerVoiceBar bar;
    bar.resize(520, ComposerVoiceBar::kHeight);
    // 75 seconds in every row, so the time part of the accessible name is 01:15 whatever the
    // state.
    bar.setState(starting, recording, sending, 75);
    // The literal pins kHeight, because the sample points below are chosen for 50 px: row 25 is
    // the middle, and the wave's 24 rows leave 13 above and below.
    QCOMPARE(bar.height(), 50);
    QCOMPARE(bar.accentColor(), accent);
    QCOMPARE(bar.statusText(), status);
    QCOMPARE(bar.accessibleName(), QStringLiteral("01:15 ") + status);
    const QPixmap shot = bar.grab();
    saveShot(shot,
             QStringLiteral("voice_bar_%1.png")
                 .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
    const QImage image = shot.toImage();
    // Six pixels from the right edge, at x = 514, nothing but the background may be drawn, so the
    // pixel shows the fill itself.
    QCOMPARE(image.pixelColor(bar.width() - 6, 25), fill);
    // The wave (142 x 24 after the icon) is drawn in the accent colour.
    QVERIFY(accentPixels(image, QRect(44, 13, 142, 24), accent) > 40);
    // The status text is painted: the right half of the bar is not plain fill.
    bool painted = false;
    for (int x = 260; x < 500 && !painted; ++x)
        for (int y = 15; y < 35 && !painted; ++y)
            painted = image.pixelColor(x, y) != fill;
    QVERIFY(painted);
    // layoutAt works out the arrangement for a given width, so the text that would be shown can be
    // compared without reading pixels.
    QCOMPARE(bar.layoutAt(bar.width()).shownStatus, status);
    QVERIFY(!bar.layoutAt(bar.width()).twoLines);
    // The composer of a 1280 px window (208 px between its buttons) keeps the time and the whole
    // status text: the status goes below icon, wave and time.
    bar.resize(208, ComposerVoiceBar::kHeight);
    const ComposerVoiceBar::Layout narrow = bar.layoutAt(bar.width());
    QVERIFY(narrow.twoLines);
    QCOMPARE(narrow.shownStatus, status);
    // The time ends at least 8 px before the right edge and the wave ends no later than the time
    // begins, so the parts of the upper line do not overlap.
    QVERIFY(narrow.time.right() <= bar.width() - 8 && narrow.status.right() <= bar.width());
    QVERIFY(narrow.wave.right() <= narrow.time.left());
    // The different prefix keeps the narrow picture from overwriting the wide one of the same row.
    saveShot(bar.grab(),
             QStringLiteral("voice_bar_narrow_%1.png")
                 .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
}

void ComposerVoiceTest::statusTextShowsInTheComposer_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whole");
    // The page's width in windows of 1280 (beside the rail), 1600 and 800 px.
    QTest::newRow("1280") << 1184 << true;
    QTest::newRow("1600") << 1504 << true;
    QTest::newRow("800") << 800 << false;  // the narrowest conversation column
}

void ComposerVoiceTest::statusTextShowsInTheComposer()
{
    QFETCH(int, width);
    QFETCH(bool, whole);
    // Declared before the page, so the page is destroyed first, while the fixture behind its
    // inputs still exists.
    ChatFixture f(kDocument);
    chat::ChatWorkspacePage page(nullptr);
    page.resize(width, 700);
    page.show();
    ChatController* chat = page.controller();
    // The fake goes in before the inputs and the first click, so the recording started below runs
    // on it and not on a real microphone.
    chat->voiceMessages().setRecorder(std::make_unique<FakeVoiceRecorder>());
    // With an hour between ticks the timer cannot fire during the test, so the shown time does not
    // change by itself.
    chat->voiceMessages().setTickInterval(std::chrono::hours(1));
    page.setInputs(f.inputs());
    QTRY_VERIFY(chat->selectedId() && !chat->isLoadingMessages());
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("chat-microphone-button")),
                      Qt::LeftButton);
    QTRY_VERIFY(chat->voiceMessages().isRecording());
    auto* bar = page.findChild<ComposerVoiceBar*>(QStringLiteral("chat-voice-bar"));
    QVERIFY(bar->isVisible());
    const ComposerVoiceBar::Layout layout = bar->layoutAt(bar->width());
    const QString status = QStringLiteral("正在录音，再点麦克风发送");
    if (whole) {
        QCOMPARE(layout.shownStatus, status);
    } else {
        // At most cut, never gone: its beginning is there.
        const QString kept = layout.shownStatus.endsWith(u'…') ? layout.shownStatus.chopped(1)
                                                               : layout.shownStatus;
        // A cut text loses its ellipsis before the comparison: "正在录音…" becomes "正在录音", which has
        // the 4 characters asked for and begins the full status.
        QVERIFY2(kept.size() >= 4 && status.startsWith(kept), qPrintable(layout.shownStatus));
    }
    QVERIFY(layout.status.right() <= bar->width());
    saveShot(page.grab(), QStringLiteral("composer_recording_%1.png").arg(width));
}

// Walks one page through starting, recording and cancelling, then through a second recording that
// is sent. The steps build on each other, so their order matters.
void ComposerVoiceTest::composerSwitchesToTheVoiceBar()
{
    ChatFixture f(kDocument);
    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    auto fake = std::make_unique<FakeVoiceRecorder>();
    // The plain pointer is taken before the move gives the recorder to the voice messages; the
    // test steers the fake through it afterwards.
    FakeVoiceRecorder* recorder = fake.get();
    ChatController* chat = page.controller();
    chat->voiceMessages().setRecorder(std::move(fake));
    chat->voiceMessages().setTickInterval(std::chrono::hours(1));
    page.setInputs(f.inputs());
    QTRY_VERIFY(chat->selectedId() && !chat->isLoadingMessages());

    auto* field = page.findChild<QPlainTextEdit*>(QStringLiteral("chat-composer-field"));
    auto* microphone = page.findChild<QPushButton*>(QStringLiteral("chat-microphone-button"));
    auto* primary = page.findChild<QPushButton*>(QStringLiteral("chat-send-button"));
    auto* attach = page.findChild<QPushButton*>(QStringLiteral("chat-attach-button"));
    auto* bar = page.findChild<ComposerVoiceBar*>(QStringLiteral("chat-voice-bar"));
    QVERIFY(field && microphone && primary && attach && bar);
    QVERIFY(microphone->isEnabled());
    QCOMPARE(microphone->accessibleName(), QStringLiteral("语音消息"));
    QVERIFY(!bar->isVisible());
    // Without a draft the check below that the field is empty during recording would prove
    // nothing.
    field->setPlainText(QStringLiteral("草稿"));

    // Starting: the bar replaces the field, the microphone waits, the primary button cancels.
    recorder->holdStart = true;
    QTest::mouseClick(microphone, Qt::LeftButton);
    QCOMPARE(recorder->starts, 1);
    QVERIFY(bar->isVisible());
    QVERIFY(!field->isVisible());
    QVERIFY(field->toPlainText().isEmpty());
    QVERIFY(!microphone->isEnabled());
    QVERIFY(!attach->isEnabled());
    QCOMPARE(primary->text(), QStringLiteral("取消"));
    QCOMPARE(primary->accessibleName(), QStringLiteral("取消"));
    QVERIFY(primary->isEnabled());
    QCOMPARE(bar->statusText(), QStringLiteral("正在启动麦克风..."));

    // The hold is lifted before the release, so the second recording further down starts without
    // being held.
    recorder->holdStart = false;
    recorder->release();
    QTRY_VERIFY(chat->voiceMessages().isRecording());
    QVERIFY(microphone->isEnabled());
    // Each tick stands for one second, so 75 direct calls give 01:15 without waiting for a clock.
    for (int i = 0; i < 75; ++i)
        chat->voiceMessages().tick();
    QCOMPARE(bar->accessibleName(), QStringLiteral("01:15 正在录音，再点麦克风发送"));
    saveShot(page.grab(), QStringLiteral("composer_recording.png"));

    // The primary button cancels; the field and "发送" come back.
    QTest::mouseClick(primary, Qt::LeftButton);
    QCOMPARE(recorder->cancels, 1);
    QVERIFY(!bar->isVisible());
    QVERIFY(field->isVisible());
    QCOMPARE(primary->text(), QStringLiteral("发送"));
    QVERIFY(attach->isEnabled());

    // Sending: the microphone and the cancel button wait until it is done.
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .reply(200, R"({"id":"v1","groupId":"g1"})");
    QTest::mouseClick(microphone, Qt::LeftButton);
    QTRY_VERIFY(chat->voiceMessages().isRecording());
    // Holding the stop keeps the voice message in its finishing phase, during which neither a
    // second stop nor a cancel may be possible.
    recorder->holdStop = true;
    QTest::mouseClick(microphone, Qt::LeftButton);
    QVERIFY(chat->voiceMessages().isFinishing());
    QVERIFY(!microphone->isEnabled());
    QVERIFY(!primary->isEnabled());
    QCOMPARE(bar->statusText(), QStringLiteral("正在发送语音..."));
    saveShot(page.grab(), QStringLiteral("composer_sending.png"));
    recorder->release();
    // The end of the voice activity and the end of the send are separate conditions; both are
    // awaited so that no request is under way when page and server go.
    QTRY_VERIFY(!chat->voiceMessages().isActive());
    QTRY_VERIFY(!chat->sends().isSending());
    QVERIFY(field->isVisible());
}

// The macro supplies main with the application object that widgets need. The moc file is included
// below because a class with Q_OBJECT is declared in this source file.
QTEST_MAIN(ComposerVoiceTest)
#include "composer_voice_test.moc"
