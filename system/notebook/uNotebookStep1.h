#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QTimer;
class TWMI;

// The notebook stick choice page: lists the removable drives of a USB stick large
// enough for the recovery stick and lets the user choose one. From the first detection
// after each showing on, every device change starts another one half a second later.
class TNotebookStep1 : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TNotebookStep1(Forms &forms);
    ~TNotebookStep1() override;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Image1 = nullptr;
    QComboBox *LetraUnidade = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    rq::gui::ImageButton *avancar = nullptr;
    rq::gui::ImageButton *Image4 = nullptr; // back
    QTimer *TickStartFirstPass = nullptr;
    QTimer *dtCoolDown = nullptr;

    bool IsDetectionRunning = false;
    bool ManyUsbDisks = false;     // the last detection saw two or more USB disks
    bool DetectCoolDown = false;   // a detection listed the volumes less than 2 seconds ago
    bool Firstrun = false;         // no detection of this showing has found nothing usable yet
    bool Sizeok = false;           // the USB disk passes the size rule
    bool ChangeInCoolDown = false; // a device change came while the last detection cooled down

    void TickStartFirstPassTimer();
    void dtCoolDownTimer();
    void avancarClick();
    void Image4Click();

  protected:
    void FormShow() override;
    void hideEvent(QHideEvent *event) override;

  private:
    void FormClose();
    void DetectPendrive();
    void CheckUsbDisks();
    void offer(const QStringList &names);

    std::unique_ptr<TWMI> FWMI; // from each showing to the page's close
};
