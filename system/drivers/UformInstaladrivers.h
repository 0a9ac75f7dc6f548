#pragma once

#include "system/gui/modalform.h"

class QProgressBar;
class QTimer;

// The driver installation screen: adds every USB driver package delivered with the
// installation to the system's driver store and runs the driver installer, while it
// shows the user how to answer the system's driver prompts.
class TDrvInstall : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TDrvInstall(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Badge1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Badge2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Image1 = nullptr; // the install prompt, its two answers marked
    QLabel *Label6 = nullptr;
    QLabel *Image2 = nullptr; // the unverified-publisher warning, its second option circled
    QLabel *Lstatus = nullptr;
    QLabel *progresso = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QTimer *fechaform = nullptr;

  protected:
    void FormShow() override;
};
