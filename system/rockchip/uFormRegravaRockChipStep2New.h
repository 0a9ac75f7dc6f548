#pragma once

#include "system/gui/rewriterscreen.h"
#include "system/rockchip/core/URockchip.h"
#include "system/rockchip/core/rockchipflow.h"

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

    bool FlagAcheiRC = false; // a device in flashing mode came during the device wait
    // The wrapper of this showing's tool start; the ends free it.
    std::unique_ptr<TRockchip> RockChipRewriter;

    // The flow of one showing: the tool, the device wait and the start of the flashing
    // timers.
    void FormActivate();

  protected:
    void FormActivateOnce() override { FormActivate(); }
    // The verdict on the flashing, by the presence of any of the maker's devices.
    rq::core::FlashVerdict supervise(quint32 elapsedSeconds) override;

  private:
    void startTool();
    void endTool();
    QString imageFile() const;
};
