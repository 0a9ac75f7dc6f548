/*
 * Runs the feature-phone tool on a worker thread and follows its piped output. Execute hands over
 * a status change, runs the tool through AtualizaMainThread and runPiped, then hands the result to
 * the ended report. Each decoded piece goes to m_output, whose memo text and reactions are handed
 * over in that order. react then updates the status and passes pacLoading or writing on, or marks
 * the flashing failed.
 */
#include "system/spreadtrum/uSpdtTreadRewriter.h"

#include "platform/clock.h"
#include "platform/process.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextCursor>

using namespace Qt::Literals::StringLiterals;
using rq::core::ToolReaction;

TSpdtInThread::TSpdtInThread(QObject &screen, rq::Clock &clock, const rq::core::DeviceFamily &family,
                             Reports reports, bool CreateSuspended, QPlainTextEdit *memo,
                             const QString &NomeThread, QLabel *StatusRetorno, const QString &pathIso,
                             const QString &pathregravador, const QString &Porta_, QLabel *LabelPorta,
                             bool FormatarDispositivo_, bool FlagAbort)
    : WorkerThread(&screen)
    , RetornoMemo(memo)
    , Status(StatusRetorno)
    , Porta(Porta_)
    , RetornoLabelPorta(LabelPorta)
    , FormatarDispositivo(FormatarDispositivo_)
    , AbortFlag(FlagAbort)
    , IsoPath(pathIso)
    , RewritePath(pathregravador)
    , m_clock(clock)
    , m_family(family)
    , m_reports(std::move(reports))
{
    // The memo is emptied on the creating thread, before the worker can run.
    RetornoMemo->clear();
    setObjectName(NomeThread);
    if (!CreateSuspended)
        start();
}

void TSpdtInThread::Execute()
{
    handOver([this] {
        Status->setText(u"Dispositivo Conectado - Aguarde inicio..."_s);
        RetornoMemo->clear();
    });
    AtualizaMainThread();
    // The result is read inside the hand-over, after every earlier reaction has run, so a Failed
    // one has already cleared it.
    handOver([this] { m_reports.ended(RegravadoComSucesso); });
}

void TSpdtInThread::AtualizaMainThread()
{
    TempoMilesegundos = m_clock.tickCount();
    FinalizouBem = false;
    // A fresh output each run, so the log and the verdict hold nothing from an earlier one.
    m_output = {};
    runPiped(rq::core::featurePhoneCommandLine(m_family, RewritePath, IsoPath));
    RegravadoComSucesso = m_output.passed();
}

void TSpdtInThread::runPiped(const QString &commandLine)
{
    const QStringList words = rq::splitCommandLine(commandLine);
    // An empty command line starts nothing, leaving the output empty.
    if (words.isEmpty())
        return;
    // The assistant's own working folder, and the window hidden.
    rq::Process tool =
        rq::Process::startWithOutput(rq::StartInfo::withArguments(words[0], words.mid(1), QString(), true));
    if (!tool.started())
        return;
    // The tool's console page is UTF-8 here, as the assistant's: the text is taken as it
    // comes, and a character split between two reads waits for its second half.
    QStringDecoder decoder(QStringDecoder::Utf8);
    for (;;) {
        const bool ended = tool.waitForEnd(rq::core::ToolOutputPollMs);
        while (!stopRequested() && tool.outputWaiting() > 0) {
            // Reads at most ToolOutputPieceBytes at a time; an empty read ends the inner loop
            // until the next poll.
            const QByteArray bytes = tool.readWaiting(rq::core::ToolOutputPieceBytes);
            if (bytes.isEmpty())
                break;
            const QString piece = decoder.decode(bytes);
            if (!piece.isEmpty())
                onOutput(piece);
        }
        // A tool that has ended has had its last output read in this pass; what its own
        // children print afterwards is not waited for.
        if (ended || stopRequested())
            return;
    }
}

void TSpdtInThread::onOutput(const QString &piece)
{
    const rq::core::ToolOutputPiece step = m_output.add(piece);
    handOver([this, text = step.memoText] {
        RetornoMemo->moveCursor(QTextCursor::End);
        RetornoMemo->insertPlainText(text);
    });
    // Each reaction goes over separately after the memo text, so the status follows the output
    // that caused it.
    for (const ToolReaction reaction : step.reactions)
        handOver([this, reaction] { react(reaction); });
}

// On the user-interface thread.
void TSpdtInThread::react(ToolReaction reaction)
{
    // Every reaction sets the status first, DeviceAwaited included, which does nothing else.
    Status->setText(rq::core::reactionStatus(reaction));
    switch (reaction) {
    case ToolReaction::DeviceAwaited:
        break;
    case ToolReaction::PacLoading:
        m_reports.pacLoading();
        break;
    case ToolReaction::Writing:
        m_reports.writing();
        break;
    case ToolReaction::Failed:
        // Only the flag: the tool runs on, and the result still goes out when it ends.
        RegravadoComSucesso = false;
        break;
    }
}
