#pragma once

#include <QString>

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

} // namespace rq::core
