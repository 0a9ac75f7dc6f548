#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

// A page layout of the notebook pages' size with a bottom strip and a forward picture.
// It is created with the other pages and no step of a run shows it.
class TTelaModeloCopy : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TTelaModeloCopy(Forms &forms);

    QLabel *Image1 = nullptr;
    rq::gui::ImageButton *avancar = nullptr;
};
