#pragma once

#include "system/controller/flashingreport.h"
#include "system/gui/rewriterscreen.h"
#include "system/rockchip/core/URockchip.h"
#include "system/rockchip/core/rockchipflow.h"

#include <QDateTime>

#include <memory>

// The Rockchip flashing screen: drives the factory tool from outside and follows the
// flashing through the device's presence on USB. Its success sets the controller's
// GoodEnd and closes the screen; every other end ends the run.
class TRckNewRew : public rq::gui::RewriterScreen
{
    Q_OBJECT
  public:
    explicit TRckNewRew(Forms &forms);
    ~TRckNewRew() override;

    bool FlagAcheiRC = false;           // a device in flashing mode came during the device wait
    QDateTime VarTempo;                 // when the countdown reaches zero
    quint32 TempoTotalDeRegravacao = 0; // tick count at which the flashing timers started
    // The wrapper of this showing's tool start; the ends free it.
    std::unique_ptr<TRockchip> RockChipRewriter;

    // The flow of one showing: the tool, the device wait and the start of the flashing
    // timers.
    void FormActivate();
    void tempoRegravacaoTimer();             // every second: the countdown and the ends
    void ControleDeTempoDeRegravacaoTimer(); // every five seconds: the verdict on the device

  protected:
    void FormActivateOnce() override { FormActivate(); }

  private:
    void startTool();
    void endTool();
    QString imageFile() const;

    rq::gui::FlashingRun m_run; // one run per showing
};
