// The MediaTek flashing screen in the states its flow takes it through, rendered to
// build/screenshots/ for a person to look at.
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/mediatek/umtkS1.h"
#include "tests/mediatek/flashtoolstandin.h"
#include "tests/support/assistant.h"
#include "tests/support/fakeprocess.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMovie>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

bool saved(QWidget *screen, const QString &name)
{
    return QFileInfo(rq::test::saveScreenshot(screen, name)).size() > 0;
}

} // namespace

TEST(MtkScreens, TheDeviceWaitAndTheFlashing)
{
    rq::test::Assistant app;
    app.world.setSerialNumber(u"SN-SHOT"_s);
    app.start();
    rq::test::installSystemTools(app.world);
    rq::test::FlashToolStandIn tool(app.world.folder() + u"/FlashTool"_s);
    tool.script({u"wait-file %1/never 30000"_s.arg(app.world.folder())});
    TUAPI *api = app.forms.UAPI;
    api->ItemModelo = u"Vexlan Mira M6"_s;
    api->ItemIsoPlace = app.world.folder() + u"/iso/"_s;
    api->RewriterName = tool.name();
    api->RewriterParam = u" -d MTK_AllInOne_DA.bin -c firmware-upgrade -s"_s;
    api->RewriterPlace = tool.folder();
    TMtkS1 *screen = app.forms.MtkS1;
    screen->setFamily(rq::core::deviceFamily(rq::core::MediaTekFamily));

    // The instruction at its step with the key held and the cable going in; the device
    // comes right after.
    bool waiting = false;
    app.clock.onWait([&](quint32) {
        if (waiting)
            return;
        waiting = true;
        if (QMovie *movie = screen->JgifAnimated->movie()) {
            while (movie->currentFrameNumber() < 5 && movie->jumpToNextFrame()) {
            }
        }
        EXPECT_TRUE(saved(screen, u"mediatek-device-wait"_s));
        app.world.plugUsbDevice(0x0e8d, 0x2000);
    });
    screen->FormActivate();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(screen->tempoRegravacao->isActive());
    // The tool is in its record before the test ends, so that the stand-in's end reaches
    // it: the batch file may start it only after the virtual seconds have run.
    ASSERT_TRUE(tool.waitForRuns(1));
    for (int second = 1; second <= 75; ++second) {
        app.clock.advance(1000);
        screen->tempoRegravacaoTimer();
    }
    EXPECT_TRUE(saved(screen, u"mediatek-flashing"_s));
}
