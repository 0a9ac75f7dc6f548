#include "platform/window.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

// Xlib last: it defines Bool, Status, None, True and False as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rq::window {
namespace {

// Xlib's error handlers belong to the whole process, and its defaults end the process
// on an error that a vanished window raises. Ours are installed only while one of our
// connections is open, and only one is open at a time; errors of any other connection
// of the process (a toolkit's) still go to the handlers that were there before.
std::mutex connectionLock;

struct Trap
{
    Display *display = nullptr;
    XErrorHandler previous = nullptr;
    XIOErrorHandler previousIo = nullptr;
    int errors = 0;
    bool broken = false;
};
std::atomic<Trap *> activeTrap{nullptr};

int onError(Display *display, XErrorEvent *event)
{
    Trap *trap = activeTrap.load();
    if (trap && display == trap->display) {
        ++trap->errors;
        return 0;
    }
    return trap && trap->previous ? trap->previous(display, event) : 0;
}

int onIoError(Display *display)
{
    Trap *trap = activeTrap.load();
    if (trap && display == trap->display) {
        trap->broken = true;
        return 0;
    }
    return trap && trap->previousIo ? trap->previousIo(display) : 0;
}

// Called after the I/O error handler on our own connection; returning, instead of
// Xlib's exit, leaves the connection dead and the process alive.
void onIoErrorExit(Display *, void *data)
{
    static_cast<Trap *>(data)->broken = true;
}

class Connection
{
  public:
    Connection()
        : m_lock(connectionLock)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_trap.display = m_display;
        activeTrap.store(&m_trap);
        m_trap.previous = XSetErrorHandler(onError);
        m_trap.previousIo = XSetIOErrorHandler(onIoError);
        XSetIOErrorExitHandler(m_display, onIoErrorExit, &m_trap);
        atomUtf8String = existingAtom("UTF8_STRING");
        atomNetWmName = existingAtom("_NET_WM_NAME");
        atomWmState = existingAtom("WM_STATE");
    }

    ~Connection()
    {
        if (!m_display)
            return;
        if (!m_trap.broken)
            XSync(m_display, False);
        XCloseDisplay(m_display);
        XSetErrorHandler(m_trap.previous);
        XSetIOErrorHandler(m_trap.previousIo);
        activeTrap.store(nullptr);
    }

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool usable() const { return m_display && !m_trap.broken; }
    Display *display() const { return m_display; }

    // Waits until the display has handled every request so far; true when none of
    // them failed since the last call.
    bool settled()
    {
        if (!usable())
            return false;
        XSync(m_display, False);
        const bool clean = m_trap.errors == 0 && !m_trap.broken;
        m_trap.errors = 0;
        return clean;
    }

    // An atom that some client has made already; None otherwise, in which case no
    // window can have a property of that name.
    Atom existingAtom(const char *name) { return usable() ? XInternAtom(m_display, name, True) : None; }

    Atom atomUtf8String = None;
    Atom atomNetWmName = None;
    Atom atomWmState = None;

  private:
    std::lock_guard<std::mutex> m_lock;
    Display *m_display = nullptr;
    Trap m_trap;
};

struct Property
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    QByteArray bytes; // for format 32: one unsigned long per item, as Xlib hands them over
};

// std::nullopt when the window is gone; a Property of type None when it lacks `name`.
std::optional<Property> readProperty(Connection &c, ::Window window, Atom name)
{
    Property result;
    if (name == None) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(c.display(), window, &attributes) || !c.settled())
            return std::nullopt;
        return result;
    }
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(c.display(), window, name, 0, 65536, False, AnyPropertyType,
                                          &result.type, &result.format, &result.items, &remaining, &data);
    const bool ok = status == Success && c.settled();
    if (ok && data && result.type != None) {
        const qsizetype unit = result.format == 32 ? qsizetype(sizeof(unsigned long)) : result.format / 8;
        result.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(result.items) * unit);
    }
    if (data)
        XFree(data);
    if (!ok)
        return std::nullopt;
    return result;
}

std::optional<unsigned long> cardinal(const Property &property)
{
    if (property.type != XA_CARDINAL || property.format != 32 || property.items < 1)
        return std::nullopt;
    unsigned long value = 0;
    memcpy(&value, property.bytes.constData(), sizeof value);
    return value;
}

QString titleOf(Connection &c, ::Window window)
{
    if (c.atomNetWmName != None) {
        const auto net = readProperty(c, window, c.atomNetWmName);
        if (net && net->type == c.atomUtf8String && c.atomUtf8String != None)
            return QString::fromUtf8(net->bytes);
    }
    const auto name = readProperty(c, window, XA_WM_NAME);
    if (!name || name->type == None || name->format != 8)
        return {};
    if (name->type == c.atomUtf8String)
        return QString::fromUtf8(name->bytes);
    // STRING is Latin-1; compound text is Latin-1 too for every title without escapes.
    return QString::fromLatin1(name->bytes);
}

// The window manager's record of a client window (ICCCM's WM_STATE): 1 normal, 3
// iconic; nothing for a window it does not manage.
std::optional<unsigned long> wmState(Connection &c, ::Window window)
{
    if (c.atomWmState == None)
        return std::nullopt;
    const auto property = readProperty(c, window, c.atomWmState);
    if (!property || property->type != c.atomWmState || property->format != 32 || property->items < 1)
        return std::nullopt;
    unsigned long state = 0;
    memcpy(&state, property->bytes.constData(), sizeof state);
    return state;
}

// The children of a window, bottom of the stacking order first (siblings never
// restacked stay in the order they were made). Empty when the window is gone.
std::vector<::Window> childrenOf(Connection &c, ::Window window)
{
    ::Window root = 0;
    ::Window parent = 0;
    ::Window *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> result;
    if (XQueryTree(c.display(), window, &root, &parent, &children, &count) && c.settled())
        result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

// Below a window manager's frame, the program's own window: the first descendant
// that the manager marked with WM_STATE.
::Window clientBelow(Connection &c, ::Window frame)
{
    std::vector<::Window> pending = childrenOf(c, frame);
    for (size_t i = 0; i < pending.size() && c.usable(); ++i) {
        if (wmState(c, pending[i]))
            return pending[i];
        const std::vector<::Window> more = childrenOf(c, pending[i]);
        pending.insert(pending.end(), more.begin(), more.end());
    }
    return 0;
}

} // namespace

Handle findWindow(const QString &title)
{
    Connection c;
    if (!c.usable())
        return 0;
    for (int screen = 0; screen < XScreenCount(c.display()) && c.usable(); ++screen) {
        const std::vector<::Window> tops = childrenOf(c, XRootWindow(c.display(), screen));
        // Topmost first, as Windows looks through its windows.
        for (auto top = tops.rbegin(); top != tops.rend() && c.usable(); ++top) {
            if (titleOf(c, *top) == title)
                return *top;
            const ::Window client = clientBelow(c, *top);
            if (client && titleOf(c, client) == title)
                return client;
        }
    }
    return 0;
}

bool hideWindow(Handle window)
{
    Connection c;
    XWindowAttributes attributes;
    if (!c.usable() || window == 0 || !XGetWindowAttributes(c.display(), window, &attributes) || !c.settled())
        return false;
    // A minimised window is unmapped under a window manager, and still counts as shown.
    const std::optional<unsigned long> state = wmState(c, window);
    const bool visible = attributes.map_state != IsUnmapped || state == NormalState || state == IconicState;
    XWithdrawWindow(c.display(), window, XScreenNumberOfScreen(attributes.screen));
    return c.settled() && visible;
}

QList<Handle> childWindows(Handle window)
{
    Connection c;
    QList<Handle> result;
    if (!c.usable() || window == 0)
        return result;
    // Depth first, each window before its children, without recursion.
    std::vector<::Window> pending = childrenOf(c, window);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty() && c.usable()) {
        const ::Window next = pending.back();
        pending.pop_back();
        result.append(next);
        const std::vector<::Window> below = childrenOf(c, next);
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return result;
}

quint32 controlId(Handle window)
{
    Connection c;
    if (!c.usable() || window == 0)
        return 0;
    const auto property = readProperty(c, window, c.existingAtom(ControlIdProperty));
    return property ? quint32(cardinal(*property).value_or(0)) : 0;
}

bool isEnabled(Handle window)
{
    Connection c;
    if (!c.usable() || window == 0)
        return false;
    const auto property = readProperty(c, window, c.existingAtom(EnabledProperty));
    if (!property)
        return false;
    return cardinal(*property).value_or(1) != 0;
}

bool sendLeftClick(Handle window)
{
    Connection c;
    XWindowAttributes attributes;
    if (!c.usable() || window == 0 || !XGetWindowAttributes(c.display(), window, &attributes) || !c.settled())
        return false;
    XEvent event = {};
    XButtonEvent &button = event.xbutton;
    button.type = ButtonPress;
    button.display = c.display();
    button.window = window;
    button.root = attributes.root;
    button.subwindow = None;
    button.time = CurrentTime;
    button.x = attributes.width / 2;
    button.y = attributes.height / 2;
    ::Window ignored = 0;
    XTranslateCoordinates(c.display(), window, attributes.root, button.x, button.y, &button.x_root,
                          &button.y_root, &ignored);
    button.state = 0;
    button.button = Button1;
    button.same_screen = True;
    bool sent = XSendEvent(c.display(), window, False, ButtonPressMask, &event) != 0;
    button.type = ButtonRelease;
    button.state = Button1Mask; // the button was down until this event
    sent = XSendEvent(c.display(), window, False, ButtonReleaseMask, &event) != 0 && sent;
    return c.settled() && sent;
}

} // namespace rq::window
