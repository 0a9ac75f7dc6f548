#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

// The port-detection screen of the Spreadtrum serial-port flow: waits for the serial
// port on which the device shows up in its download mode.
class TFSpdtWork : public rq::gui::TModalForm
{
    Q_OBJECT
  public:
    explicit TFSpdtWork(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *JgifAnimated = nullptr;
    QLabel *lPortaEncontrada = nullptr;
    QLabel *lwarning = nullptr;
    rq::gui::TImageButton *Btcontinuar = nullptr;
    rq::gui::TImageButton *BtContinuarMaisTarde = nullptr;
    QLabel *Image1 = nullptr;

  protected:
    void FormShow() override;
};
