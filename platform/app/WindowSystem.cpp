#include "platform/app/WindowSystem.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

// After the Qt headers: Xlib's macros (None, Bool, Status) would break them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

namespace {

constexpr char kIconNameProperty[] = "quizIconName";

QNativeInterface::QX11Application* X11() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

void WriteIconName(QWidget* window) {
    QNativeInterface::QX11Application* x11 = X11();
    if (!x11 || !x11->display() || !window->testAttribute(Qt::WA_WState_Created)) return;
    const WId id = window->internalWinId();
    if (!id) return;
    Display* display = x11->display();
    QByteArray utf8 = window->property(kIconNameProperty).toString().toUtf8();
    // WM_ICON_NAME as Qt writes WM_NAME: STRING when Latin-1 holds it, else COMPOUND_TEXT.
    char* list[] = {utf8.data(), nullptr};
    XTextProperty text{};
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &text) >= 0) {
        XSetWMIconName(display, id, &text);
        XFree(text.value);
        XFlush(display);
    }
}

xcb_connection_t* Connection() {
    QNativeInterface::QX11Application* x11 = X11();
    return x11 ? x11->connection() : nullptr;
}

// The native window of a top-level widget, or 0 while it has none.
xcb_window_t NativeWindow(const QWidget* window) {
    if (!window || !window->testAttribute(Qt::WA_WState_Created)) return 0;
    return static_cast<xcb_window_t>(window->internalWinId());
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, false, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The 32-bit values of a property, or nothing when the window has none of that type.
std::optional<std::vector<uint32_t>> Property32(xcb_connection_t* c, xcb_window_t window,
                                                xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, false, window, property, type, 0, 1024), nullptr);
    std::optional<std::vector<uint32_t>> values;
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.emplace(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const xcb_window_t root = reply ? reply->root : 0;
    std::free(reply);
    return root;
}

// Whether the window manager manages the window now: it is mapped or iconified (WM_STATE
// Normal or Iconic), not withdrawn.
bool Managed(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t wmState = InternAtom(c, "WM_STATE");
    const auto state = Property32(c, window, wmState, wmState);
    return state && !state->empty() && (*state)[0] != 0;
}

// A message to the window manager about a window (EWMH: to the root, redirected).
void SendToWindowManager(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type,
                         const std::vector<uint32_t>& data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) event.data.data32[i] = data[i];
    xcb_send_event(c, false, RootOf(c, window),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

// Writes WM_ICON_NAME again whenever the window gets a new native window (Qt keeps
// _NET_WM_ICON_NAME itself).
class IconNameKeeper : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange && watched->isWidgetType())
            WriteIconName(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void FlushWindowSystem() {
    if (QNativeInterface::QX11Application* x11 = X11())
        if (xcb_connection_t* connection = x11->connection()) xcb_flush(connection);
}

void SetWindowIconName(QWidget* window, const QString& name) {
    if (!window) return;
    static IconNameKeeper keeper;
    const bool first = !window->property(kIconNameProperty).isValid();
    window->setProperty(kIconNameProperty, name);
    if (first) window->installEventFilter(&keeper);
    window->setWindowIconText(name); // _NET_WM_ICON_NAME
    WriteIconName(window);
}

QString WindowIconName(const QWidget* window) {
    return window ? window->property(kIconNameProperty).toString() : QString();
}

// Qt 6.4 minimises a full-screen window by first taking its full-screen state off, iconifying
// it and putting full screen back; in between it reads the window's state back and reports it
// neither minimised nor full screen, which looks like a restore by the user.
bool RequestIconic(QWidget* window) {
    QNativeInterface::QX11Application* x11 = X11();
    if (!x11 || !x11->display() || !window || !window->testAttribute(Qt::WA_WState_Created))
        return false;
    const WId id = window->internalWinId();
    if (!id) return false;
    Display* display = x11->display();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes)) return false;
    if (!XIconifyWindow(display, id, XScreenNumberOfScreen(attributes.screen))) return false;
    XFlush(display);
    return true;
}

void SkipTaskbar(QWidget* window) {
    xcb_connection_t* c = Connection();
    const xcb_window_t id = NativeWindow(window);
    if (!c || !id) return;
    const xcb_atom_t netWmState = InternAtom(c, "_NET_WM_STATE");
    const xcb_atom_t skip[] = {InternAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                               InternAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (Managed(c, id)) {
        // _NET_WM_STATE_ADD, both states, from a normal application.
        SendToWindowManager(c, id, netWmState, {1, skip[0], skip[1], 1});
    } else {
        // Before the window is mapped the property is the client's; Qt adds its own states to
        // what it finds there.
        std::vector<uint32_t> states =
            Property32(c, id, netWmState, XCB_ATOM_ATOM).value_or(std::vector<uint32_t>{});
        for (const xcb_atom_t atom : skip)
            if (std::find(states.begin(), states.end(), atom) == states.end())
                states.push_back(atom);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
    }
    xcb_flush(c);
}

std::optional<QMargins> FrameExtents(const QWidget* window) {
    xcb_connection_t* c = Connection();
    const xcb_window_t id = NativeWindow(window);
    if (!c || !id) return std::nullopt;
    const auto e = Property32(c, id, InternAtom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (!e || e->size() != 4) return std::nullopt;
    // left, right, top, bottom
    return QMargins(static_cast<int>((*e)[0]), static_cast<int>((*e)[2]), static_cast<int>((*e)[1]),
                    static_cast<int>((*e)[3]));
}

std::optional<QMargins> RequestFrameExtents(QWidget* window, int waitMs) {
    xcb_connection_t* c = Connection();
    const xcb_window_t id = NativeWindow(window);
    if (!c || !id) return std::nullopt;
    if (Managed(c, id)) return FrameExtents(window);
    const xcb_atom_t request = InternAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const auto supported =
        Property32(c, RootOf(c, id), InternAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (!supported || std::find(supported->begin(), supported->end(), request) == supported->end())
        return std::nullopt;
    // What an earlier showing left is not the answer to this request.
    xcb_delete_property(c, id, InternAtom(c, "_NET_FRAME_EXTENTS"));
    SendToWindowManager(c, id, request, {});
    xcb_flush(c);
    // The window manager answers by setting the property; each read is a round trip, so the
    // answer shows here as soon as it is made.
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (std::optional<QMargins> extents = FrameExtents(window)) return extents;
        if (deadline.hasExpired()) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
