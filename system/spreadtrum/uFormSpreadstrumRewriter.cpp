/*
 * Runs the serial-port flashing in timed stages on activation. It starts the tool on the found
 * port with the unpacked firmware and counts down the tool's preparation. It then waits for the
 * device under the animation that fits the model, and on a sighting starts the flashing timers.
 * From then on, supervise turns whether the tool or its helper still runs into the verdict.
 */
#include "system/spreadtrum/uFormSpreadstrumRewriter.h"

#include "platform/clock.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/flashingreport.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/report/ulog.h"
#include "system/spreadtrum/core/flashing.h"
#include "system/spreadtrum/core/portsearch.h"
#include "system/startup/forms.h"

#include <QMovie>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TFspdtRew::TFspdtRew(Forms &forms)
    : RewriterScreen(forms, u"spdt_volume_menos"_s, rq::core::FamilyFlow::SerialPort)
{
    // The lambda reads family() when called, so ending the helper follows the family the screen
    // has at that moment.
    adoptRun(std::make_unique<FlashingRun>(*this, rq::core::flashingOutcome,
                                           taskkillTool(forms, [this] { return family().toolHelper; })));
    Label2 = addInstructionLine(u"Etapa 2: Atualização do dispositivo"_s);
    JgifAnimated->hide();
    spdtgifVolplus = addAnimation(this, AnimationBox, u"spdt_volume_mais"_s);
    spdtgifVolplus->hide();
    lwarning = addWarningLine();
}

QString TFspdtRew::pacFile() const
{
    // A firmware that came as no archive gives the tool an empty path, which fails like a
    // missing ".pac".
    return unpackedFirmwareFile(forms(), family().firmwareMask);
}

void TFspdtRew::FormActivate()
{
    Forms &f = forms();
    TUAPI *api = f.UAPI;
    rq::Clock &clock = *f.clock;
    run().begin();
    FlagAcheiSpreadsTrum = false;

    NomeProduto->setText(api->ItemModelo);
    AbProgress->setValue(0);
    AbProgress->show();
    AbProgress->setMaximum(int(rq::core::PreparationSeconds));
    temporestante->show();
    temporestante->clear();

    f.Rel->SetRel(u"Chamando regravador"_s);
    ltempo->setText(u"Aguarde, preparando ambiente"_s);
    // Started without waiting: the tool runs on while this screen counts down.
    api->ExecuteNoWait(api->RewriterName,
                       rq::core::rewriterArguments(api->RewriterParam, pacFile(), api->ItemPort),
                       api->RewriterPlace, true);

    // The tool reads the firmware meanwhile; CANCELAR waits for the end of it.
    f.Rel->SetRel(u"Lendo arquivo de firmware..."_s);
    const quint32 preparing = clock.tickCount();
    // PreparationLength "00:05:00" gives 300 seconds, so the shown time runs out with the bar.
    const QDateTime ready = clock.now().addSecs(rq::core::timeLengthSeconds(rq::core::PreparationLength));
    // The loop goes on while at most 300 seconds have passed: a reading of 300 still loops, 301
    // leaves.
    for (quint32 passed = 0; passed <= rq::core::PreparationSeconds; passed = secondsSince(preparing)) {
        temporestante->setText(rq::core::timeLeftText(clock.now(), ready));
        AbProgress->setValue(int(passed));
        clock.wait(rq::core::SerialFlowPassMs);
        if (applicationTerminated())
            return;
    }

    // Code KTR07 gets the volume-up animation; every other model gets the other one.
    const bool volumeUp = rq::core::usesVolumeUpAnimation(api->ItemCodigo);
    rq::gui::showAnimation(spdtgifVolplus, volumeUp);
    rq::gui::showAnimation(JgifAnimated, !volumeUp);
    AbProgress->hide();
    AbProgress->setValue(0);
    AbProgress->setMaximum(int(rq::core::MaxFlashSeconds));
    temporestante->hide();

    f.Rel->SetRel(u"Aguardando Detecção de dispostivo"_s);
    f.Rel->SetUltimaAcao(u"1"_s);
    ltempo->setText(u"Conecte seu dispositivo de acordo com as instruções acima - Aguardando conexão"_s);
    // Looks for the device every 250 ms for up to 1200 seconds.
    const WaitEnd waited = waitForDevice(
        {rq::core::DeviceWaitSeconds, rq::core::SerialFlowPassMs},
        [this, api] { return api->IsSpreadsTrumconnected(family()); }, FlagAcheiSpreadsTrum);
    if (waited == WaitEnd::Terminated)
        return;
    rq::gui::showAnimation(spdtgifVolplus, false);
    rq::gui::showAnimation(JgifAnimated, false);
    if (endUnlessSeen(waited))
        startFlashingTimers();
}

void TFspdtRew::startFlashingTimers()
{
    temporestante->show();
    ltempo->setText(u"Processo iniciado, aguarde"_s);
    lwarning->show();
    AbProgress->show();
    // FlashingLength "00:12" gives 720 seconds, the same as MaxFlashSeconds, so the countdown ends
    // where the verdict turns to failure.
    startFlashing(rq::core::timeLengthSeconds(rq::core::FlashingLength));
}

rq::core::FlashVerdict TFspdtRew::supervise(quint32 elapsedSeconds)
{
    TUAPI *api = forms().UAPI;
    // For example, both gone at 60 seconds gives Failed and at 300 gives Succeeded; one still
    // running at 300 gives another look.
    const bool alive = api->processExists(family().tool) || api->processExists(family().toolHelper);
    return rq::core::superviseFlashing(elapsedSeconds, alive);
}
