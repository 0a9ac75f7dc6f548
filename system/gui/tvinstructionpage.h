#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

// The layout the two TV instruction pages share: the title, the model's instruction
// text, a TV with an animation on its screen, which plays while the page is shown, and
// the forward picture.
namespace rq::gui {

class TvInstructionPage : public PageForm
{
    Q_OBJECT
  public:
    // `animation`: the instruction animation on the TV's screen.
    TvInstructionPage(Forms &forms, const QString &animation);

    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr; // the model's instructions
    QLabel *Image1 = nullptr;
    QLabel *JgifAnimated = nullptr;
    ImageButton *BtnAvancar = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

} // namespace rq::gui
