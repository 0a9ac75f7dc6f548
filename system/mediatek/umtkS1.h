#pragma once

#include "system/gui/rewriterscreen.h"

// The MediaTek flashing screen: starts the flashing tool through its batch file and
// follows the flashing through the device's presence on USB alone. Its success sets the
// controller's GoodEnd and closes the screen; a failure may start the flow again on the
// same showing; every other end ends the run.
class TMtkS1 : public rq::gui::RewriterScreen
{
    Q_OBJECT
  public:
    explicit TMtkS1(Forms &forms);

    QLabel *Label2 = nullptr; // the connection instruction during the device wait
    QLabel *lwarning = nullptr;

    bool FlagAcheimtk = false; // the device was seen during the device wait

    // The flow: the tool, the device wait and the start of the flashing timers; run once
    // per showing, and again when the user asks to try once more after a failure.
    void FormActivate();

  protected:
    void FormActivateOnce() override { FormActivate(); }
    // The verdict on the flashing, by the presence of any of the maker's devices.
    rq::core::FlashVerdict supervise(quint32 elapsedSeconds) override;

  private:
    void startTool();
    void startTimers();
    // After a failure: the question whether to try again, the device unplugged, then a
    // new pass of the flow or the end of the run.
    void askToTryAgain();
};
