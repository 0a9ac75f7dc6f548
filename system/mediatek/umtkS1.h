#pragma once

#include "system/gui/rewriterscreen.h"

// The MediaTek flashing screen: starts the flashing tool and follows the flashing
// through the device's presence on USB.
class TMtkS1 : public rq::gui::RewriterScreen
{
    Q_OBJECT
  public:
    explicit TMtkS1(Forms &forms);

    QLabel *Label2 = nullptr; // the connection instruction during the device wait
    QLabel *lwarning = nullptr;

  protected:
    void FormShow() override;
};
