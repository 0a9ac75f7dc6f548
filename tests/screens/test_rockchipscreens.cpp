// The Rockchip flashing screen in the states its flow takes it through, rendered to
// build/screenshots/ for a person to look at.
#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/rockchip/uFormRegravaRockChipStep2New.h"
#include "tests/support/assistant.h"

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

TEST(RockchipScreens, TheFlashingScreenWaitingForTheDeviceAndFlashing)
{
    rq::test::Assistant app;
    app.world.env().unset("DISPLAY"); // no tool window is looked for on a display
    app.world.setSerialNumber(u"SN-SHOT"_s);
    app.start();
    TUAPI *api = app.forms.UAPI;
    api->RewriterName = u"FactoryTool.exe"_s;
    api->RewriterPlace = app.world.folder() + u"/tools/"_s;
    api->ItemModelo = u"Vexlan Tab R10"_s;
    app.forms.dm->devices.Open();
    app.forms.dm->devices.Locate(u"id"_s, 30);
    TRckNewRew *screen = app.forms.RckNewRew;
    screen->setFamily(rq::core::deviceFamily(rq::core::RockchipFamily));

    bool waiting = false;
    app.clock.onWait([&](quint32) {
        if (waiting || screen->ltempo->text().isEmpty() || !screen->JgifAnimated->isVisibleTo(screen))
            return;
        waiting = true;
        // The animation at its step with the key held and the cable in.
        if (QMovie *movie = screen->JgifAnimated->movie()) {
            while (movie->currentFrameNumber() < 5 && movie->jumpToNextFrame()) {
            }
        }
        EXPECT_TRUE(saved(screen, u"rockchip-flash-device-wait"_s));
        app.world.plugUsbDevice(0x2207, 0x320a);
    });
    screen->FormActivate();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(screen->tempoRegravacao->isActive());
    for (int second = 1; second <= 95; ++second) {
        app.clock.advance(1000);
        screen->tempoRegravacaoTimer();
    }
    EXPECT_TRUE(saved(screen, u"rockchip-flash-flashing"_s));
    screen->tempoRegravacao->stop();
    screen->ControleDeTempoDeRegravacao->stop();
}

} // namespace
