// A screen's worker: what it posts without waiting reaches the screen's thread as the
// newest state only, before whatever the worker hands over after it, and nothing of it
// once the worker was told to stop.
#include "system/gui/workerthread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <functional>

namespace {

class Worker : public rq::gui::WorkerThread
{
  public:
    Worker(QObject *screen, std::function<void(Worker &)> work)
        : WorkerThread(screen)
        , m_work(std::move(work))
    {
    }

  protected:
    void Execute() override { m_work(*this); }

  private:
    std::function<void(Worker &)> m_work;
};

// How many calls from other threads an object was given.
class QueuedCalls : public QObject
{
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

// The screen's thread handles its events until `done` holds.
bool runEventsUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(60'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return done();
}

} // namespace

TEST(WorkerThread, PostedStatesOutrunABusyScreenByOneAndComeBeforeTheNextHandOver)
{
    QObject screen;
    QueuedCalls queued;
    screen.installEventFilter(&queued);
    QList<int> seen; // on the screen's thread only
    QSemaphore posted;
    auto *worker = new Worker(&screen, [&](Worker &self) {
        for (int state = 1; state <= 1000; ++state)
            EXPECT_TRUE(self.postLatest([&seen, state] { seen.append(state); }));
        posted.release();
        self.handOver([&seen] { seen.append(-1); });
        // A state posted after a hand-over is a new one, not the one that ran before it.
        self.postLatest([&seen] { seen.append(1001); });
    });
    worker->start();
    posted.acquire(); // the screen is busy while the worker posts: none of them waits for it
    ASSERT_TRUE(runEventsUntil([&] { return seen.contains(1001); }));
    EXPECT_EQ(seen, (QList<int>{1000, -1, 1001}));
    EXPECT_EQ(queued.count, 3) << "the screen's queue held more than the newest state";
}

TEST(WorkerThread, AStopDropsTheStateThatHasNotRunAndRefusesNewOnes)
{
    QObject screen;
    QList<int> seen;
    QSemaphore posted, stopped;
    bool afterStop = true;
    auto *worker = new Worker(&screen, [&](Worker &self) {
        self.postLatest([&seen] { seen.append(1); });
        posted.release();
        stopped.acquire();
        afterStop = self.postLatest([&seen] { seen.append(2); });
    });
    worker->start();
    posted.acquire();
    worker->requestStop();
    stopped.release();
    worker->wait();
    QCoreApplication::processEvents();
    EXPECT_FALSE(afterStop);
    EXPECT_EQ(seen, QList<int>());
}

TEST(WorkerThread, OnTheScreensOwnThreadAPostRunsAtOnce)
{
    QObject screen;
    int seen = 0;
    Worker worker(&screen, [](Worker &) {});
    EXPECT_TRUE(worker.postLatest([&seen] { seen = 7; }));
    EXPECT_EQ(seen, 7);
}
