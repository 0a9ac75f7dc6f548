#include "system/spreadtrum/uFormSpreadstrumRewriter.h"

#include "platform/clock.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/core/mainprocess.h"
#include "system/controller/flashingreport.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/report/ulog.h"
#include "system/spreadtrum/core/flashing.h"
#include "system/spreadtrum/core/portsearch.h"
#include "system/startup/forms.h"

#include <QDir>
#include <QMovie>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;
using rq::core::FlashVerdict;

namespace {

const rq::core::DeviceFamily &spreadtrum()
{
    return rq::core::deviceFamily(rq::core::SpreadtrumFamily);
}

} // namespace

TFspdtRew::TFspdtRew(Forms &forms)
    : RewriterScreen(forms, u"spdt_volume_menos"_s)
    , m_run(*this, rq::core::flashingOutcome, taskkillTool(forms, spreadtrum().toolHelper))
{
    Label2 = addInstructionLine(u"Etapa 2: Atualização do dispositivo"_s);
    JgifAnimated->hide();
    spdtgifVolplus = addAnimation(this, AnimationBox, u"spdt_volume_mais"_s);
    spdtgifVolplus->hide();
    lwarning = addWarningLine();
    connect(tempoRegravacao, &QTimer::timeout, this, &TFspdtRew::tempoRegravacaoTimer);
    connect(ControleDeTempoDeRegravacao, &QTimer::timeout, this,
            &TFspdtRew::ControleDeTempoDeRegravacaoTimer);
}

QString TFspdtRew::pacFile() const
{
    // The firmware's unpack folder; a firmware that came as no archive has none, and
    // the tool then gets an empty path, which fails like a missing ".pac".
    const QString folder = rq::core::firmwarePaths(forms().UAPI->ISODir(), forms().UAPI->ItemIsoLink,
                                                   forms().dm->devicesid.AsString())
                               .unpackFolder;
    if (!QDir(folder).exists())
        return {};
    return forms().UAPI->localizaArquivos(folder, u"*.pac"_s);
}

void TFspdtRew::FormActivate()
{
    Forms &f = forms();
    TUAPI *api = f.UAPI;
    rq::Clock &clock = *f.clock;
    m_run.begin();
    FlagAcheiSpreadsTrum = false;

    NomeProduto->setText(api->ItemModelo);
    AbProgress->setValue(0);
    AbProgress->show();
    AbProgress->setMaximum(int(rq::core::PreparationSeconds));
    temporestante->show();
    temporestante->clear();

    f.Rel->SetRel(u"Chamando regravador"_s);
    ltempo->setText(u"Aguarde, preparando ambiente"_s);
    api->ExecuteNoWait(api->RewriterName,
                       rq::core::rewriterArguments(api->RewriterParam, pacFile(), api->ItemPort),
                       api->RewriterPlace, true);

    // The tool reads the firmware meanwhile; CANCELAR waits for the end of it.
    f.Rel->SetRel(u"Lendo arquivo de firmware..."_s);
    const quint32 preparing = clock.tickCount();
    const QDateTime ready = clock.now().addSecs(rq::core::timeLengthSeconds(rq::core::PreparationLength));
    for (quint32 passed = 0; passed <= rq::core::PreparationSeconds; passed = m_run.secondsSince(preparing)) {
        temporestante->setText(rq::core::timeLeftText(clock.now(), ready));
        AbProgress->setValue(int(passed));
        clock.wait(rq::core::SerialFlowPassMs);
        if (applicationTerminated())
            return;
    }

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
    const quint32 waiting = clock.tickCount();
    FlagAcheiSpreadsTrum = false;
    while (m_run.secondsSince(waiting) <= rq::core::DeviceWaitSeconds && !FlagAbort) {
        if (api->IsSpreadsTrumconnected())
            FlagAcheiSpreadsTrum = true;
        if (FlagAcheiSpreadsTrum)
            break;
        clock.wait(rq::core::SerialFlowPassMs);
        if (applicationTerminated())
            return;
    }
    rq::gui::showAnimation(spdtgifVolplus, false);
    rq::gui::showAnimation(JgifAnimated, false);

    if (FlagAbort)
        m_run.finish(End::Cancel);
    else if (FlagAcheiSpreadsTrum)
        startFlashingTimers();
    else
        m_run.finish(End::DeviceNotFound);
}

void TFspdtRew::startFlashingTimers()
{
    rq::Clock &clock = *forms().clock;
    VarTempo = clock.now().addSecs(rq::core::timeLengthSeconds(rq::core::FlashingLength));
    tempoRegravacao->start();
    temporestante->show();
    ltempo->setText(u"Processo iniciado, aguarde"_s);
    lwarning->show();
    AbProgress->show();
    ControleDeTempoDeRegravacao->start();
    TempoTotalDeRegravacao = clock.tickCount();
}

void TFspdtRew::ControleDeTempoDeRegravacaoTimer()
{
    TUAPI *api = forms().UAPI;
    const quint32 elapsed = m_run.secondsSince(TempoTotalDeRegravacao);
    const bool alive = api->processExists(spreadtrum().tool) || api->processExists(spreadtrum().toolHelper);
    switch (rq::core::superviseFlashing(elapsed, alive)) {
    case FlashVerdict::Failed:
        FlagfinalizouMal = true;
        ControleDeTempoDeRegravacao->stop();
        break;
    case FlashVerdict::Succeeded:
        FlagFimRegravacao = true;
        ControleDeTempoDeRegravacao->stop();
        break;
    case FlashVerdict::Running:
        break;
    }
}

void TFspdtRew::tempoRegravacaoTimer()
{
    temporestante->setText(u"Tempo Restante: "_s + rq::core::timeLeftText(forms().clock->now(), VarTempo));
    AbProgress->setValue(AbProgress->value() + 1);
    if (const auto end = tickEnd())
        m_run.finish(*end);
}
