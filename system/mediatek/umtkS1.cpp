#include "system/mediatek/umtkS1.h"

#include "platform/clock.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/flashingreport.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/mediatek/core/mtkflashing.h"
#include "system/startup/forms.h"

#include <QDir>
#include <QMovie>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

namespace {

// A failure asks whether to try again in place of its message.
rq::core::FlashingOutcome mtkOutcome(rq::core::FlashingEnd end)
{
    rq::core::FlashingOutcome outcome = rq::core::flashingOutcome(end);
    if (end == rq::core::FlashingEnd::Failure)
        outcome.message.clear();
    return outcome;
}

} // namespace

// This screen offers no cancel.
TMtkS1::TMtkS1(Forms &forms)
    : RewriterScreen(forms, u"mtk_volume_menos"_s, rq::core::FamilyFlow::MediaTek, Exit::None)
{
    auto run = std::make_unique<FlashingRun>(*this, mtkOutcome,
                                             taskkillTool(forms, [this] { return family().tool; }));
    run->afterFailure = [this] { askToTryAgain(); };
    adoptRun(std::move(run));
    Label2 = addInstructionLine(u"Etapa 2: Atualização do dispositivo"_s);
    JgifAnimated->hide();
    ltempo->setText(u"Regravando dispositivo"_s);
    ltempo->hide();
    temporestante->setText(u"Tempo Estimado: 3 Minutos"_s);
    temporestante->hide();
    lwarning = addWarningLine();
    AbProgress->hide();
}

void TMtkS1::FormActivate()
{
    Forms &f = forms();
    run().begin();

    ltempo->hide();
    lwarning->hide();
    temporestante->hide();
    FlagAcheimtk = false;
    AbProgress->hide();

    NomeProduto->setText(f.UAPI->ItemModelo);
    AbProgress->setValue(0);
    AbProgress->setMaximum(rq::core::MtkProgressMaximum);

    rq::gui::showAnimation(JgifAnimated, true);
    Label2->setText(rq::core::MtkInstruction);
    // A try after a failure finds the instruction hidden by the one before.
    Label2->show();

    startTool();
    TUAPI *api = f.UAPI;
    // The device counts once the pass that saw it is over.
    const WaitEnd waited = waitForDevice(
        {rq::core::MtkDeviceWaitSeconds, rq::core::MtkPollMs, true},
        [api] { return api->IsanyQuelmoraConnected(); }, FlagAcheimtk);
    if (waited == WaitEnd::Terminated || !endUnlessSeen(waited))
        return;
    ltempo->show();
    temporestante->show();
    Label2->hide();
    startTimers();
}

void TMtkS1::startTool()
{
    TUAPI *api = forms().UAPI;
    // A firmware that came as no archive has no folder to search; the tool then gets an
    // empty path and fails like one without a scatter file.
    const QString folder = api->ItemIsoPlace;
    const QString scatter = !folder.isEmpty() && QDir(folder).exists()
                                ? api->localizaArquivos(folder, family().firmwareMask)
                                : QString();
    // Without the tool's folder there is nothing to start, and a batch file written
    // there would land in whatever folder the assistant runs in.
    if (api->RewriterPlace.isEmpty())
        return;
    // A batch file that could not be written may still name an earlier firmware.
    if (!api->CriaBatNoSlash(api->RewriterPlace + rq::core::MtkBatchName,
                             rq::core::mtkCommandLine(api->RewriterName, api->RewriterParam, scatter)))
        return;
    api->ExecuteNoWait(rq::core::MtkBatchName, QString(), api->RewriterPlace, true);
}

void TMtkS1::startTimers()
{
    rq::gui::showAnimation(JgifAnimated, false);
    temporestante->show();
    ltempo->setText(u"Processo iniciado, aguarde"_s);
    lwarning->show();
    AbProgress->show();
    startFlashing(rq::core::MtkCountdownSeconds);
}

rq::core::FlashVerdict TMtkS1::supervise(quint32 elapsedSeconds)
{
    TUAPI *api = forms().UAPI;
    return rq::core::superviseMtkFlashing(elapsedSeconds, [api] { return api->IsanyQuelmoraConnected(); });
}

void TMtkS1::askToTryAgain()
{
    TUAPI *api = forms().UAPI;
    const bool again = api->MsgPadraoSimNao(rq::core::mtkRetryQuestion());
    // Whatever the answer, the device leaves first. A run that is ending closes each
    // box at once, so the request stops there rather than spin.
    while (!applicationTerminated() && api->IsanyQuelmoraConnected())
        api->MsgPadrao(rq::core::MtkUnplug, false);
    if (applicationTerminated())
        return;
    if (again)
        FormActivate();
    else
        api->FecharSistema();
}
