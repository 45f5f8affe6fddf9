#include "platform/app/WindowSystem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>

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
