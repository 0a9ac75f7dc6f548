#include "system/rockchip/uFormRegravaRockChipStep2New.h"

#include "platform/clock.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/core/mainprocess.h"
#include "system/controller/flashingreport.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/report/ulog.h"
#include "system/startup/forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QMovie>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;
using rq::core::FlashingEnd;
using rq::core::RockchipVerdict;

namespace {

// The model's name fits the title line with this many characters.
constexpr qsizetype ModelNameLength = 40;

} // namespace

TRckNewRew::TRckNewRew(Forms &forms)
    : RewriterScreen(forms, u"rockchip_modo_gravacao"_s)
    , m_run(*this, rq::core::rockchipOutcome, [this] { endTool(); })
{
    temporestante->hide();
    connect(tempoRegravacao, &QTimer::timeout, this, &TRckNewRew::tempoRegravacaoTimer);
    connect(ControleDeTempoDeRegravacao, &QTimer::timeout, this,
            &TRckNewRew::ControleDeTempoDeRegravacaoTimer);
}

TRckNewRew::~TRckNewRew() = default;

QString TRckNewRew::imageFile() const
{
    // The firmware's unpack folder; a firmware that came as no archive has none, and the
    // tool then opens no image of its own accord.
    const QString folder = rq::core::firmwarePaths(forms().UAPI->ISODir(), forms().UAPI->ItemIsoLink,
                                                   forms().dm->devicesid.AsString())
                               .unpackFolder;
    if (!QDir(folder).exists())
        return {};
    return forms().UAPI->localizaArquivos(folder, u"*.img"_s);
}

void TRckNewRew::startTool()
{
    TUAPI *api = forms().UAPI;
    RockChipRewriter = std::make_unique<TRockchip>(*forms().clock);
    RockChipRewriter->SetUpdaterName(api->RewriterPlace + api->RewriterName);
    RockChipRewriter->SetImaFileName(imageFile());
    // Whether the tool came or not, the device is awaited: a tool started by hand, or
    // one whose window was not found in time, still flashes it.
    RockChipRewriter->IniciarRegravador();
}

void TRckNewRew::FormActivate()
{
    Forms &f = forms();
    TUAPI *api = f.UAPI;
    rq::Clock &clock = *f.clock;
    m_run.begin();
    FlagAcheiRC = false;
    temporestante->hide();
    temporestante->clear();

    NomeProduto->setText(api->ItemModelo.left(ModelNameLength));
    rq::gui::showAnimation(JgifAnimated, true);
    ltempo->setText(u"Conecte seu dispositivo de acordo com as instruções acima - Aguardando conexão"_s);
    AbProgress->setValue(0);
    AbProgress->hide();
    AbProgress->setMaximum(int(rq::core::RockchipFlashSeconds));
    f.Rel->SetRel(u"Aguardando detecção do dispositivo"_s);

    // The tool's start handles no events for seconds: the screen is painted first (a
    // screen just shown may not even have been exposed yet), so that the user reads what
    // to do meanwhile instead of a blank page. A click meanwhile counts at the first
    // pass of the device wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
    startTool();

    const quint32 waiting = clock.tickCount();
    FlagAcheiRC = false;
    while (m_run.secondsSince(waiting) <= rq::core::RockchipDeviceWaitSeconds && !FlagAbort) {
        if (api->Verify_BurnModeRockchip())
            FlagAcheiRC = true;
        if (FlagAcheiRC)
            break;
        clock.wait(rq::core::RockchipDevicePassMs);
        if (applicationTerminated())
            return;
    }

    ltempo->setText(u"Começamos a trabalhar, aguarde por favor..."_s);
    temporestante->show();
    if (FlagAbort) {
        m_run.finish(FlashingEnd::Cancel);
    } else if (!FlagAcheiRC) {
        m_run.finish(FlashingEnd::DeviceNotFound);
    } else {
        rq::gui::showAnimation(JgifAnimated, false);
        VarTempo = clock.now().addSecs(rq::core::RockchipFlashSeconds);
        tempoRegravacao->start();
        ltempo->show();
        AbProgress->show();
        ControleDeTempoDeRegravacao->start();
        TempoTotalDeRegravacao = clock.tickCount();
    }
}

void TRckNewRew::ControleDeTempoDeRegravacaoTimer()
{
    const quint32 elapsed = m_run.secondsSince(TempoTotalDeRegravacao);
    // Only asked while it can decide anything: past the flashing time the answer is
    // failure whatever is connected.
    const bool connected =
        elapsed <= rq::core::RockchipFlashSeconds && forms().UAPI->IsanyQuelmoraConnected();
    switch (rq::core::superviseRockchipFlashing(elapsed, connected)) {
    case RockchipVerdict::Failed:
        FlagfinalizouMal = true;
        break;
    case RockchipVerdict::Succeeded:
        FlagFimRegravacao = true;
        break;
    case RockchipVerdict::Flashing:
        break;
    }
}

void TRckNewRew::tempoRegravacaoTimer()
{
    temporestante->setText(rq::core::countdownText(forms().clock->now(), VarTempo));
    AbProgress->setValue(AbProgress->value() + 1);
    if (const auto end = tickEnd())
        m_run.finish(*end);
}

void TRckNewRew::endTool()
{
    // This showing's tool goes with its end; the next showing starts its own.
    if (RockChipRewriter)
        RockChipRewriter->KillProcess();
    RockChipRewriter.reset();
}
