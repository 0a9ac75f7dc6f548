#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

class QFrame;
class QProgressBar;
class QTimer;

// The TV copy page: unpacks the TV's firmware archive onto the prepared stick.
class TTvTransferFiles : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TTvTransferFiles(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *JgifAnimated = nullptr;
    QLabel *progressoGeral = nullptr;
    QProgressBar *AbProgress = nullptr;
    QLabel *Progressoitem = nullptr;
    QProgressBar *abprogressitem = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Label2 = nullptr;
    rq::gui::ImageButton *BtnAvancar = nullptr;
    QTimer *kickoff = nullptr;
};
