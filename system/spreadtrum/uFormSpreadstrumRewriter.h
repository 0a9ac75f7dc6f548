#pragma once

#include "system/gui/rewriterscreen.h"

// The flashing screen of the Spreadtrum serial-port flow: runs the command-line tool
// on the found port and follows the device until the flashing ends.
class TFspdtRew : public rq::gui::RewriterScreen
{
    Q_OBJECT
  public:
    explicit TFspdtRew(Forms &forms);

    QLabel *Label2 = nullptr;
    QLabel *spdtgifVolplus = nullptr; // the same instruction with the volume-up key
    QLabel *lwarning = nullptr;

  protected:
    void FormShow() override;
};
