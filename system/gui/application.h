#pragma once

#include <QApplication>

#include <atomic>
#include <exception>

namespace rq::gui {

// The assistant's application object. Two things live here because every screen
// depends on them:
//  - an exception that escapes an event handler is caught in one place and shown in
//    the standard error box, and the program goes on;
//  - the request to end the run is one flag: every modal loop, wait and message box
//    looks at it, so that nothing new starts once the run is ending. Worker threads
//    (the stick copy) read it too, so it is atomic.
class Application : public QApplication
{
    Q_OBJECT
  public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The class library's terminate request: the message loops end the next time
    // control returns to them.
    void Terminate();
    bool Terminated() const { return m_terminated.load(); }
    // Forgets an earlier request to end, for a process that runs several runs one after
    // the other (the tests do); the message loops run again afterwards.
    void resetTermination();

    // The standard error box: the application's title and the error's text.
    static void ShowException(const std::exception &error);

    // Runs `step` and shows its failure in the error box instead of letting it escape;
    // returns false when it failed. Object creation and start-up steps use it.
    template<typename Step> static bool Guard(Step &&step)
    {
        try {
            step();
            return true;
        } catch (const std::exception &error) {
            ShowException(error);
            return false;
        }
    }

    static Application *instance();

  private:
    std::atomic<bool> m_terminated{false};
};

// True once the run was asked to end; false where no assistant application exists.
bool applicationTerminated();

} // namespace rq::gui
