#pragma once

#include "tests/support/virtualclock.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace rq::test {

// Runs the timers of a few screens on the virtual clock. Whenever the event loop turns
// and one of their timers is active, the clock moves on to the timer due next and that
// timer fires; so a screen that counts twelve minutes down in one-second ticks runs them
// all at once, in the order and at the virtual times they would come. Only the timers of
// a watched screen that is visible are run; a timer fired while a handler runs waits for
// that handler to return.
class VirtualTimers : public QObject
{
  public:
    explicit VirtualTimers(VirtualClock &clock);

    void watch(QWidget *screen);
    // Called before each timer fires, with the tick it fires at: the moment for a test
    // to act as time passes (release a real program and wait for its end, say).
    std::function<void(quint32 tick)> beforeFire = [](quint32) {};
    // While this holds no timer fires and the clock stands still: while a real program
    // does what takes it no time on the virtual clock, say.
    std::function<bool()> holdWhile = [] { return false; };

  private:
    void step();

    struct Due
    {
        int timerId = -1;
        quint32 tick = 0;
    };
    VirtualClock &m_clock;
    QList<QPointer<QWidget>> m_screens;
    QMap<QTimer *, Due> m_due;
    QTimer m_pump;
    bool m_firing = false;
};

} // namespace rq::test
