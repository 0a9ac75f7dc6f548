#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Another program's windows, driven from outside: what the Rockchip flow does to the
// factory tool's window (find it by title, hide it, press its start control).
//
// On Linux this is X11, through the display that DISPLAY names. Each call opens a
// connection of its own and closes it before it returns, so no state lasts between
// calls. Without a reachable display every call fails cleanly: no window is found,
// nothing is hidden or sent. A window that goes away while it is being looked at (the
// program ended) is as good as one that never was; it never ends this process.
//
// A control's identifier and enabled state are window properties that the program
// sets on the control's own child window, since X has no notion of them:
//   "_RQ_CONTROL_ID"  CARDINAL, 32 bits: the dialog control identifier (Windows' ID);
//   "_RQ_ENABLED"     CARDINAL, 32 bits: 0 disabled, anything else enabled.
// A window without "_RQ_CONTROL_ID" has identifier 0, as a Windows window without one;
// a window without "_RQ_ENABLED" is enabled, as Windows windows are by default.
namespace rq::window {

// An X window id; 0 is no window.
using Handle = quint64;

inline constexpr char ControlIdProperty[] = "_RQ_CONTROL_ID";
inline constexpr char EnabledProperty[] = "_RQ_ENABLED";

// The first top-level window, of any class and on any screen of the display, whose
// title is exactly `title`. A window counts whether it is shown or not, as Windows'
// FindWindow finds hidden windows; under a window manager that frames windows, the
// program's own window is found, not the frame. 0 when there is none.
Handle findWindow(const QString &title);

// Hides the window (withdraws it, so that a window manager forgets it too) and tells
// whether it had been visible, as ShowWindow does: true when it was shown, minimised
// included; false when it was hidden already, has not been shown yet, or is gone.
bool hideWindow(Handle window);

// Every window below `window` at any depth, each before its own children. Empty when
// the window is gone.
QList<Handle> childWindows(Handle window);

// The control identifier of the window; 0 when it has none or is gone.
quint32 controlId(Handle window);

// Whether the control takes input; false when it is gone.
bool isEnabled(Handle window);

// A left-button press and then its release, sent to the window itself at its centre,
// without modifier keys; both have reached the display when the call returns (the
// program handles them when it reads them). False when the window is gone or no
// display is reachable.
bool sendLeftClick(Handle window);

} // namespace rq::window
