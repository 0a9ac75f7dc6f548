#pragma once

#include "system/spreadtrum/core/featurephone.h"

#include <QThread>

#include <atomic>
#include <functional>

class QLabel;
class QPlainTextEdit;
class Tspdtfprw;

// The worker of the feature-phone flashing screen: runs the command-line tool with its
// console output on a pipe, shows each piece of it in the screen's memo, has the screen
// react to the markers in it, and hands the result over once the tool has ended. Every
// screen change is a synchronous call to the user-interface thread, made while the
// worker waits. Once started it frees itself when it ends.
class TSpdtInThread : public QThread
{
    Q_OBJECT
  public:
    // Empties `memo` and names the thread; with `CreateSuspended` false it starts at once.
    TSpdtInThread(Tspdtfprw &screen, bool CreateSuspended, QPlainTextEdit *memo, const QString &NomeThread,
                  QLabel *StatusRetorno, const QString &pathIso, const QString &pathregravador,
                  const QString &Porta, QLabel *LabelPorta, bool FormatarDispositivo, bool FlagAbort);
    ~TSpdtInThread() override;

    // The screen goes away before the tool has ended: the worker stops following it at
    // its next look and hands nothing over any more.
    void abandon() { m_abandoned = true; }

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
    void run() override { Execute(); }

  private:
    void Execute();
    // Runs the tool to its end, following its output.
    void AtualizaMainThread();
    void runPiped(const QString &commandLine);
    void onOutput(const QString &piece);
    void react(rq::core::ToolReaction reaction);
    // Runs `call` on the user-interface thread and waits for it; false when the screen
    // went away meanwhile.
    bool Synchronize(const std::function<void()> &call);

    Tspdtfprw &m_screen;
    rq::core::FeaturePhoneToolOutput m_output;
    std::atomic<bool> m_abandoned = false;
};
