// The meeting room page offscreen (columns, controls while busy, what is absent, closing once,
// tiles kept across notifications) and the local media engine (queued entry, refusals, the
// camera placeholder).

#include "core/api/api_client.h"
#include "features/meetings/native_trtc_meeting_page.h"
#include "fake_platform_server.h"
#include "fake_trtc_cloud.h"
#include "json_fixture.h"
#include "offscreen_screens.h"
#include "platform/gui/local_trtc_cloud.h"
#include "platform/gui/qt_window_placer.h"
#include "platform/gui/trtc_video_view.h"
#include "ui/glyph_icons.h"
#include "screenshot_harness.h"
#include "wait_for.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStackedLayout>
#include <QDialog>
#include <QScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace taliro;
using namespace taliro::meetings;
using namespace taliro::testing;

namespace {

// Credentials of a group member who may end the meeting and record it. The literal is two adjacent
// raw strings that the language joins into one JSON object.
const char kCredentials[]
    = R"({"sdkAppId":1400000001,"userId":"u1","userSig":"s","roomId":8801,"meetingId":"ms-1",)"
      R"("meetingEntryId":"E1","canEnd":true,"recordingReady":true})";

// Keeps the last text handed to it, whatever its name suggests, so a test can compare what the
// copy button wrote.
class NullClipboard : public ClipboardSink
{
public:
    QString text;
    void setText(const QString& value) override { text = value; }
};

// Writes errors, entries and exits down as short strings in the order they arrive. The remote user
// calls leave no trace, so the length of the list counts only those three kinds.
struct Listened : TrtcCloudListener
{
    QStringList heard;
    void onError(int code, const QString& message) override
    {
        heard << QStringLiteral("error %1 %2").arg(code).arg(message);
    }
    void onEnterRoom(qint64 result) override
    {
        // A result above 0 means the room was entered; anything else keeps its number, so a
        // refusal of -1 reads "enter -1".
        heard << (result > 0 ? "enter ok" : QStringLiteral("enter %1").arg(result));
    }
    void onExitRoom(int reason) override { heard << QStringLiteral("exit %1").arg(reason); }
    void onRemoteUserEnterRoom(const QString&) override { }
    void onRemoteUserLeaveRoom(const QString&, int) override { }
    void onUserVideoAvailable(const QString&, bool) override { }
    void onUserSubStreamAvailable(const QString&, bool) override { }
    void onUserAudioAvailable(const QString&, bool) override { }
};

// The window's place as the X server has it; none on a platform without an X server.
std::optional<QRect> xServerGeometry(QWidget* window)
{
    // Null when the application runs on another platform plugin, such as offscreen.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    // The window's own handle: changing the stay-on-top flag makes a new X window, which the
    // widget's cached id does not follow.
    if (!window->windowHandle())
        return std::nullopt;
    const auto id = xcb_window_t(window->windowHandle()->winId());
    // The x and y of this reply are relative to the parent window, which can be a window manager's
    // frame. So only size and root are taken from it, and the position comes from translating the
    // window's own 0,0 to the root.
    xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    // A failed request gives a null reply; the error itself is discarded by the nullptr argument.
    if (!geometry)
        return std::nullopt;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr);
    std::optional<QRect> place;
    if (at)
        place = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    // xcb replies are allocated with malloc and belong to the caller. A null "at" may be passed to
    // free, so the failed translation needs no branch of its own.
    std::free(at);
    std::free(geometry);
    return place;
}

// Guards the comparisons with the X server: on other platforms xServerGeometry gives nothing and
// they would fail.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

// Each test gets a new fake server, API client and media provider from init(). Most then build a
// page on them, drive it through its buttons' object names and read the outcome from the
// controller, the provider's log or the server's requests. Both the page's work and the fakes'
// answers can arrive later through the event loop, hence the many QTRY checks.
class MeetingRoomPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void columnsFollowWidth();
    void busyLeavesOnlyCopy();
    void absentControlsAndCount();
    void backClosesWithFalseOnce();
    void tilesAreKept();
    void cameraOffIsCrossedOut();
    void localEngineEntry_data();
    void localEngineEntry();
    void localEnginePlaceholder();
    void shareDialogSendsTickOrder();
    void windowPlacerMovesTheRoomWindow();
    void compactWindowHoldsTheCard();
    void pickersFitTheScreen();
    void screenshots();

private:
    // Replaces m_page and returns a borrowed pointer, good until the next makePage() or cleanup().
    NativeTrtcMeetingPage* makePage(const QString& credentials, const QString& kind = "group");
    QPushButton* button(const QString& name) const;
    // The room of group g1 with the test's credentials, through the fake server.
    MeetingRoomInputs groupRoomInputs() const;

    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<FakeTrtcCloudProvider> m_provider;
    FakeWindowPlacer m_placer;
    NullClipboard m_clipboard;
    // Declared last, so it would be destroyed first even without cleanup(); the page works with
    // plain pointers to the provider, placer and clipboard above.
    std::unique_ptr<NativeTrtcMeetingPage> m_page;
};

void MeetingRoomPageTest::init()
{
    m_server = std::make_unique<FakePlatformServer>();
    // The page sends session updates by itself, for instance one when it joins, so their answer
    // must be ready before a page exists.
    m_server->on("PUT", "/api/trtc/session/*").reply(200, "{}");
    // The server comes first because the client needs its base URL.
    m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    m_provider = std::make_unique<FakeTrtcCloudProvider>();
}

MeetingRoomInputs MeetingRoomPageTest::groupRoomInputs() const
{
    MeetingRoomInputs inputs;
    // The operations come from m_api, so init() must have run.
    inputs.operations = m_api->pageOperations();
    inputs.credentials = fixtureObject(kCredentials);
    inputs.conversationKind = "group";
    inputs.conversationId = "g1";
    return inputs;
}

void MeetingRoomPageTest::cleanup()
{
    // The page goes first because it uses all the others; the client goes before the server it
    // talks to.
    m_page.reset();
    m_api.reset();
    m_server.reset();
    m_provider.reset();
}

NativeTrtcMeetingPage* MeetingRoomPageTest::makePage(const QString& credentials,
                                                     const QString& kind)
{
    MeetingRoomInputs inputs;
    inputs.operations = m_api->pageOperations();
    // fixtureObject gets a pointer into a temporary byte array, which lives until the end of this
    // statement.
    inputs.credentials = fixtureObject(credentials.toUtf8().constData());
    inputs.conversationKind = kind;
    inputs.conversationId = "g1";
    // g1 is the room's own group and g2 is another one, so there is a group the meeting can be
    // shared to.
    inputs.groups = {fixtureObject(R"({"id":"g1"})"),
                     fixtureObject(R"({"id":"g2","name":"二群","memberIds":["a"]})")};
    // The old page is destroyed before the new one is built. The assignment alone would build the
    // new page first, and for a moment two pages would use the same provider.
    m_page.reset();
    m_page = std::make_unique<NativeTrtcMeetingPage>(std::move(inputs), m_provider.get(), nullptr,
                                                     &m_placer, &m_clipboard);
    m_page->resize(1280, 800);
    m_page->show();
    return m_page.get();
}

QPushButton* MeetingRoomPageTest::button(const QString& name) const
{
    return m_page->findChild<QPushButton*>(name);
}

// Pins the exact border between the two layouts: 1181 px is the first width with three columns and
// 1180 px the last with two.
void MeetingRoomPageTest::columnsFollowWidth()
{
    makePage(kCredentials);
    m_page->resize(1181, 700);
    QTRY_COMPARE(m_page->gridColumns(), 3);
    m_page->resize(1180, 700);
    QTRY_COMPARE(m_page->gridColumns(), 2);
}

void MeetingRoomPageTest::busyLeavesOnlyCopy()
{
    // The hold must come before the page is made: it keeps the entry into the room pending, so the
    // page stays busy until release().
    m_provider->hold();
    makePage(kCredentials);
    QVERIFY(m_page->controller()->busy());
    const QStringList names
        = {"meeting-mic",    "meeting-camera", "meeting-screen", "meeting-record",
           "meeting-invite", "meeting-share",  "meeting-end",    "meeting-leave"};
    // The same list is checked again after the release, so every control locked here must also
    // come back.
    for (const QString& name : names)
        QVERIFY2(!button(name)->isEnabled(), qPrintable(name));
    QVERIFY(button("meeting-copy")->isEnabled());
    button("meeting-copy")->click();
    // The entry id and the room number are those of kCredentials; copying needs nothing from the
    // server, which is why it works while busy.
    QCOMPARE(m_clipboard.text, "Taliro视频会议\n会议入口：E1\n房间：8801");
    m_provider->release();
    QTRY_VERIFY(!m_page->controller()->busy());
    for (const QString& name : names)
        QVERIFY2(button(name)->isEnabled(), qPrintable(name));
}

void MeetingRoomPageTest::absentControlsAndCount()
{
    // This page differs from the usual one in two ways: the credentials lack canEnd and
    // recordingReady, and the conversation is a direct one.
    makePage(R"({"roomId":8801,"userId":"u1","meetingEntryId":"E1"})", "direct");
    QTRY_VERIFY(!m_page->controller()->busy());
    // isHidden() reads the widget's own flag, so the answer does not depend on whether its parents
    // are on screen.
    QVERIFY(button("meeting-end")->isHidden());
    QVERIFY(button("meeting-compact-end")->isHidden());
    QVERIFY(button("meeting-share")->isHidden());
    QVERIFY(!button("meeting-record")->isEnabled());
    // The local user counts too, so an otherwise empty room has 1 person.
    QCOMPARE(m_page->findChild<QLabel*>("meeting-room-count")->text(), "1 人");
    makePage(kCredentials);
    QVERIFY(!button("meeting-end")->isHidden());
    QVERIFY(!button("meeting-share")->isHidden());
    QCOMPARE(button("meeting-mic")->text(), "静音");
    QCOMPARE(button("meeting-camera")->text(), "关视频");
}

void MeetingRoomPageTest::backClosesWithFalseOnce()
{
    makePage(kCredentials);
    QTRY_VERIFY(!m_page->controller()->busy());
    QTRY_COMPARE(m_server->requests().size(), 1);  // the joining microphone update
    // Emptied only after the joining update has arrived; otherwise that request could fall into
    // the count below.
    m_server->clearRequests();
    QSignalSpy closed(m_page.get(), &NativeTrtcMeetingPage::closed);
    auto* back = m_page->findChild<QToolButton*>("meeting-room-back");
    QCOMPARE(back->accessibleName(), "返回聊天");
    back->click();
    // The second click must not signal again: the receiver may already be closing the page after
    // the first.
    back->click();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed[0][0].toBool(), false);
    m_page.reset();  // disposal exits the room without a session update
    // A request sent now is queued behind any update the disposal would have sent.
    m_server->on("GET", "/api/after-disposal").replyJson(200, JsonObject{});
    waitForTask(m_api->get(QStringLiteral("/api/after-disposal")));
    // The single request is the probe just sent, so the disposal sent none.
    QCOMPARE(m_server->requests().size(), 1);
    // The provider outlives the page, so its log can still be read after the disposal.
    QVERIFY(m_provider->log().contains("destroySharedInstance"));

    // Leave closes with true.
    makePage(kCredentials);
    QTRY_VERIFY(!m_page->controller()->busy());
    QSignalSpy left(m_page.get(), &NativeTrtcMeetingPage::closed);
    button("meeting-leave")->click();
    // Leaving is waited for, while the back button's signal above is there as soon as the click
    // returns.
    QTRY_COMPARE(left.size(), 1);
    QCOMPARE(left[0][0].toBool(), true);
}

void MeetingRoomPageTest::tilesAreKept()
{
    makePage(kCredentials);
    QTRY_VERIFY(!m_page->controller()->busy());
    FakeTrtcCloud* cloud = m_provider->cloud();
    cloud->emitRemoteUserEnter("u2");
    QTRY_VERIFY(m_page->tileFor("u2"));
    MeetingTile* tile = m_page->tileFor("u2");
    const int viewId = tile->view()->viewId();
    // Waits until the local preview runs in the first video view of the page, so that start-up is
    // over before the remote video begins to change.
    QTRY_VERIFY(
        m_provider->log().contains(QStringLiteral("startLocalPreview front=true %1")
                                       .arg(m_page->findChild<TrtcVideoView*>()->viewId())));
    // Even steps turn the video on and odd ones off: 10 times each, ending off. Hence at least 10
    // stops in the log.
    for (int i = 0; i < 20; ++i)
        cloud->emitVideoAvailable("u2", i % 2 == 0);
    QTRY_VERIFY(m_provider->log().count("stopRemoteView u2 big") >= 10);
    // The tile must be the same object with the same view id, because the engine is told where to
    // draw by that id; a rebuilt tile would have another one.
    QCOMPARE(m_page->tileFor("u2"), tile);
    QCOMPARE(tile->view()->viewId(), viewId);
    // The local user and u2.
    QCOMPARE(m_page->findChild<QLabel*>("meeting-room-count")->text(), "2 人");
    // The inputs hold no contact for u2, so the tile shows the id in place of a name.
    QCOMPARE(tile->nameText(), "u2");
}

// The camera control and the local tile's camera icon show the crossed-out camera while the
// camera is off, as the microphone's do while it is muted.
void MeetingRoomPageTest::cameraOffIsCrossedOut()
{
    makePage(kCredentials);
    // The cloud exists only once the page has obtained it from the provider, so it is awaited
    // before it is used.
    QTRY_VERIFY(m_provider->cloud() && !m_page->controller()->busy());
    m_provider->cloud()->emitEnterRoom(1);
    QTRY_VERIFY(m_page->controller()->joined());
    // QIcon has no comparison operator, so both sides are rendered at the same size and compared
    // as images.
    const auto iconOf
        = [](const QPushButton* button) { return button->icon().pixmap(18, 18).toImage(); };
    const auto glyph = [](ui::Glyph g, const QColor& color, int size) {
        return ui::glyphIcon(g, color).pixmap(size, size).toImage();
    };
    QPushButton* camera = button("meeting-camera");
    QCOMPARE(iconOf(camera), glyph(ui::Glyph::video, Qt::white, 18));
    QVERIFY(!m_page->controller()->cameraOff());
    camera->click();
    QTRY_VERIFY(m_page->controller()->cameraOff());
    QTRY_COMPARE(camera->text(), QStringLiteral("开视频"));
    QCOMPARE(iconOf(camera), glyph(ui::Glyph::videoOff, Qt::white, 18));
    QCOMPARE(iconOf(button("meeting-compact-camera")), glyph(ui::Glyph::videoOff, Qt::white, 18));
    QLabel* tileCamera = nullptr;
    // The label is looked up by its accessible name while the camera is off. The pointer is used
    // again after the camera is back on, so the tile must change this label and not replace it.
    for (QLabel* label : m_page->findChildren<QLabel*>()) {
        if (label->accessibleName() == QStringLiteral("摄像头已关闭"))
            tileCamera = label;
    }
    QVERIFY(tileCamera);
    // The tile draws its glyph at 16 px and in light red while off; the controls use 18 px and
    // stay white in both states.
    QCOMPARE(tileCamera->pixmap().toImage(),
             glyph(ui::Glyph::videoOff, QColor(0xfc, 0xa5, 0xa5), 16));
    camera->click();
    QTRY_VERIFY(!m_page->controller()->cameraOff());
    QTRY_COMPARE(camera->text(), QStringLiteral("关视频"));
    QCOMPARE(iconOf(camera), glyph(ui::Glyph::video, Qt::white, 18));
    QCOMPARE(tileCamera->accessibleName(), QStringLiteral("摄像头已开启"));
    QCOMPARE(tileCamera->pixmap().toImage(), glyph(ui::Glyph::video, Qt::white, 16));
}

void MeetingRoomPageTest::localEngineEntry_data()
{
    QTest::addColumn<qint64>("appId");
    QTest::addColumn<qint64>("roomId");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("userSig");
    QTest::addColumn<QString>("heard");
    QTest::newRow("valid") << qint64(1400000001) << qint64(8801) << "u1"
                           << "sig"
                           << "enter ok";
    // 4294967295 is the largest unsigned 32-bit number, and the row further down with one more
    // must be refused: cut to 32 bits it would become 0.
    QTest::newRow("largest room") << qint64(1) << qint64(4294967295LL) << "u1"
                                  << "sig"
                                  << "enter ok";
    QTest::newRow("room 0") << qint64(1) << qint64(0) << "u1"
                            << "sig"
                            << "enter -1";
    QTest::newRow("room too large") << qint64(1) << qint64(4294967296LL) << "u1"
                                    << "sig"
                                    << "enter -1";
    // This row and the next two each spoil one value and keep the rest valid, so a refusal can
    // only come from that value.
    QTest::newRow("no app id") << qint64(0) << qint64(8801) << "u1"
                               << "sig"
                               << "enter -1";
    QTest::newRow("no user") << qint64(1) << qint64(8801) << ""
                             << "sig"
                             << "enter -1";
    QTest::newRow("no signature") << qint64(1) << qint64(8801) << "u1"
                                  << ""
                                  << "enter -1";
}

void MeetingRoomPageTest::localEngineEntry()
{
    QFETCH(qint64, appId);
    QFETCH(qint64, roomId);
    QFETCH(QString, userId);
    QFETCH(QString, userSig);
    QFETCH(QString, heard);
    LocalTrtcCloud cloud;
    Listened listener;
    // The listener must be registered before entering, as the answer goes to the listeners the
    // engine knows.
    cloud.registerListener(&listener);
    TrtcParams params;
    params.sdkAppId = appId;
    params.roomId = roomId;
    params.userId = userId;
    params.userSig = userSig;
    cloud.enterRoom(params, TrtcAppScene::videoCall);
    QVERIFY(listener.heard.isEmpty());  // never inside the call
    // The whole list is compared, so one answer and nothing else may have arrived.
    QTRY_COMPARE(listener.heard, QStringList({heard}));
    // The exit is announced through the queue like the entry. Unregistering before the queue runs
    // must drop it, so after draining, the list still holds only the entry.
    cloud.exitRoom();
    cloud.unRegisterListener(&listener);  // the queued exit is dropped
    drainPostedEvents();
    QCOMPARE(listener.heard.size(), 1);
}

void MeetingRoomPageTest::localEnginePlaceholder()
{
    LocalTrtcCloud cloud;
    TrtcVideoView view;
    view.resize(320, 200);
    view.show();
    // The engine finds the widget through its view id; the test passes no widget pointer.
    cloud.startLocalPreview(true, view.viewId());
    // Offscreen there is no camera.
    QCOMPARE(view.placeholder(), "未检测到摄像头");
    // Muting replaces the text about the missing camera, so the switched-off state wins over the
    // missing device.
    cloud.muteLocalVideo(TrtcVideoStreamType::big, true);
    QCOMPARE(view.placeholder(), "摄像头已关闭");
    QVERIFY(!view.hasFrame());
    const auto sources = waitForTask(cloud.getScreenCaptureSources(QSize(220, 140), QSize(32, 32)));
    QVERIFY(sources && !sources->isEmpty());
    // A screen must come first in the list, even on the offscreen platform.
    QCOMPARE(sources->first().kind, TrtcScreenSourceKind::screen);
}

void MeetingRoomPageTest::shareDialogSendsTickOrder()
{
    m_server->on("POST", "/api/group-meeting-share").reply(200, "{}");
    MeetingRoomInputs inputs = groupRoomInputs();
    // g1 is the source and must not be offered. gA's memberIds is a string instead of a list and
    // counts as 0 people; gB has no name and gets the general label.
    inputs.groups = {fixtureObject(R"({"id":"g1"})"),
                     fixtureObject(R"({"id":"gA","name":"A 群","memberIds":"x"})"),
                     fixtureObject(R"({"id":"gB","name":"","memberIds":["a","b"]})")};
    m_page = std::make_unique<NativeTrtcMeetingPage>(std::move(inputs), m_provider.get(), nullptr,
                                                     &m_placer, &m_clipboard);
    m_page->resize(1280, 800);
    m_page->show();
    QTRY_VERIFY(!m_page->controller()->busy());
    button("meeting-share")->click();
    QDialog* dialog = nullptr;
    // The assignment inside the condition is repeated on every try, so the pointer is fresh when
    // the dialog opens after the click.
    QTRY_VERIFY((dialog = m_page->findChild<QDialog*>("meeting-share-dialog"))
                && dialog->isVisible());
    // findChildren follows the order in which the boxes were added, here that of the groups: gA,
    // then gB.
    const QList<QCheckBox*> boxes = dialog->findChildren<QCheckBox*>();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0]->text(), "A 群\n0 人");
    QCOMPARE(boxes[1]->text(), "服务群\n2 人");
    QPushButton* share = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "分享")
            share = b;
    QVERIFY(share && !share->isEnabled());
    // The ticks go gB on, gA on, gA off, gA on. With gA off the button stays enabled because gB is
    // still ticked.
    boxes[1]->click();
    boxes[0]->click();
    boxes[0]->click();
    QVERIFY(share->isEnabled());
    boxes[0]->click();
    share->click();
    QTRY_COMPARE(m_server->count("POST", "/api/group-meeting-share"), 1);
    // The targets stand in the order of ticking, gB before gA, although the dialog lists gA first.
    // The room number of the credentials, 8801, is sent as a string.
    QCOMPARE(
        m_server->requestsTo("POST", "/api/group-meeting-share")[0].body,
        QByteArray(
            R"({"sourceGroupId":"g1","targetGroupIds":["gB","gA"],"roomId":"8801","meetingEntryId":"E1"})"));
    QTRY_COMPARE(m_page->controller()->statusText(), "会议已分享至 2 个服务群");
}

void MeetingRoomPageTest::windowPlacerMovesTheRoomWindow()
{
    QWidget window;
    // The minimum is larger than the compact size, so the placer has to lift it to shrink the
    // window and put it back afterwards, as the last checks ask.
    window.setMinimumSize(900, 600);
    auto* inner = new QWidget(&window);
    window.setGeometry(100, 80, 1280, 800);
    // The placer is given an inner widget and must act on the top-level window around it.
    QtWindowPlacer placer(inner);
    QVERIFY(!placer.windowPresent());
    window.show();
    QVERIFY(placer.windowPresent());
    QCOMPARE(placer.windowBounds(), std::optional<QRect>(QRect(100, 80, 1280, 800)));
    const QRect compact = compactWindowBounds(placer.screenArea());
    placer.place(compact, true);
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // 420 x 270 is below the 900 x 600 minimum, so this size is reached only if the minimum is out
    // of the way.
    QCOMPARE(window.geometry().size(), QSize(420, 270));
    placer.place(restoredWindowBounds(QRect(100, 80, 1280, 800)), false);
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window.minimumSize(), QSize(900, 600));
    QCOMPARE(window.geometry().size(), QSize(1280, 800));
}

// The room in a window built as the client's: a main window whose central widget stacks the
// shell (whose layout asks for a large minimum size, as the real one does) under the room. Sharing
// shrinks the top-level window to 420 x 270, 18 from the right and top edges, with every control
// of the 380-wide card inside it; expanding and stopping give the old place back. Under Xvfb
// (QT_QPA_PLATFORM=xcb) the size and place are read back from the X server.
void MeetingRoomPageTest::compactWindowHoldsTheCard()
{
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* stack = new QStackedLayout(central);
    auto* shell = new QWidget(central);
    auto* shellLayout = new QVBoxLayout(shell);
    auto* content = new QWidget(shell);
    // A stacked layout takes the largest minimum of its pages, so the shell limits the window even
    // while the room covers it: 838 x 587 against the 420 x 270 to be reached.
    content->setMinimumSize(838, 587);
    shellLayout->addWidget(content);
    stack->addWidget(shell);
    MeetingRoomInputs inputs = groupRoomInputs();
    // Here the page owns its placer through a unique_ptr, unlike the pages with the fake one; the
    // page itself belongs to its Qt parent.
    auto* room = new NativeTrtcMeetingPage(std::move(inputs), m_provider.get(), central,
                                           std::make_unique<QtWindowPlacer>(central), &m_clipboard);
    stack->addWidget(room);
    stack->setCurrentWidget(room);
    window.setCentralWidget(central);
    const QRect normal(60, 40, 1100, 700);
    window.setGeometry(normal);
    window.show();
    // An X server shows and places windows in its own time, so nothing is measured before the
    // window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(m_provider->cloud() && !room->controller()->busy());
    m_provider->cloud()->emitEnterRoom(1);
    QTRY_VERIFY(room->controller()->joined());
    QVERIFY(window.minimumSize().width() >= 838);  // the shell's minimum holds the window
    if (onX11())
        QTRY_COMPARE(xServerGeometry(&window), std::optional<QRect>(normal));
    // The sources are set before sharing starts because the picker lists them; with one screen
    // there is one tile to click.
    m_provider->cloud()->setSources(QList<TrtcScreenSource>{
        {TrtcScreenSourceKind::screen, 1, QStringLiteral("屏幕 1"), 1280, 800}});

    const QRect area = window.screen()->availableGeometry();
    // 438 is the width of 420 plus the margin of 18. In an area 800 wide starting at 0,0 the
    // window begins at x = 362 and ends at 782, which leaves 18 to the right edge.
    const QRect compact(area.x() + area.width() - 438, area.y() + 18, 420, 270);
    // Starts a share with the given button, picks the source and checks window and card. It is
    // used twice, because the second share must shrink the window as well as the first did.
    const auto share = [&](const QString& control) {
        room->findChild<QPushButton*>(control)->click();
        QDialog* picker = nullptr;
        QTRY_VERIFY((picker = room->findChild<QDialog*>("meeting-source-picker"))
                    && picker->isVisible());
        picker->findChild<QPushButton*>("meeting-source-tile")->click();
        // The view turns compact after a source is picked, not when the picker opens.
        QTRY_VERIFY(room->controller()->compactView());
        QTRY_COMPARE(window.geometry(), compact);
        if (onX11())
            QTRY_COMPARE(xServerGeometry(&window), std::optional<QRect>(compact));
        auto* card = room->findChild<QWidget*>("meeting-compact-card");
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(card->width(), 380);
        const QRect inside = window.rect();
        // The card's corner is mapped into the window's coordinates first, since its own position
        // is relative to its parent.
        QVERIFY2(inside.contains(QRect(card->mapTo(&window, QPoint(0, 0)), card->size())),
                 qPrintable(QStringLiteral("card at %1,%2 %3x%4")
                                .arg(card->mapTo(&window, QPoint(0, 0)).x())
                                .arg(card->mapTo(&window, QPoint(0, 0)).y())
                                .arg(card->width())
                                .arg(card->height())));
        int controls = 0;
        for (QAbstractButton* button : card->findChildren<QAbstractButton*>()) {
            // Buttons hidden by the page are left out, so a control that does not apply neither
            // needs room nor enters the count.
            if (!button->isVisibleTo(&window))
                continue;
            ++controls;
            const QRect at(button->mapTo(&window, QPoint(0, 0)), button->size());
            QVERIFY2(inside.contains(at), qPrintable(button->objectName()));
        }
        // The end button is among them because the credentials have canEnd.
        QCOMPARE(controls, 6);  // expand, microphone, camera, stop sharing, end, leave
    };

    share("meeting-screen");
    if (const auto shots = ScreenshotHarness::whenAsked("TALIRO_SCREENSHOTS");
        shots.enabled() && onX11())
        QVERIFY(shots.saveWholeScreen(&window, "meeting-compact-x11-screen.png"));
    // Expanding only leaves the compact view; the share goes on, which is why the same button
    // stops it further down.
    room->findChild<QToolButton*>("meeting-expand")->click();
    QVERIFY(!room->controller()->compactView());
    QTRY_COMPARE(window.geometry(), normal);
    if (onX11())
        QTRY_COMPARE(xServerGeometry(&window), std::optional<QRect>(normal));
    QTRY_VERIFY(window.minimumSize().width() >= 838);  // the layouts have the minimum back

    // Sharing again and stopping from the card.
    room->findChild<QPushButton*>("meeting-screen")->click();  // stops the running share
    QTRY_VERIFY(!room->controller()->screenSharing());
    share("meeting-screen");
    room->findChild<QPushButton*>("meeting-compact-stop")->click();
    // Stopping from the card ends the share and the compact view together, so no separate
    // expanding is needed.
    QTRY_VERIFY(!room->controller()->screenSharing() && !room->controller()->compactView());
    QTRY_COMPARE(window.geometry(), normal);
    if (onX11())
        QTRY_COMPARE(xServerGeometry(&window), std::optional<QRect>(normal));
}

// The room's pickers (what to share, whom to invite, where to share the meeting) open within a
// small screen (run at 800x600 too): their lists scroll, their buttons stay on it.
void MeetingRoomPageTest::pickersFitTheScreen()
{
    // Declared before the page, so it outlives the page that uses it.
    LocalTrtcCloudProvider provider;
    MeetingRoomInputs inputs = groupRoomInputs();
    // 30 contacts and 30 groups make lists too long for a small screen unless they scroll. The
    // group with i = 1 is g1, the room's own.
    for (int i = 0; i < 30; ++i) {
        inputs.contacts.push_back(fixtureObject(
            QStringLiteral(R"({"id":"t%1","name":"老师%1","role":"teacher"})").arg(i).toUtf8()));
        inputs.groups.push_back(fixtureObject(
            QStringLiteral(R"({"id":"g%1","name":"服务群%1","memberIds":["a"]})").arg(i).toUtf8()));
    }
    NativeTrtcMeetingPage page(std::move(inputs), &provider, nullptr, &m_placer, &m_clipboard);
    // Small enough to fit an 800 x 600 screen itself.
    page.resize(780, 560);
    page.show();
    QTRY_VERIFY(page.controller()->joined());
    const QRect screen = page.screen()->availableGeometry();
    // Each pair names the button and the dialog it opens. The local engine provides its own
    // sources, so the first picker needs no setup.
    for (const auto& [button, name] :
         {std::pair{"meeting-screen", "meeting-source-picker"},
          std::pair{"meeting-invite", "meeting-invite-dialog"},
          std::pair{"meeting-share", "meeting-share-dialog"}}) {
        page.findChild<QPushButton*>(button)->click();
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = page.findChild<QDialog*>(name)) && dialog->isVisible());
        QVERIFY2(dialog->height() <= screen.height() && dialog->width() <= screen.width(),
                 qPrintable(QStringLiteral("%1: %2x%3 on %4x%5")
                                .arg(name)
                                .arg(dialog->width())
                                .arg(dialog->height())
                                .arg(screen.width())
                                .arg(screen.height())));
        dialog->reject();
        // The next button may be clicked only when this dialog is gone, be it deleted or hidden.
        // If it was deleted, findChild gives null and the old pointer is not touched.
        QTRY_VERIFY(!page.findChild<QDialog*>(name) || !dialog->isVisible());
    }
}

void MeetingRoomPageTest::screenshots()
{
    const auto shots = ScreenshotHarness::whenAsked("TALIRO_SCREENSHOTS");
    // Without the variable the test is skipped, so ordinary runs write no pictures.
    if (!shots.enabled())
        QSKIP("set TALIRO_SCREENSHOTS to a folder to write the room's screenshots");
    LocalTrtcCloudProvider provider;
    MeetingRoomInputs inputs = groupRoomInputs();
    inputs.contacts = {fixtureObject(R"({"id":"t1","name":"王老师","role":"teacher"})"),
                       fixtureObject(R"({"id":"p1","name":"陈家长","role":"parent"})"),
                       fixtureObject(R"({"id":"s1","name":"李同学","role":"student"})")};
    inputs.groups = {
        fixtureObject(R"({"id":"g1"})"),
        fixtureObject(R"({"id":"g2","name":"张子涵 · 高三正式专属群","memberIds":["a","b","c"]})"),
        fixtureObject(R"({"id":"g3","name":"陈可欣 · 体验课服务群","memberIds":["a","b"]})")};
    NativeTrtcMeetingPage page(std::move(inputs), &provider, nullptr, &m_placer, &m_clipboard);
    page.resize(1280, 800);
    page.show();
    QTRY_VERIFY(page.controller()->joined());
    // The page runs on this same shared instance, so what is posted to its dispatcher reaches the
    // page's listener.
    auto* cloud = qobject_cast<LocalTrtcCloud*>(waitForTask(provider.sharedInstance()));
    const QStringList people = {"王老师", "张子涵", "李同学", "陈家长"};
    for (int i = 0; i < people.size(); ++i) {
        const QString id = people[i];
        // People 0 and 2 get sound without video and 1 and 3 video without sound, so the picture
        // shows both kinds of tile.
        const bool on = i % 2 == 0;
        // The call runs later from the queue, so id and on are captured by value; references would
        // point to variables of a finished loop step.
        cloud->dispatcher().post([id, on](TrtcCloudListener& l) {
            l.onRemoteUserEnterRoom(id);
            l.onUserAudioAvailable(id, on);
            l.onUserVideoAvailable(id, !on);
        });
    }
    // The posted calls are handled by the event loop, so the picture waits until all four people
    // are in.
    QTRY_COMPARE(page.controller()->remoteUserCount(), 4);
    settle(&page);
    QVERIFY(shots.save(&page, "meeting-room-1280.png"));
    page.findChild<QPushButton*>("meeting-camera")->click();
    page.findChild<QPushButton*>("meeting-mic")->click();
    QTRY_VERIFY(page.controller()->cameraOff() && page.controller()->micMuted());
    QVERIFY(shots.save(&page, "meeting-room-camera-off.png"));
    // Both are switched back on, so the pictures that follow do not show the crossed-out state.
    page.findChild<QPushButton*>("meeting-camera")->click();
    page.findChild<QPushButton*>("meeting-mic")->click();
    QTRY_VERIFY(!page.controller()->cameraOff() && !page.controller()->micMuted());
    // Below 1181 px, so this picture shows the room without its three-column grid.
    page.resize(900, 600);
    settle(&page);
    QVERIFY(shots.save(&page, "meeting-room-900.png"));
    page.resize(1280, 800);

    // The compact share card, at the compact window's size.
    page.findChild<QPushButton*>("meeting-screen")->click();
    QDialog* picker = nullptr;
    QTRY_VERIFY((picker = page.findChild<QDialog*>("meeting-source-picker"))
                && picker->isVisible());
    settle(&page);
    QVERIFY(shots.save(picker, "meeting-picker.png"));
    // The first button inside the scroll area is the first source offered.
    picker->findChild<QScrollArea*>()->widget()->findChild<QPushButton*>()->click();
    QTRY_VERIFY(page.controller()->compactView());
    // This page has the fake placer, so the test gives it the compact size itself and the normal
    // size back after expanding.
    page.resize(420, 270);
    settle(&page);
    QVERIFY(shots.save(&page, "meeting-compact.png"));
    page.findChild<QToolButton*>("meeting-expand")->click();
    page.resize(1280, 800);
    QVERIFY(!page.controller()->compactView());

    page.findChild<QPushButton*>("meeting-share")->click();
    QDialog* share = nullptr;
    QTRY_VERIFY((share = page.findChild<QDialog*>("meeting-share-dialog")) && share->isVisible());
    settle(&page);
    QVERIFY(shots.save(share, "meeting-share.png"));
    // Each dialog is rejected after its picture, so the next one opens over the page alone.
    share->reject();
    page.findChild<QPushButton*>("meeting-invite")->click();
    QDialog* invite = nullptr;
    QTRY_VERIFY((invite = page.findChild<QDialog*>("meeting-invite-dialog"))
                && invite->isVisible());
    settle(&page);
    QVERIFY(shots.save(invite, "meeting-invite.png"));
    invite->reject();
    page.findChild<QPushButton*>("meeting-end")->click();
    QDialog* end = nullptr;
    QTRY_VERIFY((end = page.findChild<QDialog*>("meeting-end-dialog")) && end->isVisible());
    settle(&page);
    QVERIFY(shots.save(end, "meeting-end.png"));
    // Rejecting leaves the confirmation unanswered, so the meeting is not ended.
    end->reject();
}

// Written out instead of using the Qt Test macro, because the screen has to be chosen before the
// application object exists.
int main(int argc, char** argv)
{
    // The offscreen platform's own screen unless the run names one.
    taliro::testing::useTheTestScreen(QSize(800, 800));
    // The platform plugin is loaded in this constructor, so a screen named later would have no
    // effect.
    QApplication app(argc, argv);
    MeetingRoomPageTest test;
    // The result of the run becomes the exit code, so a failed check gives a code other than 0.
    return QTest::qExec(&test, argc, argv);
}
#include "meeting_room_page_test.moc"
