#pragma once

#include "system/controller/core/flashingend.h"
#include "system/gui/rewriterscreen.h"

#include <QString>

#include <functional>

struct Forms;

namespace rq::gui {

// The end of a tool that is ended by its executable's name through "taskkill.exe",
// hidden and without waiting. The name is asked for at each end: a screen flashes the
// family it was last handed.
std::function<void()> taskkillTool(Forms &forms, std::function<QString()> exeName);

// The file matching `mask` somewhere in the current model's unpacked firmware; empty when
// the firmware came as no archive and has no unpack folder.
QString unpackedFirmwareFile(Forms &forms, const QString &mask);

// One flashing screen's runs, from their start to their one end. The screen supplies
// what each end reports and how its tool is ended; the run keeps the rest the same for
// every flow: the report of the start, the timers stopped by any end, the single end
// of a run reported in one order (the protocol's error code, the message where it comes
// first, the report's log line, last action and status, the tool's end, the message
// where it comes last), and what follows it (a success hands the device back to the main process
// through GoodEnd and closes the screen; every other end ends the assistant's run).
class FlashingRun : public ScreenRun
{
  public:
    using End = core::FlashingEnd;
    using Outcome = std::function<core::FlashingOutcome(End)>;

    // Every start clears the screen's flags; every end stops its timers.
    FlashingRun(RewriterScreen &screen, Outcome outcome, std::function<void()> endTool);

    // A run starts: the report's last action "16" and status "10"; no end has run.
    void begin() override;

    // Runs `end` unless one already ran since the start: the timers stop first, then
    // the end is reported and followed.
    void finish(End end) override;
    Clock &clock() const override;
    bool ended() const override { return m_ended; }

    // The screen's way of ending its tool, for the rules that end it before the end.
    void endTool() const { m_endTool(); }

    // Where the flow itself goes on after a failure in place of ending the run (a
    // question whether to try again); nothing: the run ends.
    std::function<void()> afterFailure;

  private:
    RewriterScreen &m_screen;
    Outcome m_outcome;
    std::function<void()> m_endTool;
    bool m_ended = false;
};

} // namespace rq::gui
