#pragma once

#include <QList>
#include <QRect>

// The windows the X server shows on screen, each with the process that owns it. Wine puts the
// process id of the Unix process behind a Windows program into every window it creates
// (_NET_WM_PID), so a window is matched to the processes a process query found.
namespace WindowList {

struct Window {
    qint32 ownerPid = 0; // _NET_WM_PID
    QRect bounds; // in screen coordinates, without the window manager's frame
};

// The top-level windows that are mapped and viewable, on every screen of the display named by
// DISPLAY: the children of each root window and, under a window manager that lists its clients
// (_NET_CLIENT_LIST), those clients. Desktop elements (_NET_WM_WINDOW_TYPE_DESKTOP) and windows
// without an owner's process id are left out. Empty when no X display can be reached; never fails.
// Asks the server synchronously: a few round trips, a few milliseconds on a local display.
QList<Window> onScreen();

} // namespace WindowList
