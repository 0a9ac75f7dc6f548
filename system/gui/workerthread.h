#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace rq::gui {

// A worker thread of a screen: it does the screen's long work away from the user-interface
// thread and hands every change of the screen over to that thread, so that it never
// touches a control itself. A change is handed over synchronously, the worker waiting
// until it has been made, or, for a display that only has to show the newest state (a
// bar), posted without a wait. A worker is the screen's child; it starts when its class
// says so and deletes itself once it has ended.
//
// A screen that goes (at the end of the program) takes its workers with it: stopAll tells
// them to hand nothing more over and waits for their end, so no worker outlives the
// objects it works for.
class WorkerThread : public QThread
{
    Q_OBJECT
  public:
    explicit WorkerThread(QObject *screen);
    ~WorkerThread() override;

    // On the worker: runs `call` on the screen's thread and waits until it has returned.
    // On the screen's own thread (a step called from there) it runs at once. False, and
    // `call` does not run, once the worker was told to stop.
    bool handOver(const std::function<void()> &call);

    // On the worker: hands `call` to the screen's thread without waiting for it. Only the
    // newest of these calls matters: one that has not run yet when the next comes is
    // dropped for it, so the screen's queue never holds more than one, however far the
    // worker gets ahead of the screen. The screen's queue keeps the order of a later
    // handOver, which runs after it. On the screen's own thread it runs at once. False,
    // and `call` does not run, once the worker was told to stop.
    bool postLatest(std::function<void()> call);

    bool stopRequested() const;
    // From any thread: nothing more is handed over, and a hand-over that waits gives up.
    // The work itself ends where it looks at stopRequested.
    void requestStop();

    // For a screen that goes: its workers stop handing over, and it waits for their end.
    static void stopAll(QObject *screen);

  protected:
    // The work; runs on the thread.
    virtual void Execute() = 0;

  private:
    void run() override { Execute(); }

    // A call from the screen's own thread (a step called from there) runs at once.
    bool onScreensThread() const;
    bool runAtOnce(const std::function<void()> &call) const;

    // Shared with a hand-over that waits in the screen's queue, which may outlive the
    // worker when the worker was stopped meanwhile.
    struct State
    {
        QMutex mutex;
        QWaitCondition handedOver;
        bool stop = false;
        quint64 calls = 0;            // hand-overs asked for
        quint64 done = 0;             // hand-overs made
        std::function<void()> latest; // posted and not run yet
        bool latestQueued = false;    // the screen's queue holds the call that runs it
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace rq::gui
