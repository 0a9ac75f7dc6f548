#pragma once

#include "system/gui/modalform.h"

class QProgressBar;
class QTimer;

// The driver installation screen: adds every USB driver package delivered with the
// installation (the controller's ArrayListOfDrivers) to the system's driver store, one
// run of "installdriver.bat" each, then runs the driver installer, while it shows the
// user how to answer the system's driver prompts. It closes itself once the installer
// has ended; a package that fails is not reported.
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

    // Whether the last showing went through every package and the installer: a showing
    // closed before, a run ended meanwhile or a failure on the way leaves the drivers
    // to be offered again.
    bool Completed() const { return m_completed; }

    // Handlers.
    void FormActivate();
    void fechaformTimer();

  protected:
    void FormShow() override;
    void FormActivateOnce() override { FormActivate(); }

  private:
    void install();
    QString operatingSystemName() const;

    bool m_completed = false;
};
