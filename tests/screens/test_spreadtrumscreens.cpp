// The Spreadtrum serial-port screens in the states their flows take them through,
// rendered to build/screenshots/ for a person to look at.
#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/spreadtrum/uFormSpreadstrumGetPort.h"
#include "system/spreadtrum/uFormSpreadstrumRewriter.h"
#include "tests/support/assistant.h"
#include "tests/support/spreadtrumtool.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMovie>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The animation at its step with the key held, as a person sees it most of the time.
void holdKeyFrame(QLabel *animation)
{
    // Without a movie nothing happens. Otherwise frames advance to frame 3, or stop early if
    // jumpToNextFrame fails on a shorter movie.
    if (QMovie *movie = animation->movie()) {
        while (movie->currentFrameNumber() < 3 && movie->jumpToNextFrame()) {
        }
    }
}

bool saved(QWidget *screen, const QString &name)
{
    // A missing or empty screenshot file has size 0, so it gives false.
    return QFileInfo(rq::test::saveScreenshot(screen, name)).size() > 0;
}

} // namespace

TEST(SpreadtrumScreens, ThePortScreenWaitingAndFound)
{
    rq::test::Assistant app;
    app.world.setSerialNumber(u"SN-SHOT"_s);
    app.start();
    TFSpdtWork *screen = app.forms.FSpdtWork;
    screen->setFamily(rq::core::deviceFamily(rq::core::SpreadtrumFamily));
    // The flag makes the wait callback act only once, although the clock calls it on every wait.
    bool waiting = false;
    app.clock.onWait([&](quint32) {
        // ttyUSB0 was added before activation, so a non-empty PortasAnteriores shows the screen
        // has taken its earlier ports and is now waiting for a new one.
        if (waiting || screen->PortasAnteriores.isEmpty())
            return;
        waiting = true;
        holdKeyFrame(screen->JgifAnimated);
        EXPECT_TRUE(saved(screen, u"spreadtrum-port-waiting"_s));
        // ttyACM0 is added only after the screenshot, so the waiting state is captured before the
        // port appears.
        app.world.addSerialPort(u"ttyACM0"_s);
    });
    app.world.addSerialPort(u"ttyUSB0"_s);
    screen->FormActivate();
    // This checks that the callback ran during FormActivate.
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(saved(screen, u"spreadtrum-port-found"_s));
}

TEST(SpreadtrumScreens, TheFlashingScreenPreparingWaitingAndFlashing)
{
    rq::test::Assistant app;
    app.world.setSerialNumber(u"SN-SHOT"_s);
    app.start();
    rq::test::SpreadtrumToolStandIn tools(app.world.folder() + u"/tools"_s);
    // The tool waits 30 s for a file that is never created, so it stays running through the
    // flashing screenshots.
    tools.script(tools.tool(), {u"wait-file %1/never 30000"_s.arg(app.world.folder())});
    TUAPI *api = app.forms.UAPI;
    api->RewriterName = tools.tool();
    api->RewriterParam = u" -C -pac"_s;
    api->RewriterPlace = tools.folder();
    api->ItemPort = u"/dev/ttyACM0"_s;
    api->ItemModelo = u"Vexlan Kotor 5"_s;
    api->ItemCodigo = u"KTR05"_s;
    app.forms.dm->devices.Open();
    app.forms.dm->devices.Locate(u"id"_s, 22);
    TFspdtRew *screen = app.forms.FspdtRew;
    screen->setFamily(rq::core::deviceFamily(rq::core::SpreadtrumFamily));

    const quint32 start = app.clock.tickCount();
    bool preparing = false, waiting = false;
    app.clock.onWait([&](quint32 tick) {
        // The preparing screenshot is taken at the first clock wait 100,000 ms or more after the
        // recorded start tick.
        if (!preparing && tick - start >= 100000) {
            preparing = true;
            EXPECT_TRUE(saved(screen, u"spreadtrum-flash-preparing"_s));
        }
        if (!waiting && screen->JgifAnimated->isVisibleTo(screen)) {
            waiting = true;
            holdKeyFrame(screen->JgifAnimated);
            EXPECT_TRUE(saved(screen, u"spreadtrum-flash-device-wait"_s));
            // The USB device is plugged in only after the waiting screenshot, so it moves the
            // screen out of the state just captured.
            app.world.plugUsbDevice(0x1782, 0x4d00);
        }
    });
    screen->FormActivate();
    ASSERT_TRUE(preparing && waiting);
    // Each of the 95 ticks moves the assistant's clock 1 s before the timer slot runs, so the
    // flashing screen shows 95 s gone.
    for (int second = 1; second <= 95; ++second) {
        app.clock.advance(1000);
        screen->tempoRegravacaoTimer();
    }
    EXPECT_TRUE(saved(screen, u"spreadtrum-flash-flashing"_s));
    // Both timers are stopped so that neither fires after the test's checks.
    screen->tempoRegravacao->stop();
    screen->ControleDeTempoDeRegravacao->stop();
}
