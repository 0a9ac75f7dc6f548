#pragma once

#include "system/controller/flashingreport.h"
#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QDateTime>
#include <QPointer>

class QFrame;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class TSpdtInThread;

// The flashing screen of the Spreadtrum feature phones: follows the command-line tool
// through its console output and counts three minutes down while it writes. Its
// success sets the controller's GoodEnd and closes the screen; every other end ends the
// run.
class Tspdtfprw : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit Tspdtfprw(Forms &forms);
    ~Tspdtfprw() override;

    QLabel *NomeProduto = nullptr;
    QLabel *Label2 = nullptr;
    QFrame *Panel1 = nullptr; // the three-dots key instruction
    QPlainTextEdit *Memo2 = nullptr;
    QLabel *Image2 = nullptr;
    QFrame *Panel2 = nullptr; // the green key instruction
    QPlainTextEdit *Memo3 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *soltarBotao = nullptr;
    QLabel *lwarning = nullptr;
    QLabel *ltempo = nullptr;
    QLabel *temporestante = nullptr;
    QProgressBar *AbProgress = nullptr;
    QPlainTextEdit *Memo1 = nullptr; // the tool's console output
    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    rq::gui::ImageButton *BtnSairSemRegravar = nullptr;
    QTimer *KillRewriter = nullptr;
    QTimer *ticktempo = nullptr;

    QDateTime VarTempo;                     // when the three-minute countdown reaches zero
    TSpdtInThread *oProcInThread = nullptr; // the worker while it is being started
    qint32 TerminoTempo = 0;                // countdown ticks so far
    bool DownloadSucess = false;            // the result the worker handed over
    bool FlagAbort = false;                 // CANCELAR was pressed

    // The flow of one showing: the worker started on the firmware, the instruction
    // that fits the model.
    void FormActivate();
    void BtnSairSemRegravarClick();
    void KillRewriterTimer(); // a second after "FDL": the check on the tool's output
    void ticktempoTimer();    // every second of the countdown
    // Called by the worker's hand-offs: the countdown starts; the output check is due
    // in a second; the tool has ended and its result is in DownloadSucess.
    void iniciacontadores();
    void startKillRewriter();
    void finalizou();

    // Whether the worker of the last showing still follows its tool.
    bool workerRunning() const;

  protected:
    void FormActivateOnce() override { FormActivate(); }

  private:
    using End = rq::core::FlashingEnd;
    QString pacFile() const;

    QPointer<TSpdtInThread> m_worker; // the worker of the last showing
    rq::gui::FlashingRun m_run;       // one run per showing
};
