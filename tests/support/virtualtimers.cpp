/*
 * Drives the timers of watched screens from the virtual clock. A zero-interval pump calls step on
 * each turn of the event loop. step picks the soonest active timer of the visible screens, moves
 * the clock to it and emits its timeout directly. m_due keeps each timer's id and due tick between
 * steps.
 */
#include "tests/support/virtualtimers.h"

#include <QWidget>

#include <algorithm>

namespace rq::test {

VirtualTimers::VirtualTimers(VirtualClock &clock)
    : m_clock(clock)
{
    connect(&m_pump, &QTimer::timeout, this, &VirtualTimers::step);
    m_pump.start(0);
}

void VirtualTimers::watch(QWidget *screen)
{
    m_screens << screen;
}

void VirtualTimers::step()
{
    // m_firing keeps a handler that turns the event loop from firing another timer inside it.
    if (m_firing || holdWhile())
        return;
    const quint32 now = m_clock.tickCount();
    QTimer *next = nullptr;
    qint32 nextIn = 0;
    for (const QPointer<QWidget> &screen : std::as_const(m_screens)) {
        if (!screen || !screen->isVisible())
            continue;
        for (QTimer *timer : screen->findChildren<QTimer *>()) {
            if (!timer->isActive()) {
                m_due.remove(timer);
                continue;
            }
            // A timer started again since it was last seen counts from now.
            Due &due = m_due[timer];
            if (due.timerId != timer->timerId())
                due = {timer->timerId(), now + quint32(timer->interval())};
            // The tick count wraps; a due time the clock has passed inside a wait is now.
            const qint32 in = std::max(qint32(due.tick - now), 0);
            if (!next || in < nextIn) {
                next = timer;
                nextIn = in;
            }
        }
    }
    if (!next)
        return;
    m_firing = true;
    if (nextIn > 0)
        m_clock.advance(quint32(nextIn));
    beforeFire(m_clock.tickCount());
    const int id = next->timerId();
    if (next->isSingleShot())
        next->stop();
    QPointer<QTimer> fired(next);
    QMetaObject::invokeMethod(next, "timeout", Qt::DirectConnection);
    // Only a timer still running under the same id is rescheduled, from the new tick: interval
    // 1000 at tick 5000 is due at 6000, and interval 0 counts as 1, so it is due at 5001.
    if (fired && fired->isActive() && fired->timerId() == id)
        m_due[fired] = {id, m_clock.tickCount() + quint32(std::max(fired->interval(), 1))};
    m_firing = false;
}

} // namespace rq::test
