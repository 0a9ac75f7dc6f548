#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

#include <QHash>

class QCheckBox;
class QComboBox;
class QProgressBar;
class QTimer;

// The TV stick page: the user chooses a removable drive, which is then wiped,
// partitioned, formatted FAT32 and labelled for the TV's firmware; the copy page
// follows. Without a stick, or with one that could not be prepared, the run ends here.
class TTvGetUsb : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TTvGetUsb(Forms &forms);

    QLabel *Label1 = nullptr;
    // While choosing:
    QLabel *Label2 = nullptr;
    QComboBox *cbpendrive = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr; // the backup advice
    QLabel *Image1 = nullptr;
    // While preparing:
    QLabel *Image2 = nullptr;
    QLabel *Label7 = nullptr;
    QProgressBar *AbProgress = nullptr;
    QTimer *tempopreparacao = nullptr;
    rq::gui::ImageButton *BtnAvancar = nullptr;

    void BtnAvancarClick();
    void tempopreparacaoTimer();

  protected:
    void FormShow() override { DetectSticks(); }

  private:
    void DetectSticks();
    // False when a step failed or the run was asked to end meanwhile.
    bool PrepareStick(const QString &chosenDisk);
    void showChoice(bool choosing);
    // False once the run was asked to end meanwhile.
    bool delay(int ms);
    // Whether the letter leads to that disk now.
    bool stillOn(const QString &chosenDisk) const;

    // Each listed drive's disk, as it was when the list was shown to the user.
    QHash<QString, QString> m_listedDisks;
};
