#pragma once

#include "platform/clock.h"

#include <atomic>
#include <functional>

namespace rq::test {

// A clock whose time moves only when the code under test waits or sleeps, so that
// waits of minutes run at once and every tick is known. A test can watch each wait
// (to plug a device in after ten seconds, say) through onWait. Its tick count may be
// read from any thread (a worker timing its transfer); only the test moves it.
class VirtualClock final : public Clock
{
  public:
    explicit VirtualClock(quint32 startTick = 1000,
                          QDateTime start = QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7, 123)));

    quint32 tickCount() override { return m_tick += m_readStep; }
    QDateTime now() override { return m_now; }
    void sleep(quint32 ms) override { advance(ms); }
    // Also lets pending events run, so that screens under test stay alive.
    void wait(quint32 ms) override;

    void advance(quint32 ms);
    void setTick(quint32 tick) { m_tick = tick; }
    // From now on every read of the tick count moves it on by `ms` first: for code that
    // only reads the clock (the pace of a copy's bars) while the test needs its time to
    // pass as it would. Only the tick count moves, and no wait is counted.
    void advanceOnEveryRead(quint32 ms) { m_readStep = ms; }

    // Called after every wait and sleep with the tick count it ended at.
    void onWait(std::function<void(quint32 tick)> callback) { m_onWait = std::move(callback); }

    quint32 waitedMs() const { return m_waited; }
    int waits() const { return m_waits; }

  private:
    std::atomic<quint32> m_tick;
    std::atomic<quint32> m_readStep = 0;
    QDateTime m_now;
    quint32 m_waited = 0;
    int m_waits = 0;
    std::function<void(quint32)> m_onWait;
};

} // namespace rq::test
