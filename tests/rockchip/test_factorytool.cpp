// The stand-in of the factory tool playing its part once its start control is pressed,
// on its own and driven by the Rockchip screen, on this test's own X server. The tool is
// a real program: its waits are real and short.
#include "platform/devicemodel.h"
#include "platform/window.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/rockchip/uFormRegravaRockChipStep2New.h"
#include "tests/support/assistant.h"
#include "tests/support/factorytool.h"
#include "tests/support/fakeprocess.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using rq::test::FactoryToolStandIn;

namespace {

constexpr quint16 kRockchip = 0x2207;

quint16 vendorAt(const rq::test::TestWorld &world, const QString &busName)
{
    for (const rq::devicemodel::UsbDevice &device :
         rq::devicemodel::DeviceModel(world.devices()).usbDevices()) {
        if (device.busName == busName)
            return device.vendorId;
    }
    return 0;
}

void pressStart(rq::window::Handle window)
{
    for (const rq::window::Handle child : rq::window::childWindows(window)) {
        if (rq::window::controlId(child) == 1001 && rq::window::isEnabled(child))
            rq::window::sendLeftClick(child);
    }
}

TEST(FactoryToolStandIn, OncePressedItFlashesTheRockchipDeviceThatComesAndMakesItLeave)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server";
    rq::test::TestWorld world;
    world.separateDevices();
    world.env().set("RQ_FACTORYTOOL_FLASH_MS", u"300"_s);
    FactoryToolStandIn tool(world.folder() + u"/tools"_s);
    const QString other = world.plugUsbDevice(0x0E8D, 0x2000);
    rq::Process run = tool.start();
    const rq::window::Handle window = rq::test::waitForWindow(FactoryToolStandIn::title());
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(tool.waitForRecord(u"shown"_s));

    pressStart(window);
    ASSERT_TRUE(tool.waitForRecord(u"release 1001 enabled 90 18"_s));
    // Nothing to flash until a device in flashing mode comes; then that one leaves.
    const QString device = world.plugUsbDevice(kRockchip, 0x320a);
    ASSERT_TRUE(tool.waitForRecord(u"flashed "_s + device));
    EXPECT_EQ(vendorAt(world, device), 0) << "gone from USB";
    EXPECT_EQ(vendorAt(world, other), 0x0E8D) << "another maker's device stays";
    const QStringList seen = tool.recordOf(run.pid());
    EXPECT_EQ(seen.mid(seen.size() - 2), (QStringList{u"device "_s + device, u"flashed "_s + device}));
    EXPECT_EQ(run.exitCode(), rq::StillActive) << "it stays open, as the real tool does";
}

// The screen as the main process shows it, with the stand-in in the work folder: the
// tool started, pressed, the device flashed and gone, the run's success.
TEST(RockchipScreenWithTheTool, ShownModallyTheToolFlashesTheDeviceAndTheScreenEndsInSuccess)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server";
    rq::test::Assistant app;
    app.world.setSerialNumber(u"SN-RCK"_s);
    app.world.env().set("RQ_FACTORYTOOL_FLASH_MS", u"200"_s);
    app.start();
    TUAPI *api = app.forms.UAPI;
    TRckNewRew *screen = app.forms.RckNewRew;
    screen->setFamily(rq::core::deviceFamily(rq::core::RockchipFamily));
    FactoryToolStandIn tool(api->hiddenDir() + u"FactoryTool"_s);
    api->RewriterName = tool.exeName();
    api->RewriterPlace = tool.folder() + u'/';
    api->ItemModelo = u"Vexlan Tab R10"_s;
    app.forms.dm->devices.Open();
    app.forms.dm->devices.Locate(u"id"_s, 30);
    const QString image = api->ISODir() + u"30/TabR10/update.img"_s;
    rq::test::TestWorld::writeFile(image, "firmware");
    app.modals.answerWith([screen](QWidget *modal) { return modal == screen ? -1 : int(rq::gui::mrOk); });
    const QString device = app.world.plugUsbDevice(kRockchip, 0x320a);

    // The tool's window comes in real time while the screen looks for it on the
    // virtual clock: each look waits a little for the real program.
    app.clock.onWait([&](quint32) {
        if (tool.runs().isEmpty() || tool.recordOf(tool.runs().constLast()).count(u"shown"_s) == 0)
            QThread::msleep(20);
    });
    // Once the flashing runs, the seconds pass when the tool has flashed the device.
    int seconds = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, screen, [&] {
        if (!screen->tempoRegravacao->isActive())
            return;
        if (seconds == 0 && !tool.waitForRecord(u"flashed "_s + device, 0))
            return;
        app.clock.advance(1000);
        if (++seconds % 5 == 0)
            screen->ControleDeTempoDeRegravacaoTimer();
        screen->tempoRegravacaoTimer();
    });
    driver.start(5);
    QDeadlineTimer limit(20000);
    // A hung flow fails, never hangs.
    QTimer::singleShot(20000, screen, [screen] { screen->setModalResult(rq::gui::mrCancel); });
    EXPECT_EQ(screen->ShowModal(), int(rq::gui::mrOk));
    driver.stop();
    ASSERT_FALSE(limit.hasExpired());

    EXPECT_TRUE(api->GoodEnd);
    EXPECT_EQ(seconds, 25);
    EXPECT_TRUE(app.modals.messages().isEmpty());
    const QList<qint64> runs = tool.runs();
    ASSERT_EQ(runs.size(), 1);
    const QStringList seen = tool.recordOf(runs[0]);
    EXPECT_EQ(seen, (QStringList{u"started minimized "_s + tool.folder(), u"firmware "_s + image, u"shown"_s,
                                 u"press 1001 enabled 90 18"_s, u"release 1001 enabled 90 18"_s,
                                 u"device "_s + device, u"flashed "_s + device}));
    EXPECT_TRUE(rq::test::waitUntilGone(runs[0])) << "the success end ended the tool";
}

} // namespace
