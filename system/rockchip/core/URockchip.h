#pragma once

#include "platform/clock.h"
#include "platform/window.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace rq::core {

// The factory tool's settings file "config.ini", whole, as it is written: UTF-16
// little-endian after the byte-order mark FF FE, 73 lines each ending in CR LF, the tool
// told to open `imageFileName` at its start (nothing after "DEFAULT_FIRMWARE=" when it
// is empty). A name that would break its line (a CR or LF in it) is left out as well:
// the tool would open nothing of that name anyway, and the file keeps its layout.
QByteArray rockchipConfigIni(const QString &imageFileName);

} // namespace rq::core

// Rockchip's factory tool, driven from outside: its settings written beside it, the
// tool started minimised, its window hidden and its start control pressed.
//
// Who owns which wait (all on the clock given at construction, none handling events):
//   windowWaitMs   the search for the tool's window and the hiding, counted from the
//                  start of the tool; by default 30 s, which a tool that starts at all
//                  meets with room to spare, and which keeps the flow from hanging on
//                  one that never shows its window;
//   4000 ms        the tool's own start-up between the hiding and the click, fixed;
//   KillProcess    up to 5 s for the ended copies to leave the process list.
class TRockchip
{
  public:
    static constexpr quint32 DefaultWindowWaitMs = 30000;

    explicit TRockchip(rq::Clock &clock = rq::Clock::system(), quint32 windowWaitMs = DefaultWindowWaitMs);

    // `IniFileName` becomes the folder of `FullName`, its trailing separator kept,
    // followed by "config.ini".
    void SetUpdaterName(const QString &FullName);
    void SetImaFileName(const QString &FullName);

    // Ends a copy of the tool that still runs, writes the settings, starts the tool and
    // presses its start control. False when the settings could not be written (the tool
    // is then not started) or its window did not come within the limit (nothing is
    // pressed); the start's own outcome is not looked at.
    bool IniciarRegravador();

    // Ends every running process whose executable has the file name of `UpdaterName`,
    // compared without regard to case; never this process.
    void KillProcess();

    QString IniFileName;
    QString UpdaterName;
    QString ImageFileName;
    QString TituloApp;

  private:
    bool writeSettings();
    // The tool's window once a hide reported it shown; 0 at the limit.
    rq::window::Handle hideToolWindow(quint32 startTick);
    void pressStartControls(rq::window::Handle window);

    rq::Clock &m_clock;
    quint32 m_windowWaitMs;
};
