#pragma once

#include "system/gui/modalform.h"

class QProgressBar;
class QTimer;

// The unpacking screen: unpacks the chosen device's firmware archive into a folder of
// its own below the firmware folder and tells the controller where the firmware lies.
class TIsoExp : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TIsoExp(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *progressoGeral = nullptr;
    QProgressBar *AbProgress = nullptr;
    QLabel *Progressoitem = nullptr;
    QProgressBar *AbProgressItem = nullptr;
    QTimer *tickclose = nullptr;

  protected:
    void FormShow() override;
};
