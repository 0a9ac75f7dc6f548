#pragma once

#include "system/gui/rewriterscreen.h"

// The Rockchip flashing screen: drives the factory tool from outside and follows the
// flashing through the device's presence on USB.
class TRckNewRew : public rq::gui::RewriterScreen
{
    Q_OBJECT
  public:
    explicit TRckNewRew(Forms &forms);

  protected:
    void FormShow() override;
};
