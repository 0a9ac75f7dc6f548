// The feature phones, the MediaTek phones and the Rockchip tablets the whole way: the
// wizard from the welcome page to the model's confirmation in the real main window, the
// main process against the demo maker server, the request to unplug the device before
// the family's flashing screen, that screen with the demo archive's own tool, and each
// of its ends as the test world's device (plugged in again after a while, or never,
// unplugged again after a while) and the user make it; the run's row at the server.
#include "system/controller/uVxUtil.h"
#include "system/dialogs/UformSucess.h"
#include "system/gui/rewriterscreen.h"
#include "system/mediatek/umtkS1.h"
#include "system/rockchip/uFormRegravaRockChipStep2New.h"
#include "system/spreadtrum/uformSpdtFeaturePhoneRewriter.h"
#include "tests/endtoend/demorun.h"
#include "tests/support/standinrecord.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using rq::test::DemoRun;

namespace {

enum class Family { FeaturePhone, MediaTek, Rockchip };

struct End
{
    const char *name;
    Family family;
    // Seconds after the flashing screen began to wait that the device is plugged in
    // again; none: never. The feature phone's tool awaits it in real time, while no
    // virtual time passes: there, 0.
    std::optional<quint32> pluggedAfter;
    // Seconds after the flashing began that the device leaves again (for the feature
    // phone: that its tool ends); none: never.
    std::optional<quint32> unpluggedAfter;
    bool toolPasses; // the feature phone's tool reports a pass
    bool cancel;     // CANCELAR while the device is awaited
    QString message; // how the run's last message begins
    QString code;    // the protocol's error code
    QStringList screens;
};

void PrintTo(const End &end, std::ostream *os)
{
    *os << end.name;
}

struct Model
{
    QString suffix;
    quint16 vendorId, productId;
};

Model modelOf(Family family)
{
    switch (family) {
    case Family::FeaturePhone:
        return {u"F1A01"_s, 0x1782, 0x4d00};
    case Family::MediaTek:
        return {u"M6Q60"_s, 0x0e8d, 0x2000};
    case Family::Rockchip:
        return {u"RT30A"_s, 0x2207, 0x320a};
    }
    return {};
}

class FlashingFamilies : public ::testing::TestWithParam<End>
{
};

TEST_P(FlashingFamilies, FromTheWelcomePageToTheEndOfTheFlashing)
{
    const End end = GetParam();
    const Model model = modelOf(end.family);
    DemoRun run;
    rq::test::TestWorld &world = run.wizard.app.world;
    // No display here: the Rockchip tool's window is never found, and the device is
    // awaited all the same.
    world.env().unset("DISPLAY");
    const QString flag = world.folder() + u"/tool-may-end"_s;

    // The device is plugged in when the run begins, and pulled out at the request.
    QString device = world.plugUsbDevice(model.vendorId, model.productId);
    run.onUnplugMessage = [&] {
        if (!device.isEmpty())
            world.unplugUsbDevice(std::exchange(device, QString()));
    };
    run.onShown = [&](const QString &screen) {
        if (screen != u"TIsoExp"_s || end.family != Family::FeaturePhone)
            return;
        // The tool looks for the phone, loads the firmware and writes it once let go.
        const QString verdict =
            end.toolPasses ? u"print DownLoad Passed\n"_s : u"print DownLoad Failed\nexit 1\n"_s;
        rq::test::TestWorld::writeFile(run.api->SoftRewritersDir() +
                                           u"SpreadstrumTool/Bin/CmdDloader.exe.script"_s,
                                       (u"print Detecting download device ...\nwait-usb VID_1782 20000\n"
                                        u"print Loading pac file ...\nwait-file %1 20000\n"
                                        u"print Downloading FDL1 ...\n"_s.arg(flag) +
                                        verdict)
                                           .toUtf8());
    };

    run.startAtWelcome();
    ASSERT_FALSE(HasFatalFailure());
    Forms &forms = run.forms();

    // Where the flashing screen is: waiting for the device, or flashing since a tick.
    QWidget *screen = nullptr;
    std::function<bool()> waiting;
    std::function<std::optional<quint32>()> flashingSince;
    switch (end.family) {
    case Family::FeaturePhone: {
        Tspdtfprw *s = forms.spdtfprw;
        screen = s;
        waiting = [s] { return s->ltempo->text() == u"Aguardando conexão de dispositivo..."_s; };
        flashingSince = [s, &run, since = std::optional<quint32>()]() mutable -> std::optional<quint32> {
            if (!s->ticktempo->isActive())
                return since = std::nullopt;
            if (!since)
                since = run.wizard.app.clock.tickCount();
            return since;
        };
        break;
    }
    case Family::MediaTek: {
        TMtkS1 *s = forms.MtkS1;
        screen = s;
        waiting = [s] { return !s->FlagAcheimtk && !s->tempoRegravacao->isActive(); };
        flashingSince = [s]() -> std::optional<quint32> {
            if (!s->tempoRegravacao->isActive())
                return std::nullopt;
            return s->TempoTotalDeRegravacao;
        };
        break;
    }
    case Family::Rockchip: {
        TRckNewRew *s = forms.RckNewRew;
        screen = s;
        waiting = [s] { return !s->FlagAcheiRC && !s->tempoRegravacao->isActive(); };
        flashingSince = [s]() -> std::optional<quint32> {
            if (!s->tempoRegravacao->isActive())
                return std::nullopt;
            return s->TempoTotalDeRegravacao;
        };
        break;
    }
    }
    run.timers.watch(screen);

    std::optional<quint32> waitFrom;
    bool pluggedAgain = false, left = false, cancelled = false, toolRecorded = false;
    // `inWait`: called from a wait of the screen's own work, which runs once the screen
    // has set itself up for the showing (a click before that would be undone by it).
    const auto follow = [&](bool inWait) {
        if (!screen->isVisible())
            return;
        // On the virtual clock the flashing can end before the batch file has started the
        // MediaTek tool: the end's taskkill then finds none, and the tool outlives the run.
        if (end.family == Family::MediaTek && inWait && !toolRecorded) {
            toolRecorded = true;
            EXPECT_TRUE(rq::test::waitForStandInRuns(
                run.api->RewriterPlace + run.api->RewriterName + u".record"_s, 1));
        }
        const quint32 now = run.wizard.app.clock.tickCount();
        if (waiting()) {
            if (!waitFrom)
                waitFrom = now;
            auto *rewriter = qobject_cast<rq::gui::RewriterScreen *>(screen);
            if (end.cancel && inWait && !cancelled && rewriter) {
                cancelled = true;
                QTest::mouseClick(rewriter->BtnSairSemRegravar, Qt::LeftButton);
            }
            if (end.pluggedAfter && !pluggedAgain && now - *waitFrom >= *end.pluggedAfter * 1000) {
                pluggedAgain = true;
                device = world.plugUsbDevice(model.vendorId, model.productId);
            }
        }
        const std::optional<quint32> since = flashingSince();
        if (since && end.unpluggedAfter && !left && now - *since >= *end.unpluggedAfter * 1000) {
            left = true;
            if (end.family == Family::FeaturePhone)
                rq::test::TestWorld::writeFile(flag, "");
            else if (!device.isEmpty())
                world.unplugUsbDevice(std::exchange(device, QString()));
        }
    };
    run.onWait = [&](quint32) { follow(true); };
    run.timers.beforeFire = [&](quint32) { follow(false); };
    // The feature phone's tool is real: once let go, its end takes no virtual time.
    run.timers.holdWhile = [&] { return end.family == Family::FeaturePhone && left && screen->isVisible(); };
    QTimer poll; // the feature phone's status comes from its tool, not from a wait
    QObject::connect(&poll, &QTimer::timeout, [&] { follow(false); });

    run.flowScreen = [&](QWidget *modal) { return modal == screen ? -1 : int(rq::gui::mrOk); };
    run.successScreen = [](QWidget *modal) {
        QTimer::singleShot(0, modal, [modal] {
            QTest::mouseClick(static_cast<TFallDone *>(modal)->Btcontinuar, Qt::LeftButton);
        });
        return -1;
    };
    run.walkToConfirmation(model.suffix);
    ASSERT_FALSE(HasFatalFailure());
    if (end.family == Family::FeaturePhone)
        poll.start(1);
    run.forward();
    poll.stop();
    rq::test::TestWorld::writeFile(flag, ""); // whatever is left of the tool ends

    EXPECT_EQ(run.shown,
              QStringList({u"TDrvInstall"_s, u"TExtFiles"_s, u"TDownloadMultipart"_s}) + end.screens);
    EXPECT_TRUE(run.lastMessage().startsWith(end.message)) << run.lastMessage().toStdString();
    EXPECT_EQ(run.errorCode(), end.code);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.rowsReceived(), 1) << run.protocol().toStdString();
    run.expectRow();
}

const QString kFlashed = u"Dispositivo regravado !!!"_s;
const QString kFailed = u"Houve um erro no processo de recuperação"_s;
const QStringList kPhone{u"TIsoExp"_s, u"TFmessage"_s, u"Tspdtfprw"_s, u"TFmessage"_s};
const QStringList kMtk{u"TIsoExp"_s, u"TFmessage"_s, u"TMtkS1"_s, u"TFmessage"_s};
const QStringList kMtkRetry{u"TIsoExp"_s, u"TFmessage"_s, u"TMtkS1"_s, u"TmsgSimNao"_s};
const QStringList kTablet{u"TFmessage"_s, u"TIsoExp"_s, u"TRckNewRew"_s};
const QStringList kSuccess{u"TFallDone"_s};
const QStringList kMessage{u"TFmessage"_s};
constexpr auto F = Family::FeaturePhone;
constexpr auto M = Family::MediaTek;
constexpr auto R = Family::Rockchip;
constexpr auto Never = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, FlashingFamilies,
    ::testing::Values(
        End{"FeaturePhoneFlashed", F, 0, 60, true, false, kFlashed, u"000"_s, kPhone + kSuccess},
        End{"FeaturePhoneToolFails", F, 0, 60, false, false, kFailed, u"003"_s, kPhone},
        End{"MediaTekFlashed", M, 5, 60, true, false, kFlashed, u"000"_s, kMtk + kSuccess},
        End{"MediaTekUnpluggedTooEarly", M, 5, 20, true, false, u"ATENÇÃO."_s, u"003"_s, kMtkRetry},
        End{"MediaTekNeverPluggedIn", M, Never, Never, true, false, u"não foi possível encontrar"_s, u"002"_s,
            kMtk},
        End{"RockchipFlashed", R, 5, 60, true, false, QString(), u"000"_s, kTablet + kSuccess},
        End{"RockchipNeverLeavesFlashingMode", R, 5, Never, true, false, kFailed, u"003"_s,
            kTablet + kMessage},
        End{"RockchipNeverPluggedIn", R, Never, Never, true, false, u"Não detectamos"_s, u"002"_s,
            kTablet + kMessage},
        End{"RockchipCancelled", R, Never, Never, true, true, u"Cancelado pelo usuario"_s, u"007"_s,
            kTablet + kMessage}),
    [](const ::testing::TestParamInfo<End> &end) { return std::string(end.param.name); });

} // namespace
