/*
 * Drives another process's window over an X connection of its own: it finds the window, sends
 * pointer and key events through XTest, and collects the rectangles the server reports as drawn.
 * find() is the one way to get an object; it opens the display, searches the window tree and
 * starts the damage reports that takeDamage() later drains. The methods share one Connection,
 * whose request buffer can hold input back, so pointerTo() and tap() only queue events and the
 * public methods flush them.
 */
#include "x_client_window.h"

#include <QElapsedTimer>
#include <QThread>

// After Qt's headers: Xlib's macros (None, Bool, Status, KeyPress ...) would clash with them.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>

namespace taliro::bench {

// Owns the display and the damage object, so an early return from find() closes whatever was
// opened up to then. A zero window or damage means not yet obtained.
struct XClientWindow::Connection
{
    Display* display = nullptr;
    Window window = 0;
    Damage damage = 0;
    int damageEventBase = 0;
    QSize size;
    ~Connection()
    {
        if (display) {
            // The damage object is freed over the connection, so it has to go before the display
            // closes.
            if (damage)
                XDamageDestroy(display, damage);
            XCloseDisplay(display);
        }
    }
};

namespace {

// _NET_WM_PID of `window`, or -1.
long pidOf(Display* display, Window window, Atom pidAtom)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data)
            == Success
        && data) {
        // Xlib hands 32-bit property items back as an array of long, so the value is read as
        // unsigned long even where that has 64 bits.
        if (type == XA_CARDINAL && format == 32 && items == 1)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// The viewable window of `pid` with the largest area under `parent` (any depth), or 0.
Window findWindow(Display* display, Window parent, long pid, Atom pidAtom, long* area)
{
    Window best = 0;
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count; ++i) {
        const Window child = children[i];
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, child, &attributes)
            || attributes.map_state != IsViewable)
            continue;
        if (pidOf(display, child, pidAtom) == pid) {
            const long size = long(attributes.width) * attributes.height;
            if (size > *area) {
                *area = size;
                best = child;
            }
        }
        // `area` is shared by the whole recursion, so a nested call returns a window only if it
        // beats the largest seen so far, and its result can replace `best` unchecked. With 200x100
        // found first, an 800x600 window below it wins and a later 300x300 does not.
        if (const Window below = findWindow(display, child, pid, pidAtom, area))
            best = below;
    }
    if (children)
        XFree(children);
    return best;
}

void pointerTo(Display* display, Window window, QPoint at)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), at.x(), at.y(), &x, &y,
                          &child);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
}

void tap(Display* display, KeySym symbol)
{
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
}

}  // namespace

XClientWindow::XClientWindow(std::unique_ptr<Connection> connection)
    : m_x(std::move(connection)) { }

XClientWindow::~XClientWindow() = default;

std::unique_ptr<XClientWindow> XClientWindow::find(qint64 pid, int timeoutMs)
{
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(nullptr);
    if (!x->display)
        return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x->display, &event, &error, &major, &minor)
        || !XDamageQueryExtension(x->display, &x->damageEventBase, &error))
        return nullptr;
    const Atom pidAtom = XInternAtom(x->display, "_NET_WM_PID", False);
    QElapsedTimer timer;
    timer.start();
    while (!x->window) {
        long area = 0;
        x->window = findWindow(x->display, DefaultRootWindow(x->display), static_cast<long>(pid),
                               pidAtom, &area);
        if (x->window)
            break;
        // Checked after a search, so the tree is walked at least once even with a timeout of 0.
        if (timer.elapsed() > timeoutMs)
            return nullptr;
        QThread::msleep(50);
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(x->display, x->window, &attributes);
    x->size = QSize(attributes.width, attributes.height);
    // Raw rectangles report each drawing without the damage having to be subtracted in between;
    // the sync makes the server start before find() returns.
    x->damage = XDamageCreate(x->display, x->window, XDamageReportRawRectangles);
    XSync(x->display, False);
    return std::unique_ptr<XClientWindow>(new XClientWindow(std::move(x)));
}

QSize XClientWindow::size() const
{
    return m_x->size;
}

int XClientWindow::fd() const
{
    // Events that a sync or grab already pulled into Xlib's queue no longer make this readable, so
    // takeDamage() has to run before waiting on it.
    return ConnectionNumber(m_x->display);
}

void XClientWindow::move(QPoint at)
{
    pointerTo(m_x->display, m_x->window, at);
    XFlush(m_x->display);
}

void XClientWindow::click(QPoint at)
{
    // Paced like a hand: the pointer arrives, rests, presses and lets go.
    pointerTo(m_x->display, m_x->window, at);
    // Without the syncs the events would sit in the buffer through the pauses and arrive together.
    XSync(m_x->display, False);
    QThread::msleep(40);
    XTestFakeButtonEvent(m_x->display, 1, True, CurrentTime);
    XSync(m_x->display, False);
    QThread::msleep(20);
    XTestFakeButtonEvent(m_x->display, 1, False, CurrentTime);
    XFlush(m_x->display);
}

void XClientWindow::type(char letter)
{
    tap(m_x->display, XK_a + (letter - 'a'));
    XFlush(m_x->display);
}

void XClientWindow::clearField()
{
    const KeyCode control = XKeysymToKeycode(m_x->display, XK_Control_L);
    XTestFakeKeyEvent(m_x->display, control, True, CurrentTime);
    tap(m_x->display, XK_a);
    // Control goes up before BackSpace, which would otherwise arrive as Ctrl+BackSpace.
    XTestFakeKeyEvent(m_x->display, control, False, CurrentTime);
    tap(m_x->display, XK_BackSpace);
    XFlush(m_x->display);
}

std::vector<QRect> XClientWindow::takeDamage()
{
    std::vector<QRect> areas;
    // Counts what is queued or readable, so XNextEvent never blocks here; events of other types
    // are dropped.
    while (XEventsQueued(m_x->display, QueuedAfterReading) > 0) {
        XEvent event;
        XNextEvent(m_x->display, &event);
        if (event.type == m_x->damageEventBase + XDamageNotify) {
            const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
            areas.emplace_back(notify->area.x, notify->area.y, notify->area.width,
                               notify->area.height);
        }
    }
    return areas;
}

QImage XClientWindow::grab(QRect area)
{
    area &= QRect(QPoint(0, 0), m_x->size);
    if (area.isEmpty())
        return {};
    XImage* image = XGetImage(m_x->display, m_x->window, area.x(), area.y(),
                              static_cast<unsigned>(area.width()),
                              static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage copy(area.size(), QImage::Format_RGB32);
    // The pixel value is taken as 0xRRGGBB and made opaque: 0x2563eb becomes 0xff2563eb.
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
            line[x] = 0xff000000u | static_cast<QRgb>(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return copy;
}

int changedColumns(const QImage& before, const QImage& after)
{
    // Zero also stands for images that cannot be compared, such as two grabs clipped to different
    // sizes.
    if (before.size() != after.size() || before.isNull())
        return 0;
    int columns = 0;
    for (int x = 0; x < before.width(); ++x) {
        for (int y = 0; y < before.height(); ++y) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

}  // namespace taliro::bench
