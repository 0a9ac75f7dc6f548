#pragma once

#include "system/gui/pageform.h"

class QProgressBar;
class QTimer;

// The notebook copy page: a worker unpacks the boot archive onto the stick's boot
// partition and the model's archive onto its data partition, then ejects the stick.
class TNoteBookTransferFilesThread : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TNoteBookTransferFilesThread(Forms &forms);
    ~TNoteBookTransferFilesThread() override;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Image1 = nullptr;       // a laptop with the stick in its side
    QLabel *JgifAnimated = nullptr; // the copy on the laptop's screen
    QLabel *lProgresso = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *LprogressoItem = nullptr;
    QProgressBar *ProgressBarItem = nullptr;
    QTimer *TickClose = nullptr;

    // The worker's result, on the user-interface thread: whether every step of the copy went.
    void ReturnFromThread(bool Status);
    void TickCloseTimer();

  protected:
    void FormShow() override;
};
