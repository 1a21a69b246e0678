// The window list of the local media engine against a real X server. Without a window manager
// nobody keeps _NET_CLIENT_LIST, so the test publishes it itself, as a window manager would.

#include "platform/gui/local_trtc_cloud.h"
#include "platform/gui/x11_window_list.h"
#include "wait_for.h"

#include <QApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

#include <unistd.h>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Interns with only_if_exists set to 0, so the server creates a name it has not seen yet, as can
// happen where no window manager has run. The call waits for the reply; a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb hands the reply over as malloc'ed memory, and free accepts the null of a failed request.
    std::free(reply);
    return value;
}

}  // namespace

// The tests share one X connection and one root window, and they talk to the code under test
// through the root's _NET_CLIENT_LIST. Windows made here are not destroyed at the end of a test,
// but since each list published replaces the one before, a later test sees only the windows it
// names itself.
class X11WindowListTest : public QObject
{
    Q_OBJECT

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;

    // Creates the window over Qt's own connection, so it counts as foreign only because it is no
    // QWidget and, unless ourPid is set, carries no _NET_WM_PID. A null title leaves _NET_WM_NAME
    // off altogether, which differs from setting an empty one.
    xcb_window_t foreignWindow(int width, int height, const QByteArray& title, bool ourPid = false)
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_root, 10, 10, uint16_t(width),
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          0, nullptr);
        if (!title.isNull()) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom(m_c, "_NET_WM_NAME"),
                                atom(m_c, "UTF8_STRING"), 8, uint32_t(title.size()),
                                title.constData());
        }
        // Marks the window as belonging to this process by property alone, without Qt knowing of
        // it.
        if (ourPid) {
            const uint32_t pid = uint32_t(::getpid());
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom(m_c, "_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        return window;
    }

    // Replaces the whole list. With format 32 the length counts window ids, not bytes, so three
    // windows pass 3.
    void publishClientList(const QList<xcb_window_t>& windows)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom(m_c, "_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, uint32_t(windows.size()), windows.constData());
        xcb_aux_sync();
    }

    // A round trip: the server handles one connection's requests in order, so once this reply is
    // back everything sent earlier has taken effect. Without it, requests could still sit in the
    // output buffer while the list is read.
    void xcb_aux_sync()
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private slots:
    void initTestCase()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        // A skip here skips every test in the class, so the tests themselves can use m_c without a
        // null check.
        if (!x11 || !x11->connection())
            QSKIP("needs an X server (runs under tools/with-own-xvfb with QT_QPA_PLATFORM=xcb)");
        m_c = x11->connection();
        // Takes the root of the first screen.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }

    void listsOtherApplicationsWindowsInOrderWithoutOurOwn()
    {
        QWidget own;
        own.setWindowTitle(QStringLiteral("Taliro"));
        own.resize(300, 200);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));

        const xcb_window_t report = foreignWindow(640, 480, QByteArrayLiteral("季度报表 — 编辑器"));
        const xcb_window_t untitled = foreignWindow(320, 240, QByteArray());
        const xcb_window_t announcingUs
            = foreignWindow(200, 100, QByteArrayLiteral("our helper"), true);
        const xcb_window_t browser = foreignWindow(1024, 700, QByteArrayLiteral("<b>Docs</b>"));
        // The two windows of our own stand between the foreign ones, so the result shows both that
        // they are dropped and that the rest keep their order: 640x480, then 320x240, then
        // 1024x700.
        publishClientList({report, xcb_window_t(own.winId()), untitled, announcingUs, browser});

        const QList<TrtcScreenSource> windows = x11ClientWindows();
        const QList<TrtcScreenSource> expected{
            {TrtcScreenSourceKind::window, qint64(report), QStringLiteral("季度报表 — 编辑器"), 640,
             480},
            {TrtcScreenSourceKind::window, qint64(untitled), QString(), 320, 240},
            {TrtcScreenSourceKind::window, qint64(browser), QStringLiteral("<b>Docs</b>"), 1024,
             700},
        };
        QCOMPARE(windows, expected);
    }

    void aWindowThatWentAwayIsLeftOut()
    {
        const xcb_window_t gone = foreignWindow(50, 50, QByteArrayLiteral("gone"));
        const xcb_window_t kept = foreignWindow(60, 40, QByteArrayLiteral("kept"));
        // Destroyed before the list is published, so the list names an id that no longer exists,
        // as when a window closes between reading the list and asking about its entries.
        xcb_destroy_window(m_c, gone);
        publishClientList({gone, kept});

        const QList<TrtcScreenSource> windows = x11ClientWindows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows[0].sourceId, qint64(kept));
    }

    void noListMeansNoWindows()
    {
        // An earlier test may have left its list on the root window, so the property has to be
        // removed, not just left unset.
        xcb_delete_property(m_c, m_root, atom(m_c, "_NET_CLIENT_LIST"));
        xcb_aux_sync();
        QVERIFY(x11ClientWindows().isEmpty());
    }

    void theEngineOffersScreensThenWindows()
    {
        const xcb_window_t editor = foreignWindow(800, 600, QByteArrayLiteral("编辑器"));
        publishClientList({editor});

        LocalTrtcCloud cloud;
        const auto sources
            = waitForTask(cloud.getScreenCaptureSources(QSize(220, 140), QSize(32, 32)));
        QVERIFY(sources.has_value());
        // One window is published, so with a single screen the list has two entries: the screen
        // first, the window last.
        QCOMPARE(sources->size(), QGuiApplication::screens().size() + 1);
        QCOMPARE(sources->first().kind, TrtcScreenSourceKind::screen);
        QCOMPARE(sources->last(),
                 (TrtcScreenSource{TrtcScreenSourceKind::window, qint64(editor),
                                   QStringLiteral("编辑器"), 800, 600}));
    }
};

QTEST_MAIN(X11WindowListTest)
#include "x11_window_list_test.moc"
