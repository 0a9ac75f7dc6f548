#pragma once

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

// The success screen, shown when a device was flashed; its button ends the run.
class TFallDone : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TFallDone(Forms &forms);

    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    rq::gui::ImageButton *Btcontinuar = nullptr;

    void BtcontinuarClick();
};
