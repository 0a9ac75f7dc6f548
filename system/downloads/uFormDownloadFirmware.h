#pragma once

#include "platform/clock.h"
#include "system/downloads/core/serverwait.h"
#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

class QFrame;
class QProgressBar;
class QTextEdit;
class QTimer;
class TUAPI;

// The second firmware download screen: fetches one file in passes, each resuming where
// the last one stopped, and checks its MD5 after every pass; a wrong MD5 tries again
// five seconds later, without limit, until the file is right or the user chooses to
// continue later. Only a catalogue row of family 40 leads here.
//
// The caller fills UrlPassada, FileName and Md5Passado (and retitles Label1), sets the
// controller's LastDownloadPass, clears DownloadedOnce, shows the screen modally and
// then reads the controller's DownloadExecutadoComSucesso: true only for a file that
// is complete and verified. After continue later the caller ends the run; the other
// failures have ended it already. The resume position lives only as long as the
// showing.
class TDIso : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TDIso(Forms &forms);

    QString UrlPassada;
    QString FileName;
    QString Md5Passado;
    bool DownloadedOnce = false;

    bool VerificaIntegridadeFirmware();

    QLabel *Label1 = nullptr;
    QFrame *Panel1 = nullptr;
    QTextEdit *reLabel = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *Lstatus = nullptr;
    QLabel *lvelocidade = nullptr;
    QLabel *ltempoEstimado = nullptr;
    // Under the bar, only while the server sends nothing: that the screen waits for it.
    QLabel *lAguardando = nullptr;
    rq::gui::ImageButton *Btcontinuar = nullptr;
    rq::gui::ImageButton *BtContinuarMaisTarde = nullptr;
    QTimer *TempoShow = nullptr;
    QTimer *MostraVelocidadeDownload = nullptr;
    QTimer *ForcaDownload = nullptr;
    QTimer *tickclose = nullptr;
    QTimer *fechaform = nullptr;

    // Handlers.
    void FormActivate();
    void BtContinuarMaisTardeClick();
    void BtcontinuarClick();
    void TempoShowTimer();
    void MostraVelocidadeDownloadTimer();
    void ForcaDownloadTimer();
    void tickcloseTimer();
    void fechaformTimer();

    // Where the showing stands.
    qint64 position() const { return FPos; }
    qint64 completed() const { return Completed; }
    qint64 retries() const { return NumeroTentativas; }
    bool downloading() const { return FIsDownloading; }

  protected:
    void FormActivateOnce() override { FormActivate(); }

  private:
    TUAPI &api() const;
    void startShowing();
    bool runPass();
    bool decide(bool overran);
    void succeed();
    bool afterRead(qint64 position);
    void handleEvents();
    void observeTransfer();
    int percentOf(qint64 position) const;
    void endRestart();
    void endException(bool diskFull);
    void closeScreen();
    void stopTimers();

    bool FIsDownloading = false;
    bool IsDownloadLater = false;
    bool IsDownloadPaused = false;
    bool IsdownloadForced = false;
    qint64 FPos = 0;
    // The size the server announced for this pass; 0 when it told none.
    qint64 UrlFileSize = 0;
    qint64 Completed = 0;
    qint64 NumeroTentativas = 0;
    QDateTime Stime;
    double VelMedia = 0;
    double SegFaltam = 0;
    QString velocidademedia;
    rq::Pace m_events; // how often the transfer lets the screen breathe
    // The showing's silence; a pass is one try of it, and the passes have no limit.
    std::optional<rq::core::ServerWait> m_wait;
};
