#pragma once

#include "system/startup/TForm.h"
#include "system/startup/controls.h"

// A page layout of the notebook pages' size with a bottom strip and a forward picture.
// It is created with the other pages and no step of a run shows it.
class TTelaModeloCopy : public rq::gui::TForm
{
    Q_OBJECT
  public:
    explicit TTelaModeloCopy(Forms &forms);

    QLabel *Image1 = nullptr;
    rq::gui::TImageButton *avancar = nullptr;
};
