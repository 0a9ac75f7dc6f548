#pragma once

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

// The port-detection screen of the Spreadtrum serial-port flow: waits for the serial
// port on which the device shows up in its download mode.
class TFSpdtWork : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TFSpdtWork(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *JgifAnimated = nullptr;
    QLabel *lPortaEncontrada = nullptr;
    QLabel *lwarning = nullptr;
    rq::gui::ImageButton *Btcontinuar = nullptr;
    rq::gui::ImageButton *BtContinuarMaisTarde = nullptr;
    QLabel *Image1 = nullptr;

  protected:
    void FormShow() override;
};
