// The feature-phone flashing screen in the states its flow takes it through, rendered
// to build/screenshots/ for a person to look at.
#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/spreadtrum/uformSpdtFeaturePhoneRewriter.h"
#include "tests/support/assistant.h"
#include "tests/support/spreadtrumtool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLabel>
#include <QThread>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A screenshot counts as saved only when the path saveScreenshot returns names a file with more
// than zero bytes. A missing file has size 0, so it gives false.
bool saved(QWidget *screen, const QString &name)
{
    return QFileInfo(rq::test::saveScreenshot(screen, name)).size() > 0;
}

// Lets the screen take what its worker hands over until `done` holds.
bool until(const std::function<bool()> &done)
{
    // The wait is capped at 10 s so that a screen that never reaches the state fails the ASSERT
    // instead of hanging the test.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        // Events are handled for up to 5 ms each pass, then the loop sleeps 1 ms, so queued
        // updates from the screen's worker reach the widgets between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // done() is asked once more after the loop, so a state that is reached just as the deadline
    // passes still counts.
    return done();
}

} // namespace

TEST(FeaturePhoneScreens, BothInstructionsAndTheCountdownWhileTheToolWrites)
{
    // Each product id gets its own Assistant world. Id 1 is saved under the three-dots-key name
    // and id 10 under the green-key name, and only id 10 goes on to the writing state.
    for (const int productId : {1, 10}) {
        rq::test::Assistant app;
        app.world.setSerialNumber(u"SN-SHOT"_s);
        app.start();
        rq::test::SpreadtrumToolStandIn tools(app.world.folder() + u"/tools"_s);
        const QString go = app.world.folder() + u"/go"_s;
        tools.script(tools.tool(), {u"print Detecting download device ..."_s, u"wait-file %1 20000"_s.arg(go),
                                    u"print Loading pac file ..."_s, u"print Downloading FDL1 ..."_s,
                                    u"wait-file %1.never 20000"_s.arg(go)});
        TUAPI *api = app.forms.UAPI;
        api->RewriterPlace = tools.folder() + u'/';
        api->ItemProductId = QString::number(productId);
        app.forms.dm->devices.Open();
        app.forms.dm->devices.Locate(u"id"_s, productId);
        // The model text comes from the catalogue row that Locate selected by this product id.
        api->ItemModelo = app.forms.dm->devicesdescription.AsString();
        Tspdtfprw *screen = app.forms.spdtfprw;
        screen->setFamily(rq::core::deviceFamily(rq::core::FeaturePhoneFamily));
        // A day-long interval keeps both timers from firing on their own during the test, so the
        // countdown moves only when ticktempoTimer is called below.
        screen->ticktempo->setInterval(24 * 3600 * 1000);
        screen->KillRewriter->setInterval(24 * 3600 * 1000);

        screen->FormActivate();
        ASSERT_TRUE(
            until([&] { return screen->ltempo->text() == u"Aguardando conexão de dispositivo..."_s; }));
        EXPECT_TRUE(
            saved(screen, productId == 1 ? u"featurephone-three-dots-key"_s : u"featurephone-green-key"_s));
        if (productId != 10)
            continue;
        // Writing `go` lets the tool get past its first wait and print the loading lines.
        rq::test::TestWorld::writeFile(go, {});
        // KillRewriter going active is the sign the test waits for before it drives the countdown.
        ASSERT_TRUE(until([&] { return screen->KillRewriter->isActive(); }));
        // Each of the 65 ticks first moves the assistant's clock by 1 s, so the countdown shows 65
        // s gone.
        for (int second = 1; second <= 65; ++second) {
            app.clock.advance(1000);
            screen->ticktempoTimer();
        }
        EXPECT_TRUE(saved(screen, u"featurephone-writing"_s));
        // Both timers are stopped before this iteration's Assistant is destroyed.
        screen->ticktempo->stop();
        screen->KillRewriter->stop();
    }
}
