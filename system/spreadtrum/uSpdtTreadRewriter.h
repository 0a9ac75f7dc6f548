#pragma once

#include "system/controller/core/devicefamilies.h"
#include "system/gui/workerthread.h"
#include "system/spreadtrum/core/featurephone.h"

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace rq {
class Clock;
}

// The worker of the feature-phone flashing screen: runs the command-line tool with its
// console output on a pipe, shows each piece of it in the screen's memo, reports the
// markers in it that the screen reacts to, and reports the result once the tool has
// ended. Every screen change and every report is handed over to the user-interface
// thread while the worker waits.
// Once started it frees itself when it ends; told to stop (the screen goes away before
// the tool has ended), it stops following the tool at its next look and hands nothing
// over any more.
class TSpdtInThread : public rq::gui::WorkerThread
{
    Q_OBJECT
  public:
    // What the worker reports to its screen, on the screen's thread: the firmware is being
    // checked (the countdown starts), the flashing writes (the check of its output is due
    // in a second), and the tool has ended, flashed or not.
    struct Reports
    {
        std::function<void()> pacLoading;
        std::function<void()> writing;
        std::function<void(bool flashed)> ended;
    };

    // Empties `memo` and names the thread; with `CreateSuspended` false it starts at once.
    // `family`'s tool is run.
    TSpdtInThread(QObject &screen, rq::Clock &clock, const rq::core::DeviceFamily &family, Reports reports,
                  bool CreateSuspended, QPlainTextEdit *memo, const QString &NomeThread,
                  QLabel *StatusRetorno, const QString &pathIso, const QString &pathregravador,
                  const QString &Porta, QLabel *LabelPorta, bool FormatarDispositivo, bool FlagAbort);

    quint32 TempoMilesegundos = 0; // when the tool was started
    QPlainTextEdit *RetornoMemo = nullptr;
    bool FinalizouBem = false;
    QLabel *Status = nullptr;
    QString Porta;                       // no port in this flow
    QLabel *RetornoLabelPorta = nullptr; // not used
    bool RegravadoComSucesso = false;
    bool FormatarDispositivo = false; // no effect on the command line
    bool AbortFlag = false;
    QString IsoPath;     // the ".pac" file
    QString RewritePath; // the tool's folder, with its separator

    // Everything the tool printed so far, backspaces kept.
    const QString &ArmazenaLog() const { return m_output.log(); }

  protected:
    void Execute() override;

  private:
    // Runs the tool to its end, following its output.
    void AtualizaMainThread();
    void runPiped(const QString &commandLine);
    void onOutput(const QString &piece);
    void react(rq::core::ToolReaction reaction);

    rq::Clock &m_clock;
    // The screen's family when the worker was made: the screen may be handed another
    // while the tool still runs.
    const rq::core::DeviceFamily m_family;
    const Reports m_reports;
    rq::core::FeaturePhoneToolOutput m_output;
};
