#pragma once

#include "system/gui/rewriterscreen.h"

// The flashing screen of the Spreadtrum serial-port flow: runs the command-line tool
// on the found port and follows the device until the flashing ends. Its success sets
// the controller's GoodEnd and closes the screen; every other end ends the run.
class TFspdtRew : public rq::gui::RewriterScreen
{
    Q_OBJECT
  public:
    explicit TFspdtRew(Forms &forms);

    QLabel *Label2 = nullptr;
    QLabel *spdtgifVolplus = nullptr; // the same instruction with the volume-up key
    QLabel *lwarning = nullptr;

    bool FlagAcheiSpreadsTrum = false; // the device was seen during the device wait

    // The flow of one showing: the tool, its preparation, the device wait and the start
    // of the flashing timers.
    void FormActivate();

  protected:
    void FormActivateOnce() override { FormActivate(); }
    // The verdict on the tool, by whether its processes still run.
    rq::core::FlashVerdict supervise(quint32 elapsedSeconds) override;

  private:
    void startFlashingTimers();
    QString pacFile() const;
};
