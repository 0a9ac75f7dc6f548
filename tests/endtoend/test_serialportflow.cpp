// A Spreadtrum phone over its serial port, the whole way: the wizard from the welcome page
// to the confirmation of the Kotor 7 in the real main window, then the main process
// against the demo maker server (drivers, the tool archive, the firmware), the port
// screen that sees the phone's serial port appear, the request to unplug it before the
// flashing screen, the device wait that sees it plugged in again, and the demo archive's
// own tool, alive as long as the case says. Each end of the flow, and its report row at
// the server.
#include "system/controller/uVxUtil.h"
#include "system/dialogs/UformSucess.h"
#include "system/spreadtrum/uFormSpreadstrumGetPort.h"
#include "system/spreadtrum/uFormSpreadstrumRewriter.h"
#include "tests/endtoend/demorun.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLabel>
#include <QMovie>
#include <QTest>

#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using rq::test::DemoRun;

namespace {

const QString kConnect = u"Conecte seu dispositivo de acordo com as instruções acima - Aguardando conexão"_s;

struct End
{
    const char *name;
    bool portComes = true;
    // Seconds after the device wait began that the phone is plugged in again; none: never.
    std::optional<quint32> pluggedAfter = 20;
    // Seconds after the phone was seen that the tool ends; none: it outlives the screen.
    std::optional<quint32> toolEndsAfter = 100;
    bool cancelInTheWait = false;
    QString message; // the last message of the run
    QString code;    // the protocol's error code
    QStringList screens;
};

void PrintTo(const End &end, std::ostream *os)
{
    *os << end.name;
}

class SerialPortFlow : public ::testing::TestWithParam<End>
{
};

// The tool and its downloader run until the test lets them go by a file.
void scriptTools(const QString &folder, const QString &flag)
{
    const QString wait = u"wait-file %1 60000\n"_s.arg(flag);
    rq::test::TestWorld::writeFile(folder + u"CmdDloader.exe.script"_s,
                                   (u"start UpgradeDownload.exe\n"_s + wait).toUtf8());
    rq::test::TestWorld::writeFile(folder + u"UpgradeDownload.exe.script"_s, wait.toUtf8());
}

// Real programs: a real wait, which a loaded machine may stretch.
bool toolsEnded(TUAPI *api)
{
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (api->processExists(u"CmdDloader.exe"_s) || api->processExists(u"UpgradeDownload.exe"_s)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

TEST_P(SerialPortFlow, FromTheWelcomePageToTheEndOfTheFlashing)
{
    const End end = GetParam();
    DemoRun run;
    run.portComes = end.portComes;
    rq::test::TestWorld &world = run.wizard.app.world;
    const QString flag = world.folder() + u"/tool-may-end"_s;
    QString phone;
    run.onShown = [&](const QString &screen) {
        if (screen == u"TIsoExp"_s)
            scriptTools(run.api->SoftRewritersDir() + u"SpreadstrumTool/Bin/"_s, flag);
    };
    // The port screen lets the user go on only with the phone unplugged.
    run.beforePortContinue = [&] {
        if (!phone.isEmpty())
            world.unplugUsbDevice(std::exchange(phone, QString()));
    };
    run.startAtWelcome();
    run.walkToConfirmation(u"WU42R"_s);
    ASSERT_FALSE(HasFatalFailure());

    TFspdtRew *screen = run.forms().FspdtRew;
    run.timers.watch(screen);
    std::optional<quint32> waitFrom;
    bool portSeen = false;
    run.onWait = [&](quint32 tick) {
        // The phone comes with its serial port, once the port screen has noted the others.
        TFSpdtWork *ports = run.forms().FSpdtWork;
        if (end.portComes && !portSeen && ports->isVisible() && ports->JgifAnimated->movie() &&
            ports->JgifAnimated->movie()->state() == QMovie::Running) {
            portSeen = true;
            phone = world.plugUsbDevice(0x1782, 0x4d00);
        }
        if (!screen->isVisible() || screen->ltempo->text() != kConnect)
            return;
        if (!waitFrom)
            waitFrom = tick;
        if (end.cancelInTheWait && !screen->FlagAbort && tick - *waitFrom >= 10000)
            QTest::mouseClick(screen->BtnSairSemRegravar, Qt::LeftButton);
        if (end.pluggedAfter && phone.isEmpty() && tick - *waitFrom >= *end.pluggedAfter * 1000)
            phone = world.plugUsbDevice(0x1782, 0x4d00);
    };
    bool released = false;
    run.timers.beforeFire = [&](quint32 tick) {
        if (released || !end.toolEndsAfter || !screen->FlagAcheiSpreadsTrum)
            return;
        if (tick - screen->TempoTotalDeRegravacao >= *end.toolEndsAfter * 1000) {
            released = true;
            rq::test::TestWorld::writeFile(flag, "");
            ASSERT_TRUE(toolsEnded(run.api)) << "the stand-in tool did not end";
        }
    };
    run.flowScreen = [](QWidget *) { return -1; };
    run.successScreen = [](QWidget *modal) {
        // The user closes the success screen with its button.
        QTimer::singleShot(0, modal, [modal] {
            QTest::mouseClick(static_cast<TFallDone *>(modal)->Btcontinuar, Qt::LeftButton);
        });
        return -1;
    };
    run.forward();
    rq::test::TestWorld::writeFile(flag, ""); // whatever is left of the tools ends

    EXPECT_EQ(run.shown,
              QStringList({u"TDrvInstall"_s, u"TExtFiles"_s, u"TDownloadMultipart"_s}) + end.screens);
    EXPECT_EQ(run.lastMessage(), end.message);
    EXPECT_EQ(run.errorCode(), end.code);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.rowsReceived(), 1) << run.protocol().toStdString();
    run.expectRow();
}

const QStringList kToFlashing{u"TFSpdtWork"_s, u"TIsoExp"_s, u"TFspdtRew"_s};
const QString kFailed = u"Houve um erro no processo de recuperação"_s;

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, SerialPortFlow,
    ::testing::Values(
        End{"Success", true, 20, 100, false, u"Dispositivo regravado !!!"_s, u"000"_s,
            kToFlashing + QStringList{u"TFmessage"_s, u"TFallDone"_s}},
        End{"ToolEndsTooEarly", true, 20, 30, false, kFailed, u"003"_s,
            kToFlashing + QStringList{u"TFmessage"_s}},
        End{"ToolNeverEnds", true, 20, std::nullopt, false, kFailed, u"003"_s,
            kToFlashing + QStringList{u"TFmessage"_s}},
        End{"PhoneNeverPluggedInAgain", true, std::nullopt, 100, false,
            u"não foi possível encontrar o dispositivo para recuperação, favor tentar novamente"_s, u"002"_s,
            kToFlashing + QStringList{u"TFmessage"_s}},
        End{"CancelledInTheDeviceWait", true, std::nullopt, 100, true, u"Usuario cancelou a operação"_s,
            u"011"_s, kToFlashing + QStringList{u"TFmessage"_s}},
        End{"NoSerialPortAppears",
            false,
            20,
            100,
            false,
            u"Não encontramos o dispositivo"_s,
            u"005"_s,
            {u"TFSpdtWork"_s, u"TFmessage"_s}}),
    [](const ::testing::TestParamInfo<End> &end) { return std::string(end.param.name); });

} // namespace
