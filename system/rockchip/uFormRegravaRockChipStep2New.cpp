#include "system/rockchip/uFormRegravaRockChipStep2New.h"

#include "platform/clock.h"
#include "system/controller/flashingreport.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/report/ulog.h"
#include "system/startup/forms.h"

#include <QCoreApplication>
#include <QMovie>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;
using rq::core::FlashingEnd;

namespace {

// The model's name fits the title line with this many characters.
constexpr qsizetype ModelNameLength = 40;

} // namespace

TRckNewRew::TRckNewRew(Forms &forms)
    : RewriterScreen(forms, u"rockchip_modo_gravacao"_s, rq::core::FamilyFlow::Rockchip)
{
    adoptRun(std::make_unique<FlashingRun>(*this, rq::core::rockchipOutcome, [this] { endTool(); }));
    temporestante->hide();
}

TRckNewRew::~TRckNewRew() = default;

QString TRckNewRew::imageFile() const
{
    // A firmware that came as no archive leaves the tool to open no image of its own
    // accord.
    return unpackedFirmwareFile(forms(), family().firmwareMask);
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
    run().begin();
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

    const WaitEnd waited = waitForDevice(
        {rq::core::RockchipDeviceWaitSeconds, rq::core::RockchipDevicePassMs},
        [this, api] { return api->Verify_BurnModeRockchip(family()); }, FlagAcheiRC);
    if (waited == WaitEnd::Terminated)
        return;
    ltempo->setText(u"Começamos a trabalhar, aguarde por favor..."_s);
    temporestante->show();
    if (!endUnlessSeen(waited))
        return;
    rq::gui::showAnimation(JgifAnimated, false);
    ltempo->show();
    AbProgress->show();
    startFlashing(rq::core::RockchipFlashSeconds);
}

rq::core::FlashVerdict TRckNewRew::supervise(quint32 elapsedSeconds)
{
    // Only asked while it can decide anything: past the flashing time the answer is
    // failure whatever is connected.
    const bool connected =
        elapsedSeconds <= rq::core::RockchipFlashSeconds && forms().UAPI->IsanyQuelmoraConnected();
    return rq::core::superviseRockchipFlashing(elapsedSeconds, connected);
}

void TRckNewRew::endTool()
{
    // This showing's tool goes with its end; the next showing starts its own.
    if (RockChipRewriter)
        RockChipRewriter->KillProcess();
    RockChipRewriter.reset();
}
