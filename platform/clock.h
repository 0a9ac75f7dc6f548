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

// Lets an event through at most every `everyMs` of `clock`, and whenever the caller says
// it must, though not sooner than `mustMs` after the last one: a screen handed thousands
// of progress steps a second takes only those an eye can see, and never misses the one
// that matters.
class Pace
{
  public:
    Pace(Clock &clock, quint32 everyMs, quint32 mustMs = 0)
        : m_clock(clock)
        , m_everyMs(everyMs)
        , m_mustMs(mustMs)
    {
    }

    // True for the first event since the start or a restart, when `must` and mustMs
    // have passed since the last one let through, and once everyMs have; that one then
    // counts as let through.
    bool due(bool must = false)
    {
        if (m_passed && ticksBetween(m_passedAt, m_clock.tickCount()) < (must ? m_mustMs : m_everyMs))
            return false;
        passNow();
        return true;
    }

    // An event let through outside due(): the interval runs from now.
    void passNow()
    {
        m_passed = true;
        m_passedAt = m_clock.tickCount();
    }

    void restart() { m_passed = false; }

  private:
    Clock &m_clock;
    quint32 m_everyMs;
    quint32 m_mustMs;
    bool m_passed = false;
    quint32 m_passedAt = 0;
};

} // namespace rq
