/*
 * Moves the virtual clock: advance steps the tick, the date-time and the wait tallies together and
 * then tells the onWait watcher, while wait first lets pending events run if an application
 * exists.
 */
#include "tests/support/virtualclock.h"

#include <QCoreApplication>

namespace rq::test {

VirtualClock::VirtualClock(quint32 startTick, QDateTime start)
    : m_tick(startTick)
    , m_now(std::move(start))
{
}

void VirtualClock::advance(quint32 ms)
{
    m_tick += ms; // wraps like the real tick count
    m_now = m_now.addMSecs(ms);
    m_waited += ms;
    ++m_waits;
    if (m_onWait)
        m_onWait(m_tick);
}

void VirtualClock::wait(quint32 ms)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    advance(ms);
}

} // namespace rq::test
