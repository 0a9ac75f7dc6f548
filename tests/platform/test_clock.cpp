/*
 * Checks the three behaviours of the clock: tick differences across the 32-bit wrap, a virtual
 * clock that moves only through its waits and reports each one, and the system clock's wait that
 * runs pending events.
 */
#include "platform/clock.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <QTimer>

// Starting at 0xFFFFFF00 and waiting 0x200 ms gives 0x1_0000_0100, which wraps in 32 bits to
// 0x100, below the start; ticksBetween still returns 0x200.
TEST(Clock, TickDifferencesSurviveTheWrap)
{
    rq::test::VirtualClock clock(0xFFFFFF00u);
    const quint32 start = clock.tickCount();
    clock.wait(0x200);
    EXPECT_LT(clock.tickCount(), start); // wrapped, like the Windows tick count
    EXPECT_EQ(rq::ticksBetween(start, clock.tickCount()), 0x200u);
}

TEST(Clock, VirtualWaitsAdvanceTimeAndReportEachWait)
{
    rq::test::VirtualClock clock(5000);
    const QDateTime before = clock.now();
    std::vector<quint32> seen;
    clock.onWait([&](quint32 tick) { seen.push_back(tick); });
    clock.wait(1000);
    clock.sleep(250);
    // 5000 + 1000 gives 6000 and 6250 follows, so sleep counts as a wait too.
    EXPECT_EQ(seen, (std::vector<quint32>{6000, 6250}));
    EXPECT_EQ(before.msecsTo(clock.now()), 1250);
    EXPECT_EQ(clock.waitedMs(), 1250u);
}

TEST(Clock, SystemWaitHandlesPendingEvents)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    rq::Clock &clock = rq::Clock::system();
    const quint32 start = clock.tickCount();
    clock.wait(30);
    // The zero-delay timer can fire only if wait runs the event loop.
    EXPECT_TRUE(fired);
    EXPECT_GE(rq::ticksBetween(start, clock.tickCount()), 30u);
}
