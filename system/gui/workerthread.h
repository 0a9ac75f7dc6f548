#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace rq::gui {

// A worker thread of a screen: it does the screen's long work away from the user-interface
// thread and hands every change of the screen over to that thread synchronously, waiting
// until it has been made, so that it never touches a control itself. A worker is the
// screen's child; it starts when its class says so and deletes itself once it has ended.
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

    // Shared with a hand-over that waits in the screen's queue, which may outlive the
    // worker when the worker was stopped meanwhile.
    struct State
    {
        QMutex mutex;
        QWaitCondition handedOver;
        bool stop = false;
        quint64 calls = 0; // hand-overs asked for
        quint64 done = 0;  // hand-overs made
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace rq::gui
