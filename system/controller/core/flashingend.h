#pragma once

#include "system/controller/core/devicefamilies.h"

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

// The verdict of one supervision tick of a flashing screen.
enum class FlashVerdict { Running, Succeeded, Failed };

// What is left from `now` to `end` as hours, minutes and seconds ("00:11:59"), whole
// seconds cut; "00:00:00" once `end` has passed.
QString timeLeftText(const QDateTime &now, const QDateTime &end);

// The countdown line of `flow`'s flashing screen: "Tempo Restante: " and the time from
// `now` to `end`, whole seconds cut. Past the end the Spreadtrum screens stay at
// 00:00:00, while the MediaTek and Rockchip ones show the time since it, as each
// countdown has always shown it.
QString countdownText(FamilyFlow flow, const QDateTime &now, const QDateTime &end);

} // namespace rq::core
