#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace rq {

// Every tick count, every "now", every sleep and every wait of the system goes
// through a Clock, so that a test can replace time itself: a wait of twenty minutes
// for a device then runs in microseconds on a virtual clock.
//
// Who owns which wait: the caller decides how long it waits and what it polls; the
// clock only decides what waiting means. Production waits handle pending events of
// the user-interface thread (so the window stays alive) and only sleep elsewhere.
class Clock
{
  public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, 32 bits wide: it wraps after 49.7 days
    // exactly like the Windows tick count, so differences must be taken modulo 2^32.
    virtual quint32 tickCount() = 0;

    virtual QDateTime now() = 0;

    // Blocks the calling thread; handles nothing meanwhile.
    virtual void sleep(quint32 ms) = 0;

    // Waits while letting pending events be handled, when called on the thread that
    // runs the application's event loop; elsewhere it only sleeps.
    virtual void wait(quint32 ms) = 0;

    // The machine's clock.
    static Clock &system();
};

// Milliseconds from `start` to `end` of a wrapping tick count.
constexpr quint32 ticksBetween(quint32 start, quint32 end)
{
    return end - start;
}

} // namespace rq
