#include "platform/app/WindowSystem.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

} // namespace

// Qt 6.4 minimises a full-screen window by first taking its full-screen state off, iconifying
// it and putting full screen back; in between it reads the window's state back and reports it
// neither minimised nor full screen, which looks like a restore by the user. The window
// manager's own iconify changes nothing but the iconic state.
bool RequestIconic(QWidget* window) {
    xcb_connection_t* c = X11Connection();
    if (!c || !window || !window->windowHandle()) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t changeState = Atom(c, "WM_CHANGE_STATE");
    const xcb_window_t root = RootOf(c, id);
    if (changeState == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) return false;

    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = changeState;
    event.data.data32[0] = 3; // IconicState
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}
