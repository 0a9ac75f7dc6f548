/*
 * Backs Clock::system() with steady milliseconds, the local time, and waits that keep the event
 * loop running on its own thread.
 */
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <thread>

namespace rq {
namespace {

bool onEventLoopThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

class SystemClock final : public Clock
{
  public:
    quint32 tickCount() override
    {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
        // Cutting to 32 bits makes the count wrap like the Windows tick count, as ticksBetween
        // expects.
        return static_cast<quint32>(ms.count());
    }

    QDateTime now() override { return QDateTime::currentDateTime(); }

    void sleep(quint32 ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    void wait(quint32 ms) override
    {
        if (!onEventLoopThread()) {
            sleep(ms);
            return;
        }
        QDeadlineTimer deadline(ms);
        // The do-while handles events once even for a wait of 0 ms; each round handles events for
        // at most 50 ms.
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents,
                                            int(qMin<qint64>(deadline.remainingTime(), 50)));
            // The short sleep keeps the loop from spinning while no events are pending.
            if (!deadline.hasExpired())
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(qMin<qint64>(deadline.remainingTime(), 10)));
        } while (!deadline.hasExpired());
    }
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace rq
