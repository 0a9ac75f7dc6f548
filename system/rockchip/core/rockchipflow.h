#pragma once

#include "system/controller/core/flashingend.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

// The rules of the Rockchip flashing screen: the waits, the verdict on the flashing from
// the device's presence on USB, the countdown's text and what each end reports.
namespace rq::core {

// The device wait ends once more than this many whole seconds have passed without a
// device in flashing mode.
inline constexpr quint32 RockchipDeviceWaitSeconds = 1200;

// How often the device wait asks again, handling the window's events in between. A
// Windows machine's device query paces the wait by itself; ours answers in
// microseconds, and asking four times a second finds the device and takes a click just
// as soon without keeping a processor busy for twenty minutes.
inline constexpr quint32 RockchipDevicePassMs = 250;

// The flashing may take this many whole seconds, which the countdown and the bar show.
inline constexpr quint32 RockchipFlashSeconds = 600;

// A device that left less than this many whole seconds into the flashing may only be
// restarting into the flashing; after that, a device that has gone is done.
inline constexpr quint32 RockchipSettleSeconds = 20;

// The verdict of one supervision tick, `elapsedSeconds` whole seconds into the flashing,
// with a device of the maker (any of its vendor ids) on USB or not: past the flashing
// time it failed, whatever is connected; a device still there is still flashing; a
// device gone after the settling time is flashed.
FlashVerdict superviseRockchipFlashing(quint32 elapsedSeconds, bool anyDeviceConnected);

// What each end of one showing reports: its own texts and the cancel's code.
FlashingOutcome rockchipOutcome(FlashingEnd end);

} // namespace rq::core
