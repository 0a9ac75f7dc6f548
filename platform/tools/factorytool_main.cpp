// FactoryTool.exe: the stand-in of Rockchip's factory tool, as far as the assistant
// drives it from outside. It shows a window titled as the real tool's, whose start
// control has the dialog identifier 1001, reads "config.ini" from its own folder the
// way the real tool reads its settings, and flashes nothing.
//
// Its controls, as rq::window reads them (properties "_RQ_CONTROL_ID", "_RQ_ENABLED"):
//   1001, disabled   a start control that is greyed out: it must get no click;
//   1002, enabled    the stop control: it must get no click either;
//   a panel without identifier, and inside it
//   1001, enabled    the start control.
// The enabled start control comes last in a walk of the window's children, so once a
// click on it is recorded, every event that came before it is recorded too.
//
// What it sees is appended, one line per event and each line beginning with its pid, to
// "<its own file name>.record" beside it:
//   <pid> started <window state> <working folder>
//   <pid> firmware <DEFAULT_FIRMWARE value>     or  <pid> config <what is wrong with it>
//   <pid> shown                                 the main window was mapped
//   <pid> press|release <id> enabled|disabled <x> <y>
//   <pid> closed
//   <pid> device <bus name>                     a device in flashing mode came
//   <pid> flashed <bus name>                    and left again
// The window state is the RQ_WINDOW_STATE it was started with: "minimized" gives the
// window the iconic initial state, "hidden" leaves it unmapped. With
// RQ_FACTORYTOOL_SHOW_AFTER_MS=<ms> the window, titled and whole, stays unmapped for that
// long before it is shown, as a tool that builds its window before it shows it. It ends when its window
// is closed, when the display goes away, and, with RQ_FACTORYTOOL_EXIT_AFTER_CLICK=1,
// after the release of a click on the enabled start control.
//
// Once its start control is clicked it plays the flashing on simulated devices (the
// device root it inherits, devicemodel.h), as a demo walks it: it waits for a Rockchip
// device in flashing mode (vendor id 2207), "flashes" it for RQ_FACTORYTOOL_FLASH_MS
// milliseconds (60 s by default, about what a tablet's firmware takes) and makes it
// leave USB, as a device that restarts after its flashing does. It flashes one device
// per click. On the real machine's devices it only waits: it never touches a device.
#include "platform/devicemodel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const char Title[] = "FactoryTool(Release Vesion) v1.63";

std::string selfPath()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string recordFile;

void record(const std::string &what)
{
    std::ofstream(recordFile, std::ios::app) << ::getpid() << ' ' << what << '\n' << std::flush;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 little-endian after its byte-order mark, as UTF-8; false without the mark.
bool decodeUtf16(const std::string &bytes, std::string &text)
{
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE)
        return false;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t unit =
            char32_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = char32_t(static_cast<unsigned char>(bytes[i + 2]) |
                                          static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(text, unit);
    }
    return true;
}

// What the real tool does first with its settings: open the firmware they name.
void readSettings(const std::string &folder)
{
    std::ifstream in(folder + "/config.ini", std::ios::binary);
    if (!in) {
        record("config missing");
        return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    if (!decodeUtf16(bytes, text)) {
        record("config not UTF-16 with a byte-order mark");
        return;
    }
    const std::string key = "DEFAULT_FIRMWARE=";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.compare(0, key.size(), key) == 0) {
            const std::string value = line.substr(key.size());
            std::printf("FactoryTool: %s%s\n", key.c_str(), value.c_str());
            std::fflush(stdout);
            record("firmware " + value);
            return;
        }
        start = end + 2;
    }
    record("config without DEFAULT_FIRMWARE");
}

struct Control
{
    Window window = 0;
    unsigned long id = 0;
    bool enabled = true;
    const char *label = "";
};

Window makeWindow(Display *display, Window parent, int x, int y, unsigned width, unsigned height,
                  unsigned long background)
{
    const int screen = XDefaultScreen(display);
    return XCreateSimpleWindow(display, parent, x, y, width, height, 1, XBlackPixel(display, screen),
                               background);
}

Control makeControl(Display *display, Window parent, int x, int y, unsigned long id, bool enabled,
                    const char *label)
{
    const unsigned long grey = 0xC0C0C0, light = 0xF0F0F0;
    Control control{makeWindow(display, parent, x, y, 180, 36, enabled ? light : grey), id, enabled, label};
    long value = long(id);
    XChangeProperty(display, control.window, XInternAtom(display, "_RQ_CONTROL_ID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&value), 1);
    value = enabled ? 1 : 0;
    XChangeProperty(display, control.window, XInternAtom(display, "_RQ_ENABLED", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&value), 1);
    XSelectInput(display, control.window, ButtonPressMask | ButtonReleaseMask | ExposureMask);
    return control;
}

constexpr unsigned RockchipVendorId = 0x2207;
constexpr int DefaultFlashMs = 60000;
constexpr int DevicePollMs = 200;

// A number of milliseconds from the environment; `fallback` when it is not set or is no
// such number.
int millisecondsFrom(const char *name, int fallback)
{
    const char *hint = std::getenv(name);
    if (!hint || !*hint)
        return fallback;
    char *end = nullptr;
    const long value = std::strtol(hint, &end, 10);
    return *end == 0 && value >= 0 && value <= DefaultFlashMs * 60 ? int(value) : fallback;
}

int flashMs()
{
    return millisecondsFrom("RQ_FACTORYTOOL_FLASH_MS", DefaultFlashMs);
}

// The flashing that a click on the start control begins: the device awaited, flashed
// and gone. The event loop steps it between the window's events, so the tool keeps
// answering its window while it "flashes".
class Flashing
{
  public:
    void start()
    {
        if (m_state == State::Waiting || m_state == State::Flashing)
            return;
        m_state = State::Done;
        try {
            m_model = rq::devicemodel::simulated();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "FactoryTool: %s\n", error.what());
        }
        if (m_model)
            m_state = State::Waiting;
    }

    // Moves on as far as it can now; the milliseconds until it wants to go on, or -1
    // while it has nothing to do.
    int step()
    {
        try {
            if (m_state == State::Waiting) {
                m_device = flashingDevice();
                if (m_device.isEmpty())
                    return DevicePollMs;
                record("device " + m_device.toStdString());
                m_end = Clock::now() + std::chrono::milliseconds(flashMs());
                m_state = State::Flashing;
            }
            if (m_state == State::Flashing) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_end - Clock::now()).count();
                if (left > 0)
                    return int(left);
                m_model->unplugUsbDevice(m_device);
                record("flashed " + m_device.toStdString());
                m_state = State::Done;
            }
        } catch (const std::exception &error) {
            std::fprintf(stderr, "FactoryTool: %s\n", error.what());
            m_state = State::Done;
        }
        return -1;
    }

  private:
    using Clock = std::chrono::steady_clock;
    enum class State { Idle, Waiting, Flashing, Done };

    // The first device in flashing mode on the bus; empty while there is none.
    QString flashingDevice() const
    {
        for (const rq::devicemodel::UsbDevice &device : m_model->usbDevices()) {
            if (device.vendorId == RockchipVendorId)
                return device.busName;
        }
        return {};
    }

    State m_state = State::Idle;
    std::optional<rq::devicemodel::DeviceModel> m_model;
    QString m_device;
    Clock::time_point m_end;
};

// Waits until the display has something to read or `timeoutMs` have passed (-1: no
// limit).
void waitForDisplay(Display *display, int timeoutMs)
{
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ::poll(&connection, 1, timeoutMs);
}

} // namespace

int main()
{
    const std::string self = selfPath();
    const std::string folder = folderOf(self);
    recordFile = self + ".record";
    const char *stateHint = std::getenv("RQ_WINDOW_STATE");
    const std::string state = stateHint ? stateHint : "normal";
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    record("started " + state + ' ' + cwd);
    readSettings(folder);
    const char *exitHint = std::getenv("RQ_FACTORYTOOL_EXIT_AFTER_CLICK");
    const bool exitAfterClick = exitHint && std::strcmp(exitHint, "1") == 0;

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "FactoryTool: no X display\n");
        return 1;
    }
    const int screen = XDefaultScreen(display);
    const Window mainWindow = makeWindow(display, XRootWindow(display, screen), 100, 100, 420, 200, 0xFFFFFF);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, mainWindow, &deleteWindow, 1);
    XWMHints hints = {};
    hints.flags = StateHint;
    hints.initial_state = state == "minimized" ? IconicState : NormalState;
    XSetWMHints(display, mainWindow, &hints);
    XSelectInput(display, mainWindow, StructureNotifyMask);

    // Made in this order on purpose: see the top of the file.
    std::vector<Control> controls;
    controls.push_back(makeControl(display, mainWindow, 10, 150, 1001, false, "Upgrade (off)"));
    controls.push_back(makeControl(display, mainWindow, 220, 150, 1002, true, "Stop"));
    const Window panel = makeWindow(display, mainWindow, 0, 0, 420, 140, 0xFFFFFF);
    controls.push_back(makeControl(display, panel, 120, 50, 1001, true, "Upgrade"));
    XMapSubwindows(display, panel);
    XMapSubwindows(display, mainWindow);
    // The title last: whoever finds the window by it finds it whole, with every
    // control and its properties (the server handles one client's requests in order).
    XStoreName(display, mainWindow, Title);
    XChangeProperty(display, mainWindow, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(Title), int(std::strlen(Title)));
    const int showAfterMs = millisecondsFrom("RQ_FACTORYTOOL_SHOW_AFTER_MS", -1);
    const auto showAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(showAfterMs);
    bool showLater = state != "hidden" && showAfterMs >= 0;
    if (state != "hidden" && !showLater)
        XMapWindow(display, mainWindow);
    XFlush(display);
    const GC gc = XCreateGC(display, mainWindow, 0, nullptr);
    Flashing flashing;

    for (;;) {
        if (showLater && std::chrono::steady_clock::now() >= showAt) {
            showLater = false;
            XMapWindow(display, mainWindow);
            XFlush(display);
        }
        if (XPending(display) == 0) {
            int timeoutMs = flashing.step();
            if (showLater) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(showAt - std::chrono::steady_clock::now());
                const int leftMs = int(std::max<long long>(0, left.count()));
                timeoutMs = timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
            }
            waitForDisplay(display, timeoutMs);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.window == mainWindow) {
            record("shown");
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == mainWindow) {
            record("closed");
            return 0;
        } else if (event.type == ClientMessage && event.xclient.format == 32 &&
                   Atom(event.xclient.data.l[0]) == deleteWindow) {
            record("closed");
            return 0;
        }
        for (const Control &control : controls) {
            if (event.xany.window != control.window)
                continue;
            if (event.type == Expose && event.xexpose.count == 0) {
                XDrawString(display, control.window, gc, 12, 22, control.label,
                            int(std::strlen(control.label)));
            } else if (event.type == ButtonPress || event.type == ButtonRelease) {
                const bool press = event.type == ButtonPress;
                record(std::string(press ? "press " : "release ") + std::to_string(control.id) +
                       (control.enabled ? " enabled " : " disabled ") + std::to_string(event.xbutton.x) +
                       ' ' + std::to_string(event.xbutton.y));
                if (press || !control.enabled || control.id != 1001)
                    continue;
                if (exitAfterClick)
                    return 0;
                flashing.start();
            }
        }
    }
}
