#pragma once
// Requests that go to the X11 window manager directly, where Qt's own path misbehaves.

class QWidget;

// Asks the window manager to iconify a shown top-level window, as its own minimise does
// (ICCCM WM_CHANGE_STATE), leaving every other state of the window as it is. Qt learns the
// new state from the window manager. False when the platform is not X11: the caller then
// minimises through Qt.
bool RequestIconic(QWidget* window);
