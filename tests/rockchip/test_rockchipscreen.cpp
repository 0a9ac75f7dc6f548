// The Rockchip flashing screen: the tool started on the unpacked image, the device wait,
// the supervision of the device's presence and the one end of each showing. There is no
// display here, so the tool's window never comes; every wait and tick runs on the
// virtual clock.
#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/rockchip/core/URockchip.h"
#include "system/rockchip/uFormRegravaRockChipStep2New.h"
#include "tests/support/assistant.h"
#include "tests/support/fakeprocess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMovie>
#include <QProgressBar>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kConnect = u"Conecte seu dispositivo de acordo com as instruções acima - Aguardando conexão"_s;
const QString kWorking = u"Começamos a trabalhar, aguarde por favor..."_s;
const QString kCancelled = u"Cancelado pelo usuario"_s;
const QString kNoDevice = u"Não detectamos seu dispositivo para recuperação"_s;
const QString kFailure =
    u"Houve um erro no processo de recuperação, favor tentar novamente\r\n\r\n"
    u"IMPORTANTE: segure o botao de ligar/desligar por 10 segundos para ter certeza que o dispositivo "
    u"saiu do modo de regravação ANTES DE TENTAR NOVAMENTE"_s;
// The tool's window is looked for this long before the device wait begins.
constexpr quint32 kToolStartMs = TRockchip::DefaultWindowWaitMs;

// The assistant as the main process leaves it before the Rockchip screen: the tool in
// the work folder, the controller's fields set, the Tab R10 (id 30) current in the
// catalogue and its firmware unpacked.
struct RockchipWorld
{
    RockchipWorld()
    {
        // No window of the user's display is ever looked at.
        app.world.env().unset("DISPLAY");
        app.world.setSerialNumber(u"SN-RCK"_s);
        app.start();
        api = app.forms.UAPI;
        screen = app.forms.RckNewRew;
        screen->setFamily(rq::core::deviceFamily(rq::core::RockchipFamily));
        api->RewriterName = u"FactoryTool.exe"_s;
        api->RewriterPlace = toolFolder;
        api->ItemModelo = u"Vexlan Tab R10"_s;
        app.forms.dm->devices.Open();
        app.forms.dm->devices.Locate(u"id"_s, 30);
        image = api->ISODir() + u"30/TabR10/update.img"_s;
        rq::test::TestWorld::writeFile(image, "firmware");
        tool.waitForFile(app.world.folder() + u"/never"_s, 60000);
        onWait();
        app.modals.answerWith([this](QWidget *modal) {
            if (modal == screen)
                return -1;
            answeredAt << app.clock.tickCount();
            return int(rq::gui::mrOk);
        });
    }

    // Every wait of the flow, once the tool was started, first lets that run show in the
    // tool's record: an end that came before would end the tool before it recorded its
    // start, on a loaded machine, and the record would hold no run. Then `hook`.
    void onWait(std::function<void(quint32 tick)> hook = {})
    {
        app.clock.onWait([this, hook = std::move(hook)](quint32 tick) {
            if (!toolSeen && screen->RockChipRewriter)
                toolSeen = tool.waitForStart() != 0;
            if (hook)
                hook(tick);
        });
    }

    ~RockchipWorld()
    {
        // A tool that no end has ended is ended with the world; a run that has only just
        // been started is ended once it shows in the tool's record.
        if (screen && screen->RockChipRewriter)
            tool.waitForStart();
    }

    QString plugDevice() { return app.world.plugUsbDevice(0x2207, 0x320a); }

    // The flow up to the flashing, with the device connected from the start.
    void startFlashing()
    {
        device = plugDevice();
        screen->FormActivate();
        ASSERT_TRUE(screen->tempoRegravacao->isActive());
        ASSERT_TRUE(screen->ControleDeTempoDeRegravacao->isActive());
    }

    // One second of flashing: the supervision on its five-second beat, then the countdown,
    // each while its timer runs.
    void second()
    {
        app.clock.advance(1000);
        if (++seconds % 5 == 0 && screen->ControleDeTempoDeRegravacao->isActive())
            screen->ControleDeTempoDeRegravacaoTimer();
        if (screen->tempoRegravacao->isActive())
            screen->tempoRegravacaoTimer();
    }
    void secondsUntil(int last)
    {
        while (seconds < last)
            second();
    }

    bool ended() const { return !screen->tempoRegravacao->isActive(); }
    QString errorCode() const { return app.forms.Ptr->GetCodigoErro(); }
    const Tlogs &report() const { return app.forms.Rel->logs(); }
    QStringList logEvents() const
    {
        QStringList events;
        for (const QString &line : report().log.split(u"\r\n"_s, Qt::SkipEmptyParts))
            events << line.section(u"  -  "_s, 1);
        return events;
    }
    QByteArray settings() const
    {
        QFile file(toolFolder + u"config.ini"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    rq::test::Assistant app;
    QString toolFolder = app.world.folder() + u"/tools/FactoryTool/"_s;
    rq::test::FakeTool tool{toolFolder, u"FactoryTool.exe"_s};
    TUAPI *api = nullptr;
    TRckNewRew *screen = nullptr;
    QString image;
    QString device;
    int seconds = 0;
    QList<quint32> answeredAt; // when each message box came
    bool toolSeen = false;     // the tool's run is in its record
};

class RockchipScreen : public ::testing::Test, public RockchipWorld
{
};

TEST_F(RockchipScreen, StartsTheToolOnTheImageAndAwaitsTheDeviceAfterAWindowThatNeverCame)
{
    api->ItemModelo = u"Vexlan Tab R10 Edição Especial de Aniversário 64 GB"_s;
    const quint32 start = app.clock.tickCount();
    struct
    {
        QString name, state;
        bool animates = false, barShown = true, countdownShown = true;
        int maximum = 0;
        QStringList events;
    } waiting;
    bool seen = false;
    QString plugged;
    onWait([&](quint32 tick) {
        const quint32 ms = tick - start;
        // The first pass of the device wait, once the window wait has given up.
        if (!seen && ms >= kToolStartMs + rq::core::RockchipDevicePassMs) {
            seen = true;
            waiting = {screen->NomeProduto->text(),
                       screen->ltempo->text(),
                       screen->JgifAnimated->isVisibleTo(screen) &&
                           screen->JgifAnimated->movie()->state() == QMovie::Running,
                       screen->AbProgress->isVisibleTo(screen),
                       screen->temporestante->isVisibleTo(screen),
                       screen->AbProgress->maximum(),
                       logEvents()};
            EXPECT_EQ(report().ultimaacao, u"16"_s);
            EXPECT_EQ(report().status, u"10"_s);
        }
        // The device comes a minute into the wait.
        if (plugged.isEmpty() && ms >= kToolStartMs + 60000)
            plugged = plugDevice();
    });
    screen->FormActivate();

    ASSERT_TRUE(seen);
    EXPECT_EQ(waiting.name, u"Vexlan Tab R10 Edição Especial de Aniver"_s) << "the first 40 characters";
    EXPECT_EQ(waiting.state, kConnect);
    EXPECT_TRUE(waiting.animates);
    EXPECT_FALSE(waiting.barShown);
    EXPECT_FALSE(waiting.countdownShown);
    EXPECT_EQ(waiting.maximum, 600);
    EXPECT_EQ(waiting.events, QStringList{u"Aguardando detecção do dispositivo"_s});

    // The tool: started once, minimised, in its folder, its settings naming the image
    // found below the unpack folder.
    const auto runs = tool.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].windowState, u"minimized"_s);
    EXPECT_EQ(QDir(runs[0].workingDir).canonicalPath(), QDir(toolFolder).canonicalPath());
    EXPECT_EQ(settings(), rq::core::rockchipConfigIni(image));

    // Found at the pass after it came: the flashing begins.
    ASSERT_FALSE(plugged.isEmpty());
    EXPECT_TRUE(screen->FlagAcheiRC);
    EXPECT_LE(app.clock.tickCount() - start, kToolStartMs + 60000 + rq::core::RockchipDevicePassMs);
    EXPECT_TRUE(screen->tempoRegravacao->isActive());
    EXPECT_TRUE(screen->ControleDeTempoDeRegravacao->isActive());
    EXPECT_EQ(screen->TempoTotalDeRegravacao, app.clock.tickCount());
    EXPECT_EQ(screen->VarTempo, app.clock.now().addSecs(600)) << "ten minutes";
    EXPECT_FALSE(screen->JgifAnimated->isVisibleTo(screen));
    EXPECT_EQ(screen->JgifAnimated->movie()->state(), QMovie::NotRunning);
    EXPECT_EQ(screen->ltempo->text(), kWorking);
    EXPECT_TRUE(screen->AbProgress->isVisibleTo(screen));
    EXPECT_TRUE(screen->temporestante->isVisibleTo(screen));
    EXPECT_TRUE(app.modals.messages().isEmpty());

    second();
    EXPECT_EQ(screen->temporestante->text(), u"Tempo Restante: 00:09:59"_s);
    EXPECT_EQ(screen->AbProgress->value(), 1);
    screen->tempoRegravacao->stop();
    screen->ControleDeTempoDeRegravacao->stop();
}

// Records the texts a label was painted with.
struct PaintedTexts : QObject
{
    explicit PaintedTexts(QLabel *watched)
        : label(watched)
    {
        label->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            texts << label->text();
        return false;
    }
    QLabel *label;
    QStringList texts;
};

TEST_F(RockchipScreen, ShownItIsPaintedWithItsInstructionBeforeTheToolsStartHoldsIt)
{
    PaintedTexts state(screen->ltempo);
    QStringList paintedBeforeTheStart;
    bool started = false;
    // The tool's start waits first of all on the window search: the screen must be
    // painted by then. The exit picture ends the showing.
    onWait([&](quint32) {
        if (started)
            return;
        started = true;
        paintedBeforeTheStart = state.texts;
        emit screen->BtnSairSemRegravar->clicked();
    });
    screen->ShowModal();
    ASSERT_TRUE(started);
    EXPECT_TRUE(paintedBeforeTheStart.contains(kConnect)) << paintedBeforeTheStart.join(u'|').toStdString();
    EXPECT_EQ(app.modals.messages(), QStringList{kCancelled});
}

TEST_F(RockchipScreen, ShownAsTheMainProcessShowsItADeviceGoneAfterThe20thSecondIsASuccessWithoutAMessage)
{
    device = plugDevice();
    // The ticks come from the virtual clock, one second at a time once the flashing runs;
    // the device leaves in its 7th second and stays away.
    QStringList at20;
    int endedAt = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, screen, [&] {
        if (!screen->tempoRegravacao->isActive())
            return;
        second();
        if (seconds == 7)
            app.world.unplugUsbDevice(device);
        if (seconds == 20)
            at20 << (screen->FlagFimRegravacao ? u"success"_s : u"flashing"_s);
        if (ended())
            endedAt = seconds;
    });
    driver.start(0);
    const quint32 shownAt = app.clock.tickCount();
    EXPECT_EQ(screen->ShowModal(), int(rq::gui::mrOk));
    driver.stop();

    EXPECT_EQ(screen->TempoTotalDeRegravacao - shownAt, kToolStartMs)
        << "the window wait gave up at its limit, and the device was found at the first look";
    EXPECT_EQ(at20, QStringList{u"flashing"_s}) << "not yet counted at the 20th second";
    EXPECT_EQ(endedAt, 25) << "the tick after the 20th second";
    EXPECT_TRUE(api->GoodEnd);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_FALSE(rq::gui::applicationTerminated()) << "the run goes on to the success screen";
    EXPECT_TRUE(app.modals.messages().isEmpty());
    EXPECT_EQ(errorCode(), u"000"_s);
    EXPECT_EQ(report().ultimaacao, u"18"_s);
    EXPECT_EQ(report().status, u"6"_s);
    EXPECT_EQ(logEvents(),
              (QStringList{u"Aguardando detecção do dispositivo"_s, u"firmware regravado com sucesso"_s}));
    EXPECT_FALSE(screen->ControleDeTempoDeRegravacao->isActive());
    EXPECT_EQ(screen->RockChipRewriter, nullptr);
    ASSERT_EQ(tool.runs().size(), 1);
    EXPECT_TRUE(rq::test::waitUntilGone(tool.runs()[0].pid, 0)) << "the tool was ended";
}

TEST_F(RockchipScreen, ADeviceThatLeavesFlashingModeButStaysOnUsbIsStillBeingFlashed)
{
    startFlashing();
    // In its 7th second the device comes back as a mass-storage device of the maker.
    secondsUntil(6);
    app.world.unplugUsbDevice(device);
    const QString storage = app.world.plugUsbDevice(0x0BB4, 0x0c02);
    secondsUntil(40);
    EXPECT_FALSE(ended()) << "still on USB: still flashing";
    EXPECT_FALSE(screen->FlagFimRegravacao);

    app.world.unplugUsbDevice(storage);
    secondsUntil(45);
    EXPECT_TRUE(ended());
    EXPECT_TRUE(api->GoodEnd) << "gone from USB after the 20th second";
    EXPECT_EQ(errorCode(), u"000"_s);
}

TEST_F(RockchipScreen, TheFlashingsSecondsAreCountedAcrossTheTickCountsWrap)
{
    // The tool's start takes its window wait; the wrap comes ten seconds into the flashing.
    constexpr quint32 BeforeTheWrap = 0u - kToolStartMs - 10000;
    app.clock.setTick(BeforeTheWrap);
    startFlashing();
    ASSERT_GE(screen->TempoTotalDeRegravacao, BeforeTheWrap);
    secondsUntil(6);
    app.world.unplugUsbDevice(device);
    secondsUntil(20);
    ASSERT_LT(app.clock.tickCount(), BeforeTheWrap) << "wrapped";
    EXPECT_FALSE(ended()) << "not yet counted at the 20th second";
    secondsUntil(25);
    EXPECT_TRUE(ended());
    EXPECT_TRUE(api->GoodEnd);
    EXPECT_EQ(errorCode(), u"000"_s);
}

TEST(RockchipScreenEnds, TheExitPictureDuringTheFlashingCancelsAtTheNextTickUnlessThatTickRunsAnotherEnd)
{
    enum class Expect { Cancel, Success, Failure };
    const struct
    {
        const char *name;
        int clickAt;  // the second of the flashing whose countdown tick sees the click
        int unplugAt; // 0: the device stays
        Expect expect;
    } cases[] = {
        {"alone", 42, 0, Expect::Cancel},
        {"with the success", 25, 10, Expect::Success},
        {"with the failure after 600 seconds", 605, 0, Expect::Failure},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RockchipWorld t;
        t.startFlashing();
        while (t.seconds < c.clickAt - 1) {
            t.second();
            if (t.seconds == c.unplugAt)
                t.app.world.unplugUsbDevice(t.device);
        }
        ASSERT_FALSE(t.ended()) << "nothing ends before the deciding second";
        ASSERT_TRUE(t.app.modals.messages().isEmpty());
        if (c.clickAt > 600) {
            EXPECT_EQ(t.screen->temporestante->text(), u"Tempo Restante: 00:00:04"_s)
                << "past zero, the countdown shows the time since";
        }

        // The deciding second: the supervision (on its beat), the click, the countdown.
        t.app.clock.advance(1000);
        ++t.seconds;
        if (t.seconds % 5 == 0)
            t.screen->ControleDeTempoDeRegravacaoTimer();
        emit t.screen->BtnSairSemRegravar->clicked();
        t.screen->tempoRegravacaoTimer();
        t.screen->tempoRegravacaoTimer(); // one end per showing, however often it ticks
        EXPECT_TRUE(t.ended());
        EXPECT_FALSE(t.screen->ControleDeTempoDeRegravacao->isActive());
        EXPECT_EQ(t.screen->RockChipRewriter, nullptr);

        switch (c.expect) {
        case Expect::Cancel:
            EXPECT_EQ(t.app.modals.messages(), QStringList{kCancelled});
            EXPECT_EQ(t.errorCode(), u"007"_s);
            EXPECT_EQ(t.report().ultimaacao, u"13"_s);
            EXPECT_EQ(t.report().status, u"8"_s);
            EXPECT_EQ(t.logEvents().last(), u"Cancelado pelo usuário"_s);
            EXPECT_TRUE(rq::gui::applicationTerminated());
            break;
        case Expect::Success:
            EXPECT_TRUE(t.app.modals.messages().isEmpty());
            EXPECT_EQ(t.errorCode(), u"000"_s);
            EXPECT_TRUE(t.api->GoodEnd);
            EXPECT_FALSE(rq::gui::applicationTerminated());
            break;
        case Expect::Failure:
            EXPECT_EQ(t.app.modals.messages(), QStringList{kFailure});
            EXPECT_EQ(t.errorCode(), u"003"_s);
            EXPECT_EQ(t.report().ultimaacao, u"24"_s);
            EXPECT_EQ(t.report().status, u"7"_s);
            EXPECT_EQ(t.logEvents().last(), u"Firmware não regravado"_s);
            EXPECT_FALSE(t.api->GoodEnd);
            EXPECT_TRUE(rq::gui::applicationTerminated());
            break;
        }
        ASSERT_EQ(t.tool.runs().size(), 1);
        EXPECT_TRUE(rq::test::waitUntilGone(t.tool.runs()[0].pid, 0)) << "the tool was ended";
    }
}

TEST(RockchipScreenEnds, TheExitPictureBeforeTheFlashingCancelsAtTheNextLookOfTheDeviceWait)
{
    const struct
    {
        const char *name;
        quint32 clickAtMs; // after the start of the flow
    } cases[] = {
        {"during the tool start, which handles nothing: at the wait's first look", 2000},
        {"during the device wait", kToolStartMs + 90000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RockchipWorld t;
        const quint32 start = t.app.clock.tickCount();
        t.onWait([&, clicked = false](quint32 tick) mutable {
            if (!clicked && tick - start >= c.clickAtMs) {
                clicked = true;
                emit t.screen->BtnSairSemRegravar->clicked();
            }
        });
        t.screen->FormActivate();
        EXPECT_EQ(t.app.modals.messages(), QStringList{kCancelled});
        ASSERT_EQ(t.answeredAt.size(), 1);
        EXPECT_EQ(t.answeredAt[0] - start, std::max(c.clickAtMs, kToolStartMs));
        EXPECT_FALSE(t.screen->tempoRegravacao->isActive());
        EXPECT_EQ(t.errorCode(), u"007"_s);
        EXPECT_EQ(t.report().status, u"8"_s);
        EXPECT_TRUE(rq::gui::applicationTerminated());
    }
}

TEST_F(RockchipScreen, NoDeviceInFlashingModeWithin1200SecondsEndsTheRun)
{
    // A device of the maker that is not in flashing mode does not count.
    app.world.plugUsbDevice(0x0BB4, 0x0c02);
    const quint32 start = app.clock.tickCount();
    screen->FormActivate();

    EXPECT_EQ(app.modals.messages(), QStringList{kNoDevice});
    ASSERT_EQ(answeredAt.size(), 1);
    EXPECT_EQ((answeredAt[0] - start - kToolStartMs) / 1000, 1201u);
    EXPECT_FALSE(screen->FlagAcheiRC);
    EXPECT_FALSE(screen->tempoRegravacao->isActive());
    EXPECT_EQ(errorCode(), u"002"_s);
    EXPECT_EQ(report().ultimaacao, u"6"_s);
    EXPECT_EQ(report().status, u"7"_s);
    EXPECT_EQ(logEvents().last(), u"Dispositivo não encontrado para regravação"_s);
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_EQ(screen->RockChipRewriter, nullptr);
    ASSERT_EQ(tool.runs().size(), 1);
    EXPECT_TRUE(rq::test::waitUntilGone(tool.runs()[0].pid, 0)) << "the tool was ended";
}

TEST(RockchipScreenImage, WithoutAnImageOrAnUnpackFolderTheToolOpensNoneAndTheFlowGoesOn)
{
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "an unpack folder without an image" : "no unpack folder");
        RockchipWorld t;
        QDir(t.api->ISODir() + u"30"_s).removeRecursively();
        if (folder)
            rq::test::TestWorld::writeFile(t.api->ISODir() + u"30/TabR10/update.zip.txt"_s, "notes");
        t.startFlashing();
        EXPECT_EQ(t.settings(), rq::core::rockchipConfigIni(QString()));
        EXPECT_TRUE(t.app.errors.texts().isEmpty()) << t.app.errors.texts().join(u'\n').toStdString();
        t.screen->tempoRegravacao->stop();
        t.screen->ControleDeTempoDeRegravacao->stop();
    }
}

} // namespace
