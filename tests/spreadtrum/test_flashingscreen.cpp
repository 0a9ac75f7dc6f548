// The Spreadtrum flashing screen with the stand-in tools: the tool started on the
// firmware and the port, its preparation, the device wait, the verdict on the tool and
// the one end of each showing. Every wait and tick runs on the virtual clock.
#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/spreadtrum/core/flashing.h"
#include "system/spreadtrum/core/portsearch.h"
#include "system/spreadtrum/uFormSpreadstrumRewriter.h"
#include "tests/support/assistant.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/spreadtrumtool.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMovie>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using rq::test::SpreadtrumToolStandIn;

namespace {

const QString kSuccess = u"Dispositivo regravado !!!"_s;
const QString kFailure = u"Houve um erro no processo de recuperação"_s;
const QString kCancelled = u"Usuario cancelou a operação"_s;
const QString kNoDevice =
    u"não foi possível encontrar o dispositivo para recuperação, favor tentar novamente"_s;
// Shown once the preparation ends and the device wait begins; the tests use its first sighting to
// find when the wait began.
const QString kConnect = u"Conecte seu dispositivo de acordo com as instruções acima - Aguardando conexão"_s;
// The tests subtract this from the tick at which kConnect is first seen to reckon the device
// wait's start.
constexpr quint32 kPass = rq::core::SerialFlowPassMs;

// The assistant as the main process leaves it before the flashing screen: the tool's
// stand-ins in their folder, the controller's fields set, the Kotor 7 (id 21) current
// in the catalogue and its firmware unpacked.
struct FlashWorld
{
    FlashWorld()
    {
        app.world.setSerialNumber(u"SN-SPD"_s);
        app.start();
        api = app.forms.UAPI;
        screen = app.forms.FspdtRew;
        screen->setFamily(rq::core::deviceFamily(rq::core::SpreadtrumFamily));
        api->RewriterName = SpreadtrumToolStandIn::tool();
        api->RewriterParam = u" -C -pac"_s;
        // No trailing slash here, and this folder is also the working folder the tool must run in.
        api->RewriterPlace = tools.folder();
        // The port passed to the tool after -port.
        api->ItemPort = u"/dev/ttyACM0"_s;
        api->ItemModelo = u"Vexlan Kotor 7"_s;
        // The code picks the instruction: KTR07 plays volume-up, and any other code, lower-case
        // ktr07 among them, plays volume-down.
        api->ItemCodigo = u"KTR07"_s;
        app.forms.dm->devices.Open();
        app.forms.dm->devices.Locate(u"id"_s, 21);
        pac = api->ISODir() + u"21/Kotor7/Kotor7_SPD_V4.1.pac"_s;
        rq::test::TestWorld::writeFile(pac, "firmware");
        // The screen itself gets -1; every other modal is answered OK, and the virtual tick at
        // which it came goes to answeredAt for the tests' timings.
        app.modals.answerWith([this](QWidget *modal) {
            if (modal == screen)
                return -1;
            answeredAt << app.clock.tickCount();
            return int(rq::gui::mrOk);
        });
    }

    // The tool's processes stay until `flag` exists (or a minute has passed).
    void toolRunsUntil(const QString &flag) const
    {
        const QString wait = u"wait-file %1 60000"_s.arg(flag);
        // The tool starts the downloader and both wait on the same flag, so one file ends both, or
        // 60000 ms pass.
        tools.script(SpreadtrumToolStandIn::tool(), {u"start UpgradeDownload.exe"_s, wait, u"exit 0"_s});
        tools.script(SpreadtrumToolStandIn::downloader(), {wait, u"exit 0"_s});
    }

    // One second of flashing: the supervision on its five-second beat, then the countdown.
    void second(int &seconds)
    {
        app.clock.advance(1000);
        // seconds is the caller's own counter, so the five-second beat stays in step across calls;
        // the supervision runs only while its timer is active.
        if (++seconds % 5 == 0 && screen->ControleDeTempoDeRegravacao->isActive())
            screen->ControleDeTempoDeRegravacaoTimer();
        screen->tempoRegravacaoTimer();
    }

    QString errorCode() const { return app.forms.Ptr->GetCodigoErro(); }
    const Tlogs &report() const { return app.forms.Rel->logs(); }
    QStringList toolArguments() const
    {
        const auto runs = tools.runs(SpreadtrumToolStandIn::tool());
        return runs.isEmpty() ? QStringList() : runs[0].arguments;
    }

    rq::test::Assistant app;
    SpreadtrumToolStandIn tools{app.world.folder() + u"/tools"_s};
    TUAPI *api = nullptr;
    TFspdtRew *screen = nullptr;
    QString pac;
    QList<quint32> answeredAt; // when each message box came
};

class FlashingScreen : public ::testing::Test, public FlashWorld
{
};

} // namespace

TEST_F(FlashingScreen, ShownAsTheMainProcessShowsItAToolThatEndsInTimeIsASuccess)
{
    rq::test::FakeTool taskkill(app.world.windowsFolder() + u"/system32"_s, u"taskkill.exe"_s);
    const QString flashed = app.world.folder() + u"/flashed"_s;
    toolRunsUntil(flashed);

    // What the screen shows while the tool prepares and while the device is awaited;
    // the device comes 20 seconds into the wait.
    const quint32 start = app.clock.tickCount();
    struct Seen
    {
        QString text;
        int position = -1, maximum = -1;
        bool animation = false;
    } first, halfway;
    quint32 askedAt = 0;
    bool volumeUpPlays = false, volumeDownShown = true, plugged = false;
    // Called with the virtual tick each time the flow waits on the clock; it samples the screen at
    // the chosen moments.
    app.clock.onWait([&](quint32 tick) {
        const quint32 ms = tick - start;
        const auto seen = [this] {
            return Seen{screen->temporestante->text(), screen->AbProgress->value(),
                        screen->AbProgress->maximum(),
                        screen->JgifAnimated->isVisible() || screen->spdtgifVolplus->isVisible()};
        };
        // The first sample falls at the first wait, at the preparation's start.
        if (first.position < 0)
            first = seen();
        // 150 s into the preparation, plus one kPass, the 300-second countdown should be halfway.
        if (ms == 150000 + kPass)
            halfway = seen();
        if (askedAt == 0 && screen->ltempo->text() == kConnect) {
            askedAt = ms - kPass;
            volumeUpPlays = screen->spdtgifVolplus->isVisible() &&
                            screen->spdtgifVolplus->movie()->state() == QMovie::Running;
            volumeDownShown = screen->JgifAnimated->isVisible();
        }
        // Twenty seconds after the wait began, the device the flow awaits is plugged in, once.
        if (askedAt != 0 && !plugged && ms >= askedAt + 20000) {
            plugged = true;
            app.world.plugUsbDevice(0x1782, 0x4d00);
        }
    });

    // The timers' ticks come from the virtual clock, one second at a time; the tool
    // ends 100 seconds after the device was seen.
    int seconds = 0;
    QString firstCountdown;
    QTimer driver;
    // Acts only once the flashing countdown runs; at second 100 it writes the flag and waits for
    // the tools to end, so a later supervision beat finds them gone.
    QObject::connect(&driver, &QTimer::timeout, screen, [&] {
        if (!screen->tempoRegravacao->isActive())
            return;
        if (seconds == 100) {
            rq::test::TestWorld::writeFile(flashed, "");
            ASSERT_TRUE(tools.waitUntilAllEnded());
        }
        second(seconds);
        if (seconds == 1)
            firstCountdown = screen->temporestante->text();
    });
    driver.start(0);
    EXPECT_EQ(screen->ShowModal(), int(rq::gui::mrOk));
    driver.stop();

    // The tool gets the firmware path after -pac and the port after -port.
    EXPECT_EQ(toolArguments(), (QStringList{u"-C"_s, u"-pac"_s, pac, u"-port"_s, u"/dev/ttyACM0"_s}));
    const auto runs = tools.runs(SpreadtrumToolStandIn::tool());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].windowState, u"hidden"_s);
    EXPECT_EQ(QDir(runs[0].workingDir).canonicalPath(), QDir(tools.folder()).canonicalPath());

    EXPECT_EQ(first.text, u"00:05:00"_s);
    EXPECT_EQ(first.position, 0);
    EXPECT_EQ(first.maximum, 300);
    EXPECT_FALSE(first.animation) << "no instruction while the tool prepares";
    EXPECT_EQ(halfway.text, u"00:02:30"_s);
    EXPECT_EQ(halfway.position, 150);
    // The 300-second preparation ends in its 301st second, when kConnect first shows.
    EXPECT_EQ(askedAt / 1000, 301u) << "the preparation ends in its 301st second";
    EXPECT_TRUE(volumeUpPlays) << "KTR07 plays the volume-up instruction";
    EXPECT_FALSE(volumeDownShown);
    // The flashing's first tick shows twelve minutes less one second.
    EXPECT_EQ(firstCountdown, u"Tempo Restante: 00:11:59"_s);

    EXPECT_TRUE(api->GoodEnd);
    EXPECT_FALSE(rq::gui::applicationTerminated()) << "the run goes on to the success screen";
    EXPECT_EQ(app.modals.messages(), QStringList{kSuccess});
    EXPECT_EQ(errorCode(), u"000"_s);
    EXPECT_EQ(report().status, u"6"_s);
    EXPECT_EQ(report().ultimaacao, u"18"_s);
    // Each log line's event is its text after "  -  ", leaving off what comes before it.
    const QStringList log = report().log.split(u"\r\n"_s, Qt::SkipEmptyParts);
    QStringList events;
    for (const QString &line : log)
        events << line.section(u"  -  "_s, 1);
    EXPECT_EQ(events,
              (QStringList{u"Chamando regravador"_s, u"Lendo arquivo de firmware..."_s,
                           u"Aguardando Detecção de dispostivo"_s, u"firmware regravado com sucesso"_s}));
    EXPECT_FALSE(screen->tempoRegravacao->isActive());
    EXPECT_FALSE(screen->ControleDeTempoDeRegravacao->isActive());

    QElapsedTimer waited;
    waited.start();
    // The kill is started without waiting, so its record is polled for up to EventWaitMs.
    while (taskkill.runs().isEmpty() && waited.elapsed() < rq::test::EventWaitMs)
        QTest::qWait(10);
    ASSERT_EQ(taskkill.runs().size(), 1);
    EXPECT_EQ(taskkill.runs()[0].arguments,
              (QStringList{u"/T"_s, u"/F"_s, u"/IM"_s, u"UpgradeDownload.exe"_s}));
}

TEST_F(FlashingScreen, CancelDuringThePreparationTakesEffectOnceItIsOver)
{
    rq::test::installSystemTools(app.world);
    toolRunsUntil(app.world.folder() + u"/never"_s);
    const quint32 start = app.clock.tickCount();
    // The click comes 100 s into the 300-second preparation, once.
    app.clock.onWait([&, clicked = false](quint32 tick) mutable {
        if (!clicked && tick - start >= 100000) {
            clicked = true;
            emit screen->BtnSairSemRegravar->clicked();
        }
    });
    screen->FormActivate();

    EXPECT_EQ(app.modals.messages(), QStringList{kCancelled});
    ASSERT_EQ(answeredAt.size(), 1);
    // Answered in the 301st second: the cancel takes effect at the preparation's end, and no
    // device wait follows.
    EXPECT_EQ((answeredAt[0] - start) / 1000, 301u) << "not before the preparation's end, and no device wait";
    EXPECT_EQ(errorCode(), u"011"_s);
    EXPECT_EQ(report().status, u"8"_s);
    EXPECT_EQ(report().ultimaacao, u"13"_s);
    EXPECT_TRUE(report().log.contains(u"Cancelado pelo usuário"_s));
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_TRUE(tools.waitUntilAllEnded()) << "the end leaves no tool running";
}

TEST_F(FlashingScreen, ASpreadtrumDeviceNotSeenWithin1200SecondsEndsTheRun)
{
    toolRunsUntil(app.world.folder() + u"/never"_s);
    // Lower case: the KTR07 match must not take it.
    api->ItemCodigo = u"ktr07"_s;
    quint32 waitFrom = 0;
    bool volumeDownPlays = false, volumeUpShown = true;
    app.clock.onWait([&](quint32 tick) {
        if (waitFrom == 0 && screen->ltempo->text() == kConnect) {
            waitFrom = tick - kPass;
            volumeDownPlays = screen->JgifAnimated->isVisibleTo(screen) &&
                              screen->JgifAnimated->movie()->state() == QMovie::Running;
            volumeUpShown = screen->spdtgifVolplus->isVisibleTo(screen);
            // Other makers' devices plugged in meanwhile are not the one awaited.
            app.world.plugUsbDevice(0x0e8d, 0x2000);
            app.world.plugUsbDevice(0x2207, 0x320a);
        }
    });
    screen->FormActivate();

    EXPECT_TRUE(volumeDownPlays) << "any code but KTR07 plays the volume-down instruction";
    EXPECT_FALSE(volumeUpShown);
    EXPECT_EQ(app.modals.messages(), QStringList{kNoDevice});
    ASSERT_EQ(answeredAt.size(), 1);
    // The 1200-second wait ends in its 1201st second.
    EXPECT_EQ((answeredAt[0] - waitFrom) / 1000, 1201u);
    EXPECT_FALSE(screen->JgifAnimated->isVisibleTo(screen));
    EXPECT_EQ(errorCode(), u"002"_s);
    EXPECT_EQ(report().status, u"7"_s);
    EXPECT_EQ(report().ultimaacao, u"6"_s);
    EXPECT_TRUE(report().log.contains(u"Dispositivo não encontrado para regravação"_s));
    EXPECT_TRUE(rq::gui::applicationTerminated());
}

TEST(FlashingScreenWithoutFirmware, TheToolGetsAnEmptyPathAndItsEarlyEndIsAFailure)
{
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "an unpack folder without a .pac" : "no unpack folder");
        FlashWorld t;
        // Removes the product's firmware; with folder set, an empty model folder is made again, so
        // only the pac file is missing.
        QDir(t.api->ISODir() + u"21"_s).removeRecursively();
        if (folder)
            QDir().mkpath(t.api->ISODir() + u"21/Kotor7"_s);
        // The real tool gives up at once without a file to read.
        t.tools.script(SpreadtrumToolStandIn::tool(), {u"exit 1"_s});
        // Plugged before the showing, so the device wait ends at once and the flashing starts.
        t.app.world.plugUsbDevice(0x0BB4, 0x0c02);
        t.screen->FormActivate();
        ASSERT_TRUE(t.screen->tempoRegravacao->isActive()) << "the device was seen";
        // The tool was started without waiting: its record may come after the flow.
        ASSERT_TRUE(t.tools.waitForRecord(SpreadtrumToolStandIn::tool(), u"exit 1"_s));
        // The empty word where the pac path goes reaches the tool as an argument of its own.
        EXPECT_EQ(t.toolArguments(),
                  (QStringList{u"-C"_s, u"-pac"_s, QString(), u"-port"_s, u"/dev/ttyACM0"_s}));
        ASSERT_TRUE(t.tools.waitUntilAllEnded());

        int seconds = 0;
        // Five seconds give one supervision beat, which finds the tool gone without a pass and
        // ends the run as a failure.
        while (seconds < 5)
            t.second(seconds);
        EXPECT_EQ(t.app.modals.messages(), QStringList{kFailure});
        EXPECT_EQ(t.errorCode(), u"003"_s);
        EXPECT_EQ(t.report().status, u"7"_s);
        EXPECT_EQ(t.report().ultimaacao, u"24"_s);
        EXPECT_TRUE(t.report().log.contains(u"Firmware não regravado"_s));
        EXPECT_TRUE(rq::gui::applicationTerminated());
        EXPECT_TRUE(t.app.errors.texts().isEmpty()) << t.app.errors.texts().join(u'\n').toStdString();
    }
}

TEST_F(FlashingScreen, AToolStillRunningPast720SecondsFailsAndOnlyThatEndRuns)
{
    toolRunsUntil(app.world.folder() + u"/never"_s);
    app.world.plugUsbDevice(0x1782, 0x4d00);
    screen->FormActivate();
    ASSERT_TRUE(screen->ControleDeTempoDeRegravacao->isActive());
    // VarTempo is the countdown's end, 720 s after the flashing's start.
    EXPECT_EQ(screen->VarTempo, app.clock.now().addSecs(720)) << "the countdown starts at twelve minutes";

    int seconds = 0;
    // Through 724 s the supervision beats, the last at 720, find the tool allowed; meanwhile the
    // bar fills and the label reaches zero.
    while (seconds < 724)
        second(seconds);
    EXPECT_TRUE(app.modals.messages().isEmpty()) << "the tool may run up to 720 seconds";
    EXPECT_EQ(screen->AbProgress->value(), screen->AbProgress->maximum()) << "the bar is full at the limit";
    EXPECT_EQ(screen->temporestante->text(), u"Tempo Restante: 00:00:00"_s);

    // In the 725th second the supervision finds the tool still there, and CANCELAR
    // comes in the same second: the failure alone runs, once.
    app.clock.advance(1000);
    // The supervision runs first in the 725th second and finds the tool over its limit; the cancel
    // and two more countdown ticks in that second must add nothing.
    screen->ControleDeTempoDeRegravacaoTimer();
    emit screen->BtnSairSemRegravar->clicked();
    screen->tempoRegravacaoTimer();
    screen->tempoRegravacaoTimer();
    EXPECT_EQ(app.modals.messages(), QStringList{kFailure});
    EXPECT_EQ(errorCode(), u"003"_s);
    EXPECT_FALSE(screen->tempoRegravacao->isActive());
    EXPECT_FALSE(screen->ControleDeTempoDeRegravacao->isActive());
}

TEST_F(FlashingScreen, TheFlashingGoesOnWhileTheDownloaderRunsAfterTheToolEnded)
{
    const QString toolDone = app.world.folder() + u"/tool-done"_s;
    const QString downloaderDone = app.world.folder() + u"/downloader-done"_s;
    tools.script(SpreadtrumToolStandIn::tool(),
                 {u"start UpgradeDownload.exe"_s, u"wait-file %1 60000"_s.arg(toolDone), u"exit 0"_s});
    tools.script(SpreadtrumToolStandIn::downloader(),
                 {u"wait-file %1 60000"_s.arg(downloaderDone), u"exit 0"_s});
    app.world.plugUsbDevice(0x1782, 0x4d00);
    screen->FormActivate();
    ASSERT_TRUE(screen->ControleDeTempoDeRegravacao->isActive());

    int seconds = 0;
    while (seconds < 100)
        second(seconds);
    // Waits up to EventWaitMs for the downloader's start to be recorded before the tool is ended.
    QDeadlineTimer started(rq::test::EventWaitMs);
    while (tools.runs(SpreadtrumToolStandIn::downloader()).isEmpty() && !started.hasExpired())
        QTest::qWait(10);
    ASSERT_FALSE(tools.runs(SpreadtrumToolStandIn::downloader()).isEmpty());
    rq::test::TestWorld::writeFile(toolDone, "");
    // The tool has ended and its process is gone, leaving only the downloader.
    ASSERT_TRUE(tools.waitForRecord(SpreadtrumToolStandIn::tool(), u"exit 0"_s));
    ASSERT_TRUE(rq::test::waitUntilGone(tools.runs(SpreadtrumToolStandIn::tool())[0].pid));

    // A hundred more seconds with only the downloader running bring no end.
    while (seconds < 200)
        second(seconds);
    EXPECT_TRUE(app.modals.messages().isEmpty()) << "the downloader still writes";
    EXPECT_TRUE(screen->tempoRegravacao->isActive());

    rq::test::TestWorld::writeFile(downloaderDone, "");
    ASSERT_TRUE(tools.waitUntilAllEnded());
    // Five seconds give a supervision beat that finds nothing left running: the success.
    while (seconds < 205)
        second(seconds);
    EXPECT_EQ(app.modals.messages(), QStringList{kSuccess});
    EXPECT_TRUE(api->GoodEnd);
}

TEST_F(FlashingScreen, TheFlashingsSecondsAreCountedAcrossTheTickCountsWrap)
{
    const QString flashed = app.world.folder() + u"/flashed"_s;
    toolRunsUntil(flashed);
    // The device comes in the last three seconds before the tick count wraps, some
    // twenty seconds into the device wait.
    constexpr quint32 DeviceAt = 0u - 3000;
    // The preparation's PreparationSeconds plus 20 s of device wait bring the clock to DeviceAt.
    app.clock.setTick(DeviceAt - (rq::core::PreparationSeconds + 20) * 1000);
    bool plugged = false;
    app.clock.onWait([&](quint32 tick) {
        if (!plugged && tick >= DeviceAt) {
            plugged = true;
            app.world.plugUsbDevice(0x1782, 0x4d00);
        }
    });
    screen->FormActivate();
    // Removes the callback, so later waits plug in nothing more.
    app.clock.onWait({});
    ASSERT_TRUE(screen->ControleDeTempoDeRegravacao->isActive());
    // TempoTotalDeRegravacao, the flashing's starting tick, lies before the wrap; the next 100 s
    // cross it, and the flashing must go on rather than end.
    ASSERT_GE(screen->TempoTotalDeRegravacao, DeviceAt) << "the flashing starts before the wrap";

    int seconds = 0;
    while (seconds < 100)
        second(seconds);
    EXPECT_TRUE(app.modals.messages().isEmpty()) << "the tool still runs";
    rq::test::TestWorld::writeFile(flashed, "");
    ASSERT_TRUE(tools.waitUntilAllEnded());
    while (seconds < 105)
        second(seconds);
    EXPECT_EQ(app.modals.messages(), QStringList{kSuccess});
    EXPECT_TRUE(api->GoodEnd);
}

TEST_F(FlashingScreen, CancelDuringTheFlashingEndsItAtTheNextTick)
{
    rq::test::installSystemTools(app.world);
    toolRunsUntil(app.world.folder() + u"/never"_s);
    app.world.plugUsbDevice(0x1782, 0x4d00);
    screen->FormActivate();
    ASSERT_TRUE(screen->tempoRegravacao->isActive());

    int seconds = 0;
    while (seconds < 42)
        second(seconds);
    ASSERT_TRUE(app.modals.messages().isEmpty());
    // The click after 42 s of flashing.
    emit screen->BtnSairSemRegravar->clicked();
    EXPECT_TRUE(app.modals.messages().isEmpty()) << "the click itself ends nothing";
    // The next second's tick carries out the cancel.
    second(seconds);

    EXPECT_EQ(app.modals.messages(), QStringList{kCancelled});
    EXPECT_FALSE(screen->tempoRegravacao->isActive());
    EXPECT_FALSE(screen->ControleDeTempoDeRegravacao->isActive());
    EXPECT_EQ(errorCode(), u"011"_s);
    EXPECT_EQ(report().status, u"8"_s);
    EXPECT_EQ(report().ultimaacao, u"13"_s);
    EXPECT_TRUE(report().log.contains(u"Cancelado pelo usuário"_s));
    EXPECT_FALSE(api->GoodEnd);
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_TRUE(tools.waitUntilAllEnded()) << "the end leaves no tool running";
}

TEST_F(FlashingScreen, AFamilyOfItsOwnIsStartedSeenWatchedAndEndedByItsOwnRow)
{
    // A row that flashes as Spreadtrum does, with a tool, a helper and a vendor id that
    // no other family has: nothing of the Spreadtrum row may stand in for them.
    rq::core::DeviceFamily novo = rq::core::deviceFamily(rq::core::SpreadtrumFamily);
    novo.number = 99;
    novo.tool = u"NovoDloader.exe"_s;
    novo.toolHelper = u"NovoDownload.exe"_s;
    novo.vendorIds = {u"VID_4A11"_s};
    screen->setFamily(novo);
    api->RewriterName = novo.tool;
    rq::test::FakeTool taskkill(app.world.windowsFolder() + u"/system32"_s, u"taskkill.exe"_s);
    // Both programs are recorded in the tools folder under the row's own names.
    rq::test::FakeTool helper(tools.folder(), novo.toolHelper);
    rq::test::FakeTool tool(tools.folder(), novo.tool);
    const QString flashed = app.world.folder() + u"/flashed"_s;
    helper.waitForFile(flashed, 60000);
    // The tool starts the helper, which waits for the flag up to 60000 ms.
    tool.startChild(helper.path());
    // 0x4a11 is the vendor id written as VID_4A11 in the row.
    app.world.plugUsbDevice(0x4a11, 0x0001);
    screen->FormActivate();
    ASSERT_TRUE(screen->tempoRegravacao->isActive()) << "the row's vendor id was seen";
    ASSERT_EQ(tool.runs().size(), 1);
    // Nonzero once the helper's start has been recorded.
    ASSERT_NE(helper.waitForStart(), 0);

    // The tool itself has ended; its helper still writes, and that is the flashing.
    ASSERT_TRUE(rq::test::waitUntilGone(tool.runs()[0].pid));
    int seconds = 0;
    while (seconds < 100)
        second(seconds);
    EXPECT_TRUE(app.modals.messages().isEmpty()) << "the row's helper still runs";
    rq::test::TestWorld::writeFile(flashed, "");
    ASSERT_TRUE(rq::test::waitUntilGone(helper.runs()[0].pid));
    while (seconds < 105)
        second(seconds);
    EXPECT_EQ(app.modals.messages(), QStringList{kSuccess});

    QDeadlineTimer ended(rq::test::EventWaitMs);
    while (taskkill.runs().isEmpty() && !ended.hasExpired())
        QTest::qWait(10);
    ASSERT_EQ(taskkill.runs().size(), 1);
    // The end kills the row's own helper by name, not the downloader that the flow otherwise ends.
    EXPECT_EQ(taskkill.runs()[0].arguments, (QStringList{u"/T"_s, u"/F"_s, u"/IM"_s, novo.toolHelper}));
}
