// The modal form base's work once per showing, with and without the window system's
// activation.

#include "system/gui/modalform.h"
#include "system/startup/forms.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

namespace {

// Counts its work; the work activates the screen again, as a message box over it does
// when it closes, and closes the screen after `closeAfterMs`.
class Screen : public rq::gui::ModalForm
{
  public:
    explicit Screen(Forms &forms)
        : ModalForm(forms, QSize(100, 100))
    {
    }

    int runs = 0;
    bool swallowActivation = false;

  protected:
    void FormActivateOnce() override
    {
        ++runs;
        QEvent again(QEvent::WindowActivate);
        QCoreApplication::sendEvent(this, &again);
        QTimer::singleShot(0, this, [this] { setModalResult(rq::gui::mrOk); });
    }

    bool event(QEvent *event) override
    {
        if (swallowActivation && event->type() == QEvent::WindowActivate)
            return true; // a window system that never activates the screen
        return ModalForm::event(event);
    }
};

} // namespace

TEST(ModalForm, TheWorkRunsOncePerShowingWithOrWithoutActivation)
{
    Forms forms;
    for (const bool swallow : {false, true}) {
        SCOPED_TRACE(swallow ? "never activated" : "activated");
        Screen screen(forms);
        screen.swallowActivation = swallow;
        // A screen that did not close would hang the test: end it after a while.
        QTimer::singleShot(5000, &screen, [&screen] { screen.setModalResult(rq::gui::mrCancel); });
        EXPECT_EQ(screen.ShowModal(), rq::gui::mrOk);
        EXPECT_EQ(screen.runs, 1);
        EXPECT_EQ(screen.ShowModal(), rq::gui::mrOk);
        EXPECT_EQ(screen.runs, 2);
    }
}
