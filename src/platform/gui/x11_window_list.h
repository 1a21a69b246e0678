#pragma once

// Top-level windows of other applications on an X11 desktop, as screen-capture sources. The
// window manager publishes them in the root window's _NET_CLIENT_LIST; the list is read on Qt's
// own display connection. Elsewhere (Wayland, offscreen) there is no such list: no windows.

#include "core/ports/trtc_cloud.h"

#include <QList>

namespace taliro {

// The client windows the window manager lists, in its order, without this process's own windows
// (those Qt created, and any announcing our pid). Titles come from _NET_WM_NAME (UTF-8); sizes
// are the window's own geometry; a window gone since the list was written is left out.
QList<TrtcScreenSource> x11ClientWindows();

}  // namespace taliro
