#pragma once

#include "system/gui/tvinstructionpage.h"

// The TV menu-update instructions: the update through the TV's own menu, tried first.
class TTvMenuInstruction : public rq::gui::TvInstructionPage
{
    Q_OBJECT
  public:
    explicit TTvMenuInstruction(Forms &forms);

    QLabel *Label2 = nullptr; // where to go when the menu cannot be reached

    void BtnAvancarClick();

  protected:
    void FormShow() override;
};
