// The MediaTek flashing screen with the stand-in tool: the batch file it writes and
// starts, the device wait, the verdict on the device's presence, and the ends, the retry
// on the same showing among them. Every wait and tick runs on the virtual clock; the tool
// is real and makes the world's device appear and leave when the test says.
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/dialogs/umsgSimNao.h"
#include "system/gui/application.h"
#include "system/mediatek/core/mtkflashing.h"
#include "system/mediatek/umtkS1.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "tests/mediatek/flashtoolstandin.h"
#include "tests/support/assistant.h"
#include "tests/support/fakeprocess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMovie>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using rq::test::FlashToolStandIn;

namespace {

constexpr int kYes = rq::gui::mrYes;
constexpr int kNo = rq::gui::mrNo;

// The assistant as the main process leaves it before the MediaTek screen: the firmware
// unpacked with its scatter file (and a download agent, when asked for), the tool's
// stand-in in its folder, the system tools in place and the controller's fields set
// as the main process sets them.
struct MtkWorld
{
    explicit MtkWorld(bool agent = true)
    {
        app.world.setSerialNumber(u"SN-MTK"_s);
        app.start();
        rq::test::installSystemTools(app.world);
        api = app.forms.UAPI;
        screen = app.forms.MtkS1;
        screen->setFamily(rq::core::deviceFamily(rq::core::MediaTekFamily));
        const QString firmware = app.world.folder() + u"/work/iso/60/"_s;
        scatter = firmware + u"MiraM6/MT6765_Android_scatter.txt"_s;
        rq::test::TestWorld::writeFile(scatter, "scatter");
        if (agent) {
            agentFile = firmware + u"MiraM6/DA_SWSEC_2128_STAS32.79-77.bin"_s;
            rq::test::TestWorld::writeFile(agentFile, "agent");
        }
        api->ItemIsoPlace = firmware;
        api->ItemModelo = u"Vexlan Mira M6"_s;
        api->RewriterName = u"flash_tool.exe"_s;
        api->RewriterParam = u" -d "_s + api->ReturnDaBinMtk() + u" -c firmware-upgrade -s"_s;
        api->RewriterPlace = tool.folder();
        app.modals.answerWith([this](QWidget *modal) { return answer(modal); });
    }

    int answer(QWidget *modal)
    {
        if (modal == screen)
            return -1;
        timersRanAtMessage = timersRanAtMessage || screen->tempoRegravacao->isActive() ||
                             screen->ControleDeTempoDeRegravacao->isActive();
        const QString text = app.modals.messages().last();
        if (onMessage)
            return onMessage(text);
        return modal == static_cast<QWidget *>(app.forms.msgSimNao) ? kNo : int(rq::gui::mrOk);
    }

    // The flashing, second by second from the start of its timers, until an end ran: the
    // timers stopped, or started again for a new try. `each` runs first in every second,
    // then the supervision on its five-second beat and the countdown. Returns that second.
    int flash(const std::function<void(int second)> &each = {})
    {
        const quint32 started = screen->TempoTotalDeRegravacao;
        for (int second = 1; second <= 800; ++second) {
            app.clock.advance(1000);
            if (each)
                each(second);
            if (second % 5 == 0 && screen->ControleDeTempoDeRegravacao->isActive())
                screen->ControleDeTempoDeRegravacaoTimer();
            screen->tempoRegravacaoTimer();
            if (!screen->tempoRegravacao->isActive() || screen->TempoTotalDeRegravacao != started)
                return second;
        }
        return -1;
    }

    // Shows the screen modally; once its timers run, the flashing goes on from there
    // (flash, with `each`) and `endedAt` is the second of its end. Returns the showing's
    // result.
    int showAndFlash(int &endedAt, const std::function<void(int second)> &each)
    {
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, screen, [&] {
            if (!screen->tempoRegravacao->isActive() || endedAt >= 0)
                return;
            driver.stop();
            endedAt = flash(each);
        });
        driver.start(0);
        return screen->ShowModal();
    }

    // The tool's script: it makes its device leave once `flag` exists, then stays.
    void toolUnplugsOn(const QString &flag, bool plugsFirst = false) const
    {
        QStringList steps;
        if (plugsFirst)
            steps << u"plug"_s;
        steps << u"wait-file %1 60000"_s.arg(flag) << u"unplug"_s << u"wait-file %1/never 60000"_s.arg(dir());
        tool.script(steps);
    }
    // The tool makes its device leave now.
    void leave(const QString &flag) const
    {
        rq::test::TestWorld::writeFile(flag, "");
        ASSERT_TRUE(tool.waitForEvent(u"unplugged"_s));
    }

    QString dir() const { return app.world.folder(); }
    QString errorCode() const { return app.forms.Ptr->GetCodigoErro(); }
    const Tlogs &report() const { return app.forms.Rel->logs(); }
    QStringList events() const
    {
        QStringList out;
        for (const QString &line : report().log.split(u"\r\n"_s, Qt::SkipEmptyParts))
            out << line.section(u"  -  "_s, 1);
        return out;
    }
    QByteArray batchFile() const
    {
        QFile file(tool.folder() + u"mtk.bat"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString expectedLine(const QString &agentArgument, const QString &scatterFile) const
    {
        return u"flash_tool.exe  -d "_s + agentArgument + u" -c firmware-upgrade -s \""_s + scatterFile +
               u'"';
    }
    // The tool ran until the end's taskkill ended it: it never ended by itself.
    bool toolKilled() const
    {
        if (!tool.waitUntilAllEnded())
            return false;
        for (const FlashToolStandIn::Run &run : tool.runs()) {
            if (run.events.join(u' ').contains(u"exit"_s))
                return false;
        }
        return true;
    }

    rq::test::Assistant app;
    FlashToolStandIn tool{app.world.folder() + u"/work/FlashTool"_s};
    TUAPI *api = nullptr;
    TMtkS1 *screen = nullptr;
    QString scatter, agentFile;
    std::function<int(const QString &text)> onMessage;
    bool timersRanAtMessage = false;
};

class MtkScreen : public ::testing::Test, public MtkWorld
{
};

} // namespace

TEST_F(MtkScreen, ShownAsTheMainProcessShowsItADeviceAlreadyThereIsFoundAtOnceAndLeavingAt45IsASuccess)
{
    app.world.plugUsbDevice(0x0e8d, 0x2000);
    const QString flag = dir() + u"/flashed"_s;
    toolUnplugsOn(flag);

    bool instructed = false;
    app.clock.onWait([&](quint32) {
        instructed =
            instructed ||
            (screen->Label2->isVisible() && screen->Label2->text() == rq::core::MtkInstruction &&
             screen->JgifAnimated->isVisible() && screen->JgifAnimated->movie()->state() == QMovie::Running);
    });
    const quint32 shownAt = app.clock.tickCount();
    int endedAt = -1;
    QString firstCountdown;
    bool flashingLooksRight = false;
    const auto watch = [&](int second) {
        if (second == 2) {
            firstCountdown = screen->temporestante->text();
            flashingLooksRight = !screen->Label2->isVisible() && !screen->JgifAnimated->isVisible() &&
                                 screen->lwarning->isVisible() && screen->AbProgress->isVisible() &&
                                 screen->AbProgress->value() == 1 && screen->AbProgress->maximum() == 600 &&
                                 screen->ltempo->text() == u"Processo iniciado, aguarde"_s;
        }
        if (second == 45)
            leave(flag);
    };
    EXPECT_EQ(showAndFlash(endedAt, watch), int(rq::gui::mrOk));

    EXPECT_TRUE(instructed) << "the instruction and its animation while the device is awaited";
    EXPECT_EQ(rq::ticksBetween(shownAt, screen->TempoTotalDeRegravacao), rq::core::MtkPollMs)
        << "found at the first poll";
    EXPECT_EQ(screen->NomeProduto->text(), u"Vexlan Mira M6"_s);
    EXPECT_EQ(firstCountdown, u"Tempo Restante: 00:09:59"_s);
    EXPECT_TRUE(flashingLooksRight);
    EXPECT_FALSE(screen->BtnSairSemRegravar->isVisibleTo(screen)) << "no cancel, so no picture of one";
    EXPECT_EQ(endedAt, 45);

    EXPECT_TRUE(api->GoodEnd);
    EXPECT_FALSE(rq::gui::applicationTerminated()) << "the run goes on to the success screen";
    EXPECT_EQ(app.modals.messages(), QStringList{rq::core::MtkFlashed});
    EXPECT_FALSE(timersRanAtMessage) << "both timers stop before the message";
    EXPECT_EQ(errorCode(), u"000"_s);
    EXPECT_EQ(report().status, u"6"_s);
    EXPECT_EQ(report().ultimaacao, u"18"_s);
    EXPECT_EQ(events(), QStringList{u"firmware regravado com sucesso"_s});

    const QList<FlashToolStandIn::Run> runs = tool.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].windowState, u"hidden"_s);
    EXPECT_EQ(QDir(runs[0].workingDir).canonicalPath(), QDir(tool.folder()).canonicalPath());
    EXPECT_EQ(runs[0].arguments,
              (QStringList{u"-d"_s, agentFile, u"-c"_s, u"firmware-upgrade"_s, u"-s"_s, scatter}));
    EXPECT_TRUE(toolKilled()) << "the end ends the tool";
    EXPECT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
}

TEST_F(MtkScreen, NeitherEscapeNorTheCloseCommandLeavesTheScreenWhileTheDeviceIsAwaitedOrFlashed)
{
    app.world.plugUsbDevice(0x0e8d, 0x2000);
    const QString flag = dir() + u"/flashed"_s;
    toolUnplugsOn(flag);
    // True when the screen stayed, with what it shows.
    const auto tryToLeave = [this](QWidget *shows) {
        QTest::keyClick(screen, Qt::Key_Escape);
        screen->close();
        return screen->isVisible() && shows->isVisible();
    };
    bool stayedWhileAwaited = false;
    app.clock.onWait([&](quint32) {
        if (!stayedWhileAwaited && screen->JgifAnimated->isVisible())
            stayedWhileAwaited = tryToLeave(screen->JgifAnimated);
    });
    bool stayedWhileFlashed = false;
    int endedAt = -1;
    const auto watch = [&](int second) {
        if (second == 2)
            stayedWhileFlashed = tryToLeave(screen->temporestante);
        if (second == 45)
            leave(flag);
    };
    EXPECT_EQ(showAndFlash(endedAt, watch), int(rq::gui::mrOk));

    EXPECT_TRUE(stayedWhileAwaited);
    EXPECT_TRUE(stayedWhileFlashed);
    EXPECT_EQ(endedAt, 45) << "the flashing ran on to its own end";
    EXPECT_TRUE(api->GoodEnd);
    EXPECT_EQ(app.modals.messages(), QStringList{rq::core::MtkFlashed});
    EXPECT_FALSE(rq::gui::applicationTerminated());
    EXPECT_TRUE(toolKilled());
}

TEST(MtkScreenBatchFile, HoldsTheToolsLineForAnAgentWithAndWithoutDaSwsec)
{
    for (const bool agent : {true, false}) {
        SCOPED_TRACE(agent ? "a DA_SWSEC agent in the firmware" : "no DA_SWSEC agent");
        MtkWorld t(agent);
        t.tool.script({u"wait-file %1/never 60000"_s.arg(t.dir())});
        t.app.world.plugUsbDevice(0x0e8d, 0x2000);
        // What an earlier try left is replaced.
        rq::test::TestWorld::writeFile(t.tool.folder() + u"mtk.bat"_s, "old\r\nsecond line\r\n");
        t.screen->FormActivate();
        ASSERT_TRUE(t.screen->tempoRegravacao->isActive());

        const QString agentArgument = agent ? u'"' + t.agentFile + u'"' : u"MTK_AllInOne_DA.bin"_s;
        EXPECT_EQ(t.batchFile(), (t.expectedLine(agentArgument, t.scatter) + u"\r\n"_s).toUtf8());
        ASSERT_TRUE(t.tool.waitForRuns(1));
        EXPECT_EQ(t.tool.runs()[0].arguments,
                  (QStringList{u"-d"_s, agent ? t.agentFile : u"MTK_AllInOne_DA.bin"_s, u"-c"_s,
                               u"firmware-upgrade"_s, u"-s"_s, t.scatter}));
    }
}

// Also with the tick count wrapping some seconds into the flashing: the seconds are
// counted across it.
TEST(MtkScreenVerdict, ADeviceThatLeavesAtTheTickOfSecond35FailsAndAt45Succeeds)
{
    constexpr quint32 BeforeTheWrap = 0u - 20000;
    const struct
    {
        int leaveAt;
        bool flashed;
        bool wraps;
    } cases[] = {{35, false, false}, {45, true, false}, {35, false, true}, {45, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.leaveAt << (c.wraps ? " across the wrap" : ""));
        MtkWorld t;
        t.tool.script({u"wait-file %1/never 60000"_s.arg(t.dir())});
        const QString device = t.app.world.plugUsbDevice(0x0e8d, 0x2000);
        if (c.wraps)
            t.app.clock.setTick(BeforeTheWrap);
        t.screen->FormActivate();
        if (c.wraps) {
            ASSERT_GE(t.screen->TempoTotalDeRegravacao, BeforeTheWrap)
                << "the flashing starts before the wrap";
        }
        // On the virtual clock the end comes before the batch file has started the tool:
        // the end's taskkill would find none, and the tool would outlive the test.
        ASSERT_TRUE(t.tool.waitForRuns(1));
        const int endedAt = t.flash([&](int second) {
            if (second == c.leaveAt)
                t.app.world.unplugUsbDevice(device);
        });
        EXPECT_EQ(endedAt, c.leaveAt);
        EXPECT_EQ(t.api->GoodEnd, c.flashed);
        EXPECT_EQ(t.errorCode(), c.flashed ? u"000"_s : u"003"_s);
        EXPECT_EQ(t.app.modals.messages(),
                  QStringList{c.flashed ? rq::core::MtkFlashed : rq::core::mtkRetryQuestion()});
        EXPECT_EQ(rq::gui::applicationTerminated(), !c.flashed) << "no to the question ends the run";
    }
}

TEST_F(MtkScreen, ADeviceStillThereAfter720SecondsFailsAndANoWaitsUntilItIsUnplugged)
{
    tool.script({u"wait-file %1/never 60000"_s.arg(dir())});
    const QString device = app.world.plugUsbDevice(0x0e8d, 0x2000);
    screen->FormActivate();
    ASSERT_TRUE(screen->ControleDeTempoDeRegravacao->isActive());
    // The tool is in its record before the failure ends it: on a loaded machine the end's
    // taskkill came first, found no tool yet, and the tool started after it.
    ASSERT_TRUE(tool.waitForRuns(1));

    int unplugRequests = 0;
    onMessage = [&](const QString &text) {
        if (text == rq::core::MtkUnplug && ++unplugRequests == 3)
            app.world.unplugUsbDevice(device);
        return text == rq::core::MtkUnplug ? int(rq::gui::mrOk) : kNo;
    };
    QString at720;
    int barAt720 = 0;
    const int endedAt = flash([&](int second) {
        if (second == 721) {
            at720 = screen->temporestante->text();
            barAt720 = screen->AbProgress->value();
        }
    });
    EXPECT_EQ(endedAt, 725) << "the tick after second 720";
    EXPECT_EQ(at720, u"Tempo Restante: 00:02:00"_s) << "the countdown ran past zero two minutes before";
    EXPECT_EQ(barAt720, 600);

    const QStringList messages = app.modals.messages();
    ASSERT_EQ(messages.size(), 4);
    const QStringList question = messages[0].split(u"\r\n"_s);
    EXPECT_EQ(question.size(), 7);
    EXPECT_EQ(question.value(0), u"ATENÇÃO."_s);
    EXPECT_EQ(question.value(6), u"Tentar novamente o processo ?"_s);
    EXPECT_EQ(messages.mid(1), QStringList(3, rq::core::MtkUnplug)) << "repeated until unplugged";
    EXPECT_FALSE(timersRanAtMessage);
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_EQ(errorCode(), u"003"_s);
    EXPECT_EQ(report().status, u"7"_s);
    EXPECT_EQ(report().ultimaacao, u"24"_s);
    EXPECT_EQ(events(), QStringList{u"Firmware não regravado"_s});
    EXPECT_TRUE(toolKilled());
}

TEST_F(MtkScreen, YesRestartsTheFlowOnTheSameShowingWithANewBatchFile)
{
    const QString first = dir() + u"/first-left"_s, second = dir() + u"/second-left"_s;
    toolUnplugsOn(first, true);
    // The device comes when the tool brings it.
    app.clock.onWait([&](quint32) {
        if (!screen->tempoRegravacao->isActive())
            tool.waitForEvent(u"plugged"_s);
    });
    QString statusAtQuestion;
    bool firstRunKilled = false;
    onMessage = [&](const QString &text) {
        if (text != rq::core::mtkRetryQuestion())
            return int(rq::gui::mrOk);
        statusAtQuestion = report().status;
        firstRunKilled = toolKilled();
        rq::test::TestWorld::writeFile(tool.folder() + u"mtk.bat"_s, "stale\r\n");
        toolUnplugsOn(second, true);
        return kYes;
    };
    screen->FormActivate();
    ASSERT_TRUE(screen->tempoRegravacao->isActive());

    EXPECT_EQ(flash([&](int s) {
                  if (s == 10)
                      leave(first);
              }),
              10);
    EXPECT_EQ(statusAtQuestion, u"7"_s);
    EXPECT_TRUE(firstRunKilled);
    // The new try runs on the same showing: a new batch file, a new device wait, the
    // flashing timers running again.
    EXPECT_EQ(report().status, u"10"_s);
    EXPECT_EQ(report().ultimaacao, u"16"_s);
    EXPECT_EQ(batchFile(), (expectedLine(u'"' + agentFile + u'"', scatter) + u"\r\n"_s).toUtf8());
    ASSERT_TRUE(tool.waitForRuns(2));
    EXPECT_TRUE(screen->tempoRegravacao->isActive());
    EXPECT_TRUE(screen->ControleDeTempoDeRegravacao->isActive());
    EXPECT_FALSE(screen->Label2->isVisibleTo(screen));
    EXPECT_FALSE(rq::gui::applicationTerminated());

    EXPECT_EQ(flash([&](int s) {
                  if (s == 45)
                      leave(second);
              }),
              45);
    EXPECT_TRUE(api->GoodEnd);
    EXPECT_EQ(app.modals.messages(), (QStringList{rq::core::mtkRetryQuestion(), rq::core::MtkFlashed}));
    EXPECT_EQ(report().status, u"6"_s);
    EXPECT_EQ(events(), (QStringList{u"Firmware não regravado"_s, u"firmware regravado com sucesso"_s}));
}

TEST_F(MtkScreen, NoDeviceWithin1200SecondsIsTheNotFoundEndAndAMissingFirmwareGivesAnEmptyPath)
{
    QDir(api->ItemIsoPlace).removeRecursively();
    api->RewriterParam = u" -d MTK_AllInOne_DA.bin -c firmware-upgrade -s"_s;
    tool.script({u"wait-file %1/never 60000"_s.arg(dir())});
    quint32 answeredAt = 0;
    onMessage = [&](const QString &) {
        answeredAt = app.clock.tickCount();
        return int(rq::gui::mrOk);
    };
    const quint32 start = app.clock.tickCount();
    screen->FormActivate();

    EXPECT_EQ(app.modals.messages(), QStringList{rq::core::MtkNotFound});
    EXPECT_EQ((answeredAt - start) / 1000, 1201u) << "the wait ends once more than 1200 seconds passed";
    EXPECT_EQ(errorCode(), u"002"_s);
    EXPECT_EQ(report().status, u"7"_s);
    EXPECT_EQ(report().ultimaacao, u"6"_s);
    EXPECT_EQ(events(), QStringList{u"Dispositivo não encontrado para regravação"_s});
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_EQ(batchFile(), (expectedLine(u"MTK_AllInOne_DA.bin"_s, QString()) + u"\r\n"_s).toUtf8());
    EXPECT_TRUE(toolKilled());
    EXPECT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
}

TEST_F(MtkScreen, AYesWithTheDeviceStillPluggedInWaitsForItToLeaveBeforeTheNewTry)
{
    tool.script({u"wait-file %1/never 60000"_s.arg(dir())});
    QString device = app.world.plugUsbDevice(0x0e8d, 0x2000);
    screen->FormActivate();
    ASSERT_TRUE(screen->ControleDeTempoDeRegravacao->isActive());
    // The first try's tool is in its record before the failure ends it.
    ASSERT_TRUE(tool.waitForRuns(1));

    int unplugRequests = 0;
    bool asked = false;
    onMessage = [&](const QString &text) {
        if (text == rq::core::MtkUnplug && ++unplugRequests == 2)
            app.world.unplugUsbDevice(device);
        asked = asked || text == rq::core::mtkRetryQuestion();
        return text == rq::core::MtkUnplug ? int(rq::gui::mrOk) : kYes;
    };
    // The new try's device wait: how many requests came before it, and the device back.
    int requestsBeforeTheNewTry = -1;
    app.clock.onWait([&](quint32) {
        if (asked && requestsBeforeTheNewTry < 0 && report().status == u"10"_s) {
            requestsBeforeTheNewTry = unplugRequests;
            device = app.world.plugUsbDevice(0x0e8d, 0x2000);
        }
    });
    EXPECT_EQ(flash(), 725) << "the device stayed past 720 seconds";

    EXPECT_EQ(requestsBeforeTheNewTry, 2) << "the new try waited until the device had left";
    EXPECT_EQ(app.modals.messages(),
              (QStringList{rq::core::mtkRetryQuestion(), rq::core::MtkUnplug, rq::core::MtkUnplug}));
    EXPECT_FALSE(rq::gui::applicationTerminated());
    EXPECT_TRUE(screen->tempoRegravacao->isActive()) << "the new try flashes";
    ASSERT_TRUE(tool.waitForRuns(2));
    screen->tempoRegravacao->stop();
    screen->ControleDeTempoDeRegravacao->stop();
}
