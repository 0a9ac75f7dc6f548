#pragma once

#include "system/gui/rewriterscreen.h"

#include <QPointer>

#include <functional>

class QFrame;
class QPlainTextEdit;
class QTimer;
class TSpdtInThread;

// The flashing screen of the Spreadtrum feature phones: follows the command-line tool
// through its console output and counts three minutes down while it writes. Its
// success sets the controller's GoodEnd and closes the screen; every other end ends the
// run. It stands on the flashing screens' skeleton with a layout of its own; its tool's
// end gives the verdict, and the exit picture's cancel ends the run at a countdown tick.
class Tspdtfprw : public rq::gui::RewriterScreen
{
    Q_OBJECT
  public:
    explicit Tspdtfprw(Forms &forms);
    ~Tspdtfprw() override;

    QLabel *Label2 = nullptr;
    QFrame *Panel1 = nullptr; // the three-dots key instruction
    QPlainTextEdit *Memo2 = nullptr;
    QLabel *Image2 = nullptr;
    QFrame *Panel2 = nullptr; // the green key instruction
    QPlainTextEdit *Memo3 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *soltarBotao = nullptr;
    QLabel *lwarning = nullptr;
    QPlainTextEdit *Memo1 = nullptr; // the tool's console output
    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QTimer *KillRewriter = nullptr;
    QTimer *ticktempo = nullptr; // the skeleton's countdown timer, by this screen's name

    TSpdtInThread *oProcInThread = nullptr; // the worker while it is being started
    qint32 TerminoTempo = 0;                // countdown ticks so far

    // The flow of one showing: the worker started on the firmware, the instruction
    // that fits the model.
    void FormActivate();
    void BtnSairSemRegravarClick();
    void KillRewriterTimer(); // a second after "FDL": the check on the tool's output
    void ticktempoTimer();    // every second of the countdown

    // Whether the worker of the last showing still follows its tool.
    bool workerRunning() const;

  protected:
    void FormActivateOnce() override { FormActivate(); }

  private:
    QString pacFile() const;
    // The worker's reports: the countdown starts; the output check is due in a second;
    // the tool has ended, flashed or not.
    void iniciacontadores();
    void startKillRewriter();
    void finalizou(bool flashed);

    QPointer<TSpdtInThread> m_worker;      // the worker of the last showing
    std::function<void()> m_endDownloader; // the end of the family's tool helper
};
