#pragma once

#include "system/controller/flashingreport.h"
#include "system/gui/rewriterscreen.h"

#include <QDateTime>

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

    QDateTime VarTempo;                 // when the flashing countdown reaches zero
    quint32 TempoTotalDeRegravacao = 0; // tick count at which the device was seen
    bool FlagAcheiSpreadsTrum = false;  // the device was seen during the device wait

    // The flow of one showing: the tool, its preparation, the device wait and the start
    // of the flashing timers.
    void FormActivate();
    void tempoRegravacaoTimer();             // every second: the countdown and the ends
    void ControleDeTempoDeRegravacaoTimer(); // every five seconds: the verdict on the tool

  protected:
    void FormActivateOnce() override { FormActivate(); }

  private:
    using End = rq::core::FlashingEnd;
    void startFlashingTimers();
    QString pacFile() const;

    rq::gui::FlashingRun m_run; // one run per showing
};
