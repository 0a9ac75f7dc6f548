#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the end of a flashing screen's showing reports: the protocol's error code, the
// report's lines and the message the user reads, shared by every flashing flow.
namespace rq::core {

enum class FlashingEnd { Cancel, Success, Failure, DeviceNotFound };

struct FlashingOutcome
{
    QString errorCode;  // the protocol's error code
    QString log;        // the report's log line
    QString lastAction; // the report's last action
    QString status;     // the report's status
    QString message;    // the message box; empty where the screen shows none
    bool messageFirst;  // the message comes before the report and the tool's end
};

// The ends of the Spreadtrum screens, which MediaTek's shares (it asks its retry
// question in place of the failure's message).
FlashingOutcome flashingOutcome(FlashingEnd end);

// The end a countdown tick runs for the flags that the supervision and the exit picture
// set: failure before success before cancel; none while none is set.
std::optional<FlashingEnd> tickEnd(bool finishedBadly, bool finished, bool aborted);

// The countdown line of the MediaTek and Rockchip screens: "Tempo Restante: " and the
// time from `now` to `end` as hours, minutes and seconds, whole seconds cut. Past the
// end the time since it is shown, as the countdown has always shown it.
QString countdownText(const QDateTime &now, const QDateTime &end);

} // namespace rq::core
