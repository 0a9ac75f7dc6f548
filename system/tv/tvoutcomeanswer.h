#pragma once

#include "system/tv/core/tvstick.h"

struct Forms;

namespace rq::gui {

class PageForm;

// Asks whether the TV was updated after the instructions on `page` and carries the
// answer out: the report's codes, then the end of the run or the forced instructions.
void askTvOutcome(Forms &forms, rq::gui::PageForm *page, rq::core::TvInstructions instructions);

// Ends the run of a stick that could not be prepared or filled: the message, then the
// end with the report's error code for it.
void endStickNotPrepared(Forms &forms);

} // namespace rq::gui
