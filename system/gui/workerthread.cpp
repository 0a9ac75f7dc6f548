/*
 * Implements the worker's two ways of handing work to the screen's thread, plus its stop. Both
 * queue a lambda on the parent with a queued connection and share one State through a shared_ptr,
 * so a queued lambda still finds its mutex after the worker is gone. handOver blocks on the wait
 * condition until its numbered call is done or a stop wakes it; postLatest keeps only the newest
 * call.
 */
#include "system/gui/workerthread.h"

namespace rq::gui {

WorkerThread::WorkerThread(QObject *screen)
    : QThread(screen)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

WorkerThread::~WorkerThread()
{
    // Stopping first wakes a blocked handOver so run can return before wait.
    requestStop();
    wait();
}

bool WorkerThread::onScreensThread() const
{
    const QObject *screen = parent();
    // Without a parent the call simply runs on the calling thread.
    return !screen || QThread::currentThread() == screen->thread();
}

bool WorkerThread::runAtOnce(const std::function<void()> &call) const
{
    if (stopRequested())
        return false;
    call();
    return true;
}

bool WorkerThread::handOver(const std::function<void()> &call)
{
    if (onScreensThread())
        return runAtOnce(call);
    const std::shared_ptr<State> state = m_state;
    QMutexLocker lock(&state->mutex);
    if (state->stop)
        return false;
    // Each hand-over gets its own number, and its waiter compares done against it.
    const quint64 number = ++state->calls;
    // Queued to the screen, which drops it should the screen go first; the worker waits
    // for it or for the order to stop, whichever comes first.
    QMetaObject::invokeMethod(
        parent(),
        [state, number, call] {
            {
                QMutexLocker check(&state->mutex);
                // The mutex is released before call runs, so the worker's change never runs under
                // the lock.
                if (state->stop)
                    return;
            }
            call();
            QMutexLocker done(&state->mutex);
            state->done = number;
            state->handedOver.wakeAll();
        },
        Qt::QueuedConnection);
    // The wait releases the mutex, letting the queued lambda take it and record done.
    while (state->done < number && !state->stop)
        state->handedOver.wait(&state->mutex);
    return state->done >= number;
}

bool WorkerThread::postLatest(std::function<void()> call)
{
    if (onScreensThread())
        return runAtOnce(call);
    const std::shared_ptr<State> state = m_state;
    QMutexLocker lock(&state->mutex);
    if (state->stop)
        return false;
    state->latest = std::move(call);
    // An already queued lambda will pick up the replaced call, so no second one is queued.
    if (state->latestQueued)
        return true;
    state->latestQueued = true;
    QMetaObject::invokeMethod(
        parent(),
        [state] {
            std::function<void()> newest;
            {
                QMutexLocker take(&state->mutex);
                // Reset before the stop check, so the next post queues a fresh lambda.
                state->latestQueued = false;
                if (state->stop)
                    return;
                newest = std::move(state->latest);
                state->latest = nullptr;
            }
            if (newest)
                newest();
        },
        Qt::QueuedConnection);
    return true;
}

bool WorkerThread::stopRequested() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->stop;
}

void WorkerThread::requestStop()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->stop = true;
    m_state->handedOver.wakeAll();
}

void WorkerThread::stopAll(QObject *screen)
{
    const QList<WorkerThread *> workers = screen->findChildren<WorkerThread *>(Qt::FindDirectChildrenOnly);
    for (WorkerThread *worker : workers)
        worker->requestStop();
    for (WorkerThread *worker : workers)
        worker->wait();
}

} // namespace rq::gui
