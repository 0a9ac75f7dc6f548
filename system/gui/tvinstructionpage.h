#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

// The layout the two TV instruction pages share: the title, the model's instruction
// text, a TV with an animation on its screen, and the forward picture.
namespace rq::gui {

class TvInstructionPage : public PageForm
{
    Q_OBJECT
  public:
    explicit TvInstructionPage(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr; // the model's instructions
    QLabel *Image1 = nullptr;
    QLabel *JgifAnimated = nullptr;
    ImageButton *BtnAvancar = nullptr;
};

} // namespace rq::gui
