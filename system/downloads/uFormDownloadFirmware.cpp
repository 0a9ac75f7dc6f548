/*
 * Runs the second firmware download screen as one synchronous pass at a time on the GUI thread:
 * FormActivate starts the first pass, and runPass asks the file's size, transfers from FPos with
 * hooks that record progress and handle events at a paced interval, then lets decide end the
 * showing, restart the system or arm ForcaDownload for another pass. FIsDownloading is shared by
 * all of this: the read hooks return it, runPass will not start while it is set, and the
 * continue-later button clears it. The other timers repaint figures or close the screen, firing
 * during a pass through the events the hooks handle.
 */
#include "system/downloads/uFormDownloadFirmware.h"

#include "system/controller/uVxUtil.h"
#include "system/downloads/core/downloadfailure.h"
#include "system/downloads/core/isodownload.h"
#include "system/downloads/core/isotransfer.h"
#include "system/downloads/core/transfertexts.h"
#include "system/gui/screenparts.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/forms.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QProgressBar>
#include <QTextEdit>
#include <QTimer>

#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;
using rq::core::IsoPassEnd;
using rq::core::IsoSuccessClose;

namespace {

// Handling pending events after each of the million reads of a GiB costs about a fifth
// of the transfer's time over a fast line (bench/isoread_bench.cpp); every few
// milliseconds keeps the window just as alive for nothing.
constexpr quint32 EventsEveryMs = 4;

// The second line of the panel's text, handed to MakeItBold on the first activation.
const QString BoldLine = u"Este procedimento pode demorar."_s;

// Enabling a timer that already runs keeps its period, as the forced retry relies on.
void enable(QTimer *timer)
{
    if (!timer->isActive())
        timer->start();
}

} // namespace

TDIso::TDIso(Forms &forms)
    : ModalForm(forms, rq::look::FlowScreenSize, 10)
    // The machine's own time, as the other download screens' paint: how often the window
    // breathes is the processor's affair, and the assistant's clock may stand still.
    , m_events(rq::Clock::system(), EventsEveryMs)
{
    paintWhite(this);
    Label1 = addTitle(this, u"Baixando arquivos"_s, rq::look::Ink);

    // Panel1 only hosts reLabel; the text edit is read-only and takes no interaction, so it acts
    // as a multi-line label.
    Panel1 = new QFrame(this);
    Panel1->setGeometry(10, 60, 700, 90);
    Panel1->setFrameShape(QFrame::NoFrame);
    reLabel = new QTextEdit(Panel1);
    reLabel->setGeometry(0, 0, 700, 90);
    reLabel->setReadOnly(true);
    reLabel->setFrameShape(QFrame::NoFrame);
    reLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    reLabel->setFont(textFont(15));
    // The panel is disabled once the line is bold; the text keeps its ink.
    reLabel->setStyleSheet(u"QTextEdit { background: white; color: %1; }"_s.arg(rq::look::Ink.name()));
    reLabel->setPlainText(u"Estamos baixando o arquivo necessário para regravar o dispositivo.\n"
                          u"Este procedimento pode demorar.\n"
                          u"Por gentileza, aguarde o término."_s);
    addPicture(this, QRect(250, 165, 220, 220), u"baixando_firmware"_s);

    const TransferFigures figures = addTransferFigures(this, QRect(10, 415, 700, 18), rq::look::Ink);
    Lstatus = figures.done;
    // These texts show until the first TempoShow and MostraVelocidadeDownload ticks overwrite
    // them.
    Lstatus->setText(u"Progresso: 30%"_s);
    lvelocidade = figures.speed;
    lvelocidade->setText(u"Velocidade: 3000Kb/s"_s);
    ltempoEstimado = figures.timeLeft;
    ltempoEstimado->setText(u"Tempo Estimado: 3 Minutos"_s);
    ProgressBar = addProgressBar(this, QRect(10, 440, 700, 33));
    lAguardando = addText(this, QString(), QRect(10, 482, 700, 20), rq::look::Ink, 15);
    lAguardando->hide();

    BtContinuarMaisTarde = addButton(this, QRect(QPoint(390, 520), WideButtonSize),
                                     u"btn_continuar_mais_tarde"_s, u"CONTINUAR MAIS TARDE"_s);
    Btcontinuar = addButton(this, QRect(QPoint(560, 520), ButtonSize), u"btn_continuar"_s, u"CONTINUAR"_s);
    // Shown only when succeed picks the OnButton way of closing.
    Btcontinuar->hide();

    // Figures refresh every 400 and 500 ms, a forced retry waits 5000 ms, and the two closing
    // timers wait 200 and 500 ms.
    TempoShow = addTimer(this, 400);
    MostraVelocidadeDownload = addTimer(this, 500);
    ForcaDownload = addTimer(this, 5000);
    tickclose = addTimer(this, 200);
    fechaform = addTimer(this, 500);
    connect(TempoShow, &QTimer::timeout, this, &TDIso::TempoShowTimer);
    connect(MostraVelocidadeDownload, &QTimer::timeout, this, &TDIso::MostraVelocidadeDownloadTimer);
    connect(ForcaDownload, &QTimer::timeout, this, &TDIso::ForcaDownloadTimer);
    connect(tickclose, &QTimer::timeout, this, &TDIso::tickcloseTimer);
    connect(fechaform, &QTimer::timeout, this, &TDIso::fechaformTimer);
    connect(BtContinuarMaisTarde, &ImageButton::clicked, this, &TDIso::BtContinuarMaisTardeClick);
    connect(Btcontinuar, &ImageButton::clicked, this, &TDIso::BtcontinuarClick);
}

TUAPI &TDIso::api() const
{
    // Every method here relies on forms().UAPI being set: it is dereferenced without a check.
    return *forms().UAPI;
}

bool TDIso::VerificaIntegridadeFirmware()
{
    try {
        // An exception while hashing counts as a wrong file.
        return api().MD5File(FileName) == Md5Passado;
    } catch (const std::exception &) {
        return false;
    }
}

void TDIso::FormActivate()
{
    // The activation handler can fire again during the showing; the flag lets only the first one
    // start the download.
    if (DownloadedOnce)
        return;
    DownloadedOnce = true;
    api().MakeItBold(reLabel, Panel1, BoldLine, 0);
    // Lets the bold line paint before the pass, which does not return until it ends.
    QCoreApplication::processEvents();
    startShowing();
}

void TDIso::startShowing()
{
    QCoreApplication::processEvents();
    // Every flag, the retry count and the position start over, so nothing carries from an earlier
    // showing.
    api().DownloadExecutadoComSucesso = false;
    FIsDownloading = false;
    IsDownloadPaused = false;
    IsdownloadForced = false;
    IsDownloadLater = false;
    BtContinuarMaisTarde->show();
    Btcontinuar->hide();
    NumeroTentativas = 0;
    ForcaDownload->stop();
    FPos = 0;
    // A fresh silence watcher for this showing, fed by observeTransfer.
    m_wait.emplace(*forms().clock, 0);
    lAguardando->hide();
    // Only a first pass that succeeds closes the screen here; passes run later by
    // ForcaDownloadTimer close through the button or fechaform.
    if (runPass())
        closeScreen();
}

// One pass; true when it ended in success.
bool TDIso::runPass()
{
    // The hooks handle events, so a handler could re-enter while a pass runs; the flag keeps it to
    // one pass.
    if (FIsDownloading)
        return false;
    FIsDownloading = true;
    // Speed and time left are measured from this start of the pass.
    Stime = forms().clock->now();
    enable(MostraVelocidadeDownload);
    enable(TempoShow);
    const rq::core::IsoSource source{UrlPassada, forms().endpoints.trustedCa, forms().endpoints.limits};
    bool overran = false;
    try {
        // The size request handles events through the callback, so the window keeps responding
        // while the server is asked.
        UrlFileSize = rq::core::IsoFileSize(source, [this] {
            handleEvents();
            return true;
        });
        api().ItemTotalFirmwareDownloaded = rq::core::IsoSizeInMiB(UrlFileSize);
        // With no announced size or no file on disk the pass starts at byte 0; otherwise FPos
        // carries the previous pass's end.
        if (UrlFileSize == 0 || !QFileInfo::exists(FileName))
            FPos = 0;
        ProgressBar->setRange(0, 100);
        // With UrlFileSize 0 progressPercent gives 0, so the bar stays empty for a file of unknown
        // size.
        ProgressBar->setValue(percentOf(FPos));
        api().WorkMsTaskBar(TaskBar::State::Normal, false, 0, UrlFileSize);

        rq::core::IsoReadHooks hooks;
        // Returning FIsDownloading after each read lets the continue-later button, which clears
        // it, end the pass after its current read.
        hooks.afterRead = [this](qint64 position) { return afterRead(position); };
        hooks.whileWaiting = [this] {
            handleEvents();
            return FIsDownloading;
        };
        const rq::core::IsoTransferEnd end =
            rq::core::IsoTransferFrom(source, FileName, FPos, UrlFileSize, hooks);
        FPos = rq::core::IsoNextPosition(end.reached, UrlFileSize);
        overran = end.overran;
    } catch (const rq::core::IsoFileError &error) {
        FIsDownloading = false;
        endException(error.diskFull());
        return false;
    } catch (const std::exception &) {
        FIsDownloading = false;
        endException(false);
        return false;
    }
    FIsDownloading = false;
    return decide(overran);
}

bool TDIso::decide(bool overran)
{
    // A file that ran past its announced size is not the announced file, whatever its
    // first bytes hash to.
    const bool verified = !IsDownloadLater && !overran && VerificaIntegridadeFirmware();
    switch (rq::core::IsoDecidePass(IsDownloadLater, verified, NumeroTentativas)) {
    case IsoPassEnd::ContinueLater:
        // The same code and action the continue-later button already set, with this pass's own
        // report text.
        forms().Ptr->SetCodigoErro(u"001"_s);
        forms().Rel->SetUltimaAcao(u"8"_s);
        forms().Rel->SetRel(u"Continuar download mais tarde"_s);
        api().DownloadExecutadoComSucesso = false;
        // The close comes 200 ms later from tickclose, after this pass has returned.
        enable(tickclose);
        return false;
    case IsoPassEnd::Success:
        TempoShow->stop();
        succeed();
        return true;
    case IsoPassEnd::Restart:
        TempoShow->stop();
        endRestart();
        return false;
    case IsoPassEnd::ForcedRetry:
        IsdownloadForced = true;
        // The retry runs from ForcaDownload's tick, five seconds on.
        enable(ForcaDownload);
        return false;
    }
    return false;
}

void TDIso::succeed()
{
    api().DownloadExecutadoComSucesso = true;
    BtContinuarMaisTarde->hide();
    Lstatus->setText(u"Progresso: Terminado"_s);
    api().WorkMsTaskBar(TaskBar::State::NoProgress, true, 0, 0);
    MostraVelocidadeDownload->stop();
    lAguardando->hide();
    // How the screen closes depends on the retries made and on LastDownloadPass set by the caller.
    switch (rq::core::IsoSuccessCloses(NumeroTentativas, api().LastDownloadPass)) {
    case IsoSuccessClose::AtOnce:
        break; // the showing's start closes the screen
    case IsoSuccessClose::OnButton:
        Btcontinuar->show();
        break;
    case IsoSuccessClose::AfterPause:
        enable(fechaform);
        break;
    }
}

bool TDIso::afterRead(qint64 position)
{
    const qint64 elapsedMs = Stime.msecsTo(forms().clock->now());
    // The new average is derived from the position, the elapsed time and the previous average.
    VelMedia = rq::core::IsoAverageSpeed(position, elapsedMs, VelMedia);
    SegFaltam = rq::core::IsoSecondsLeft(UrlFileSize, position, elapsedMs);
    Completed = position;
    ProgressBar->setValue(percentOf(Completed));
    // Called after every read, but handleEvents does work only once its pace is due.
    handleEvents();
    return FIsDownloading;
}

void TDIso::handleEvents()
{
    // Does nothing until EventsEveryMs, 4 ms, have passed since the last passNow.
    if (!m_events.due())
        return;
    observeTransfer();
    QCoreApplication::processEvents();
    // The interval runs from the end of the events, however long they took.
    m_events.passNow();
}

int TDIso::percentOf(qint64 position) const
{
    // Gives 0 while the size is unknown or nothing is done, and 100 once position reaches the
    // size.
    return rq::core::progressPercent(UrlFileSize, position);
}

void TDIso::TempoShowTimer()
{
    Lstatus->setText(rq::core::IsoTransferText(Completed, UrlFileSize));
}

void TDIso::MostraVelocidadeDownloadTimer()
{
    // Stopped here, it starts again only when the next runPass enables it.
    if (IsDownloadPaused || IsDownloadLater) {
        MostraVelocidadeDownload->stop();
        return;
    }
    observeTransfer();
    const rq::core::IsoFigureTexts texts =
        rq::core::IsoFigures(VelMedia, SegFaltam, m_wait ? m_wait->text() : QString());
    velocidademedia = texts.speed;
    lvelocidade->setText(velocidademedia);
    ltempoEstimado->setText(texts.timeLeft);
    lAguardando->setText(texts.waiting);
    lAguardando->setVisible(!texts.waiting.isEmpty());
}

void TDIso::observeTransfer()
{
    // The attempt number is the retry count plus one: 1 for the first pass, 2 after one forced
    // retry.
    if (m_wait)
        m_wait->observe(Completed, int(NumeroTentativas) + 1);
}

void TDIso::ForcaDownloadTimer()
{
    // ForcaDownload is never stopped here, so later ticks find the flag cleared and do nothing
    // until decide sets it again.
    if (!IsdownloadForced)
        return;
    IsdownloadForced = false;
    ++NumeroTentativas;
    // The result is not used: a success closes through succeed's chosen way, a failure through
    // decide's other branches.
    runPass();
}

void TDIso::BtContinuarMaisTardeClick()
{
    MostraVelocidadeDownload->stop();
    IsDownloadLater = true;
    // Clearing FIsDownloading also makes decide take the continue-later branch when the pass
    // returns.
    FIsDownloading = false; // the running pass stops after its current read
    IsDownloadPaused = true;
    api().MsgPadrao(u"O download começara de onde parou na próxima vez que abrir o sistema..."_s, false);
    forms().Rel->SetUltimaAcao(u"8"_s);
    forms().Rel->SetRel(u"Cliente escolheu terminar download mais tarde"_s);
    forms().Ptr->SetCodigoErro(u"001"_s);
}

void TDIso::BtcontinuarClick()
{
    closeScreen();
}

void TDIso::tickcloseTimer()
{
    tickclose->stop();
    closeScreen();
}

void TDIso::fechaformTimer()
{
    fechaform->stop();
    closeScreen();
}

void TDIso::endRestart()
{
    // Stopping every timer first keeps none of them firing while the run is being closed.
    stopTimers();
    api().DownloadExecutadoComSucesso = false;
    api().MsgPadrao(
        u"firmware baixado, porém tivemos alguns problemas, vamos reiniciar o sistema para verificar "
        u"a integridade do firmware"_s,
        false);
    forms().Ptr->SetCodigoErro(u"009"_s);
    forms().Rel->SetUltimaAcao(u"22"_s);
    forms().Rel->SetRel(u"Conexão internet instável"_s);
    // Set before FecharSistema so the close is followed by a restart.
    api().restartSystem = true;
    api().FecharSistema();
}

void TDIso::endException(bool diskFull)
{
    stopTimers();
    // The position lives only in this screen, so no later run goes on from the partial
    // file: it goes, and a full disk gets its room back.
    QFile::remove(FileName);
    const auto failure = diskFull ? rq::core::DownloadFailure::DiskFull : rq::core::DownloadFailure::Local;
    api().MsgPadrao(rq::core::DownloadFailureMessage(failure, FileName), false);
    // Before the report's own setters, so that the row sent at the end carries the code.
    forms().Ptr->SetCodigoErro(QString::fromUtf16(rq::core::DownloadFailedCode));
    forms().Rel->SetUltimaAcao(QString::fromUtf16(rq::core::DownloadProblemsAction));
    forms().Rel->SetRel(rq::core::DownloadFailureLog(failure, FileName));
    api().DownloadExecutadoComSucesso = false;
    api().FecharSistema();
}

void TDIso::closeScreen()
{
    stopTimers();
    // Ending the modal showing hands control back to the caller, which reads
    // DownloadExecutadoComSucesso.
    setModalResult(mrOk);
}

void TDIso::stopTimers()
{
    // All five timers, including those that only close the screen, so none fires after it has
    // closed.
    for (QTimer *timer : {TempoShow, MostraVelocidadeDownload, ForcaDownload, tickclose, fechaform})
        timer->stop();
}
