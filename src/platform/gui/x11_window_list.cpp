/*
 * Lists other applications' windows by asking the X server over xcb. For each screen's root window
 * it reads the window manager's list, sends the title, pid and geometry requests for all foreign
 * windows, then collects the replies and turns them into sources. Own windows are dropped twice:
 * by id before anything is asked, and by pid once the replies are in. If there is no X11
 * connection or no list, the result is empty.
 */
#include "platform/gui/x11_window_list.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QSet>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include <unistd.h>

namespace taliro {

namespace {

// xcb replies are allocated with malloc, so they must go back through free(), not delete.
struct FreeDeleter
{
    void operator()(void* reply) const { std::free(reply); }
};
template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 1 means "only if it exists": a name no client has interned gives XCB_ATOM_NONE instead
    // of creating the atom. A failed request gives the same.
    const auto cookie = xcb_intern_atom(connection, 1, uint16_t(qstrlen(name)), name);
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The windows Qt made for this process; a platform window is never created just to ask.
QSet<xcb_window_t> ownWindows()
{
    QSet<xcb_window_t> own;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle())
            own.insert(xcb_window_t(window->winId()));
    }
    return own;
}

QList<xcb_window_t> clientList(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t listAtom)
{
    QList<xcb_window_t> windows;
    // 32-bit units; 64k windows is far beyond any desktop.
    const auto cookie = xcb_get_property(connection, 0, root, listAtom, XCB_ATOM_WINDOW, 0, 65536);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // A root without the property answers with type none, which ends here as an empty list. The
    // format check makes the cast to 32-bit ids below valid.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32)
        return windows;
    // The length is in bytes: 40 bytes are 10 windows.
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_window_t));
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    windows.reserve(count);
    for (int i = 0; i < count; ++i)
        windows.append(ids[i]);
    return windows;
}

}  // namespace

QList<TrtcScreenSource> x11ClientWindows()
{
    QList<TrtcScreenSource> sources;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return sources;

    const xcb_atom_t listAtom = internAtom(connection, "_NET_CLIENT_LIST");
    const xcb_atom_t nameAtom = internAtom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8Atom = internAtom(connection, "UTF8_STRING");
    const xcb_atom_t pidAtom = internAtom(connection, "_NET_WM_PID");
    // No client has ever named the list, so no root can carry it. The other atoms may be missing:
    // the list still works, with empty titles or without the pid check.
    if (listAtom == XCB_ATOM_NONE)
        return sources;

    const QSet<xcb_window_t> own = ownWindows();
    const uint32_t ownPid = uint32_t(::getpid());

    // An X display can have several screens, each with its own root and its own list.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem;
         xcb_screen_next(&roots)) {
        const QList<xcb_window_t> windows = clientList(connection, roots.data->root, listAtom);

        // Ask for everything first and collect the answers afterwards: one round trip, not three
        // per window.
        struct Pending
        {
            xcb_window_t window;
            xcb_get_property_cookie_t name;
            xcb_get_property_cookie_t pid;
            xcb_get_geometry_cookie_t geometry;
        };
        QList<Pending> pending;
        pending.reserve(windows.size());
        for (xcb_window_t window : windows) {
            // Skipped before any request is sent, so no cookie is left without its reply being
            // read.
            if (own.contains(window))
                continue;
            // These calls only queue requests and return cookies; nothing waits until the first
            // reply is asked for.
            pending.append(
                {window, xcb_get_property(connection, 0, window, nameAtom, utf8Atom, 0, 1024),
                 xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                 xcb_get_geometry(connection, window)});
        }

        for (const Pending& item : pending) {
            // Errors are taken here (a window may close while we ask), never left for Qt's event
            // loop to report.
            xcb_generic_error_t* error = nullptr;
            ReplyPtr<xcb_get_property_reply_t> name(
                xcb_get_property_reply(connection, item.name, &error));
            // Frees the error, if there was one, and sets the pointer back to null for the next
            // call; free() accepts null.
            std::free(std::exchange(error, nullptr));
            // All three replies are taken before the first continue, because an unread one would
            // stay stored in the connection.
            ReplyPtr<xcb_get_property_reply_t> pid(
                xcb_get_property_reply(connection, item.pid, &error));
            std::free(std::exchange(error, nullptr));
            ReplyPtr<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection, item.geometry, &error));
            std::free(std::exchange(error, nullptr));
            if (!geometry)
                continue;  // gone since the list was written: nothing left to capture

            // Catches windows of this process that Qt did not create. A window that gives no pid
            // cannot be matched and stays in the list.
            if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4
                && *static_cast<const uint32_t*>(xcb_get_property_value(pid.get())) == ownPid)
                continue;

            QString title;
            // The bytes are not null-terminated, so the length is passed along. Without a usable
            // name the title stays empty and the window is still listed. The request asked for
            // 1024 units of 32 bits, so at most 4096 bytes of title arrive.
            if (name && name->format == 8) {
                title = QString::fromUtf8(
                    static_cast<const char*>(xcb_get_property_value(name.get())),
                    xcb_get_property_value_length(name.get()));
            }
            sources.append(TrtcScreenSource{TrtcScreenSourceKind::window, qint64(item.window),
                                            title, int(geometry->width), int(geometry->height)});
        }
    }
    return sources;
}

}  // namespace taliro
