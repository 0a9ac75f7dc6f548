#pragma once

#include "system/controller/core/flashingend.h"

#include <functional>

struct Forms;

namespace rq::gui {

// Reports a flashing screen's end in the order every flow keeps: the protocol's error
// code, the message where it comes first, the report's log line, last action and
// status, the tool's end (`endTool`), then the message where it comes last. What the
// screen does next (the success screen or the end of the run) stays with the screen.
void reportFlashingEnd(Forms &forms, const core::FlashingOutcome &outcome,
                       const std::function<void()> &endTool);

} // namespace rq::gui
