#pragma once

#include "system/gui/tvinstructionpage.h"

// The TV forced-update instructions, for a TV whose menu update failed.
class TtvForcadoInstrucoes : public rq::gui::TvInstructionPage
{
    Q_OBJECT
  public:
    explicit TtvForcadoInstrucoes(Forms &forms);

    void BtnAvancarClick();

  protected:
    void FormShow() override;
};
