// The run after the confirmation of a model: drivers, tool, firmware and the family's
// flow.

#include "system/controller/uVxUtil.h"

void TUAPI::KickOffMainProcess()
{
    // The download queue and the families' flows arrive with the main process.
}
