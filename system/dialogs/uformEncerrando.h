#pragma once

#include "system/gui/modalform.h"

// The closing screen: shown, not modally, while a run ends, until the process ends.
class TSystemDone : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TSystemDone(Forms &forms);

    QLabel *Image3 = nullptr;
    QLabel *Label1 = nullptr;

  protected:
    void FormShow() override;

  private:
    // Where the parts stand over the stage.
    static constexpr QRect BoxDesign{65, 159, 605, 274};
    static constexpr QRect TextDesign{112, 279, 529, 24};
};
