#pragma once

#include "system/controller/core/devicefamilies.h"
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
    bool FlagAbort = false;                 // CANCELAR was pressed

    // The flow of one showing: the worker started on the firmware, the instruction
    // that fits the model.
    void FormActivate();
    void BtnSairSemRegravarClick();
    void KillRewriterTimer(); // a second after "FDL": the check on the tool's output
    void ticktempoTimer();    // every second of the countdown

    // Whether the worker of the last showing still follows its tool.
    bool workerRunning() const;

    // The family whose device the next showing flashes: its tool, the tool's helper and
    // the firmware file the tool is given.
    void setFamily(const rq::core::DeviceFamily &family) { m_family = family; }
    const rq::core::DeviceFamily &family() const { return m_family; }

  protected:
    void FormActivateOnce() override { FormActivate(); }

  private:
    using End = rq::core::FlashingEnd;
    QString pacFile() const;
    // The worker's reports: the countdown starts; the output check is due in a second;
    // the tool has ended, flashed or not.
    void iniciacontadores();
    void startKillRewriter();
    void finalizou(bool flashed);

    rq::core::DeviceFamily m_family;
    QPointer<TSpdtInThread> m_worker; // the worker of the last showing
    rq::gui::FlashingRun m_run;       // one run per showing
};
