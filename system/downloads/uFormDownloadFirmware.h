#pragma once

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

class QFrame;
class QProgressBar;
class QTextEdit;
class QTimer;

// The second firmware download screen: fetches one file over plain HTTP with a resume
// position and checks its MD5 after every pass. Only a catalogue row of family 40
// leads here.
class TDIso : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TDIso(Forms &forms);

    // Set by the download queue before each showing.
    QString UrlPassada;
    QString FileName; // the firmware folder and the URL's file name
    QString Md5Passado;
    bool DownloadedOnce = false; // the showing's work has started

    // Whether FileName already holds the file the catalogue names: its MD5 equals
    // Md5Passado exactly. A missing or unreadable file does not.
    bool VerificaIntegridadeFirmware();

    QLabel *Label1 = nullptr;
    QFrame *Panel1 = nullptr;
    QTextEdit *reLabel = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *Lstatus = nullptr;
    QLabel *lvelocidade = nullptr;
    QLabel *ltempoEstimado = nullptr;
    rq::gui::ImageButton *Btcontinuar = nullptr;
    rq::gui::ImageButton *BtContinuarMaisTarde = nullptr;
    QTimer *TempoShow = nullptr;
    QTimer *MostraVelocidadeDownload = nullptr;
    QTimer *ForcaDownload = nullptr;
    QTimer *tickclose = nullptr;
    QTimer *fechaform = nullptr;

  protected:
    void FormShow() override;
};
