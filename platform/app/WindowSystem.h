#pragma once
// What the X window system is told beyond Qt's own requests. On other platforms (the tests'
// offscreen one) these do nothing.

#include <QMargins>
#include <QString>
#include <optional>

class QWidget;

// Sends the requests Qt has queued for the window system now. Qt sends them when its event loop
// next waits, which the glib event loop does only once some other event has come in, so a change
// made from a timer alone (a window's opacity) would stay unseen.
void FlushWindowSystem();

// Gives a top-level window its icon name (WM_ICON_NAME and _NET_WM_ICON_NAME), the name taskbars
// and window lists may show for it; kept when Qt creates the native window again.
void SetWindowIconName(QWidget* window, const QString& name);
QString WindowIconName(const QWidget* window);

// Asks the window manager to iconify a shown top-level window, as its own minimise does
// (ICCCM WM_CHANGE_STATE), leaving every other state of the window as it is; Qt learns the new
// state from the window manager. False when the platform is not X11: the caller then minimises
// through Qt.
bool RequestIconic(QWidget* window);

// Keeps a top-level window off taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER): the program's one taskbar button is its main window's. The window
// manager forgets the state when the window is hidden, so this is called at every showing.
void SkipTaskbar(QWidget* window);

// The frame the window manager puts around a top-level window (left, top, right, bottom), as it
// says in _NET_FRAME_EXTENTS. RequestFrameExtents asks for it before the window is mapped
// (_NET_REQUEST_FRAME_EXTENTS) and waits up to waitMs for the answer; FrameExtents reads what
// is there now. Nothing when the platform is not X11 or the window manager has not said.
std::optional<QMargins> RequestFrameExtents(QWidget* window, int waitMs);
std::optional<QMargins> FrameExtents(const QWidget* window);
