// The port-detection screen: no device plugged in before the ports are noted, the new
// port found and handed on, and the ends when none comes. Every wait runs on the
// virtual clock.
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/spreadtrum/uFormSpreadstrumGetPort.h"
#include "tests/support/assistant.h"

#include <gtest/gtest.h>

#include <QMovie>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using rq::test::Assistant;

namespace {

// Exact message texts: the tests compare app.modals.messages() against them verbatim, so any
// change to the screen's wording must be copied here character for character.
const QString kUnplugAny = u"Atenção, é necessário a pre-detecção da porta de comunicação do dispositivo, "
                           u"desconecte qualquer dispositivo Vexlan conectado por gentileza."_s;
const QString kUnplugSpreadtrum =
    u"Foi identificado que um dispositivo Vexlan está conectado ao computador, desligue e desconecte-o."_s;
const QString kTryAgain = u"Não foi possível encontrar o dispositivo, quer tentar novamente ?"_s;
const QString kNotFound = u"Não encontramos o dispositivo"_s;
// Log line searched for in the report; both tests that end without a port expect it exactly twice.
const QString kNotFoundLog = u"Exception - Spreadstrum Comm port not found"_s;

// Each test gets a fresh Assistant, so the clock, the world of ports and devices, the recorded
// messages and the dialogs count all start over.
class PortScreen : public ::testing::Test
{
  protected:
    // The ASSERT aborts the test before any screen is touched if starting produced errors, and
    // prints every error text, one per line.
    void SetUp() override
    {
        app.world.setSerialNumber(u"SN-SPD"_s);
        app.start();
        ASSERT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
        api = app.forms.UAPI;
        screen = app.forms.FSpdtWork;
        // The family is set here, before any test calls FormActivate or ShowModal.
        screen->setFamily(rq::core::deviceFamily(rq::core::SpreadtrumFamily));
        // Message boxes are answered as they come; the screen itself stays open.
        app.modals.answerWith([this](QWidget *modal) { return answer(modal); });
    }

    // Only message boxes raise dialogs. Without an onDialog handler each box gets mrOk; with one,
    // the handler receives the most recently recorded message text and its return value becomes
    // the answer.
    int answer(QWidget *modal)
    {
        if (modal == screen)
            return -1;
        ++dialogs;
        return onDialog ? onDialog(app.modals.messages().last()) : int(rq::gui::mrOk);
    }

    // Runs `step` once the virtual clock reaches `ms` after now.
    void at(quint32 ms, std::function<void()> step)
    {
        // The due tick counts from the moment at() is called, not from when the screen starts
        // waiting.
        const quint32 due = app.clock.tickCount() + ms;
        app.clock.onWait([this, due, step, done = false](quint32 tick) mutable {
            // A wrap-safe test of "tick has reached due" in unsigned 32-bit arithmetic: with due
            // 0xFFFFFF00 and a wrapped tick of 0x10, tick - due is 0x110, small, so the step
            // fires; a tick still before due gives a difference of 2^31 or more.
            if (!done && tick - due < 0x80000000u) {
                // The callback stays registered for every later wait, so the done flag is what
                // keeps the step to a single run.
                done = true;
                step();
            }
        });
    }

    QString errorCode() const { return app.forms.Ptr->GetCodigoErro(); }
    const Tlogs &report() const { return app.forms.Rel->logs(); }

    Assistant app;
    TUAPI *api = nullptr;
    TFSpdtWork *screen = nullptr;
    // Lets the first test show that a second FormActivate opens no further box.
    int dialogs = 0;
    std::function<int(const QString &message)> onDialog;
};

} // namespace

TEST_F(PortScreen, APluggedDeviceIsSentAwayBeforeThePortsAreNotedAndTheNewPortIsFound)
{
    // Present before the screen starts, so it must end up among the noted ports and never be taken
    // as the new one.
    app.world.addSerialPort(u"ttyUSB0"_s); // an adapter of the user's, there all along
    const QString phone = app.world.plugUsbDevice(0x1782, 0x4d00);
    int spreadtrumMessages = 0;
    // The device stays plugged through the first device message; the second one unplugs it and, 10
    // s of virtual time later, adds the port the screen should find.
    onDialog = [&](const QString &message) {
        // The Spreadtrum message comes back after each OK until the phone is unplugged.
        if (message == kUnplugSpreadtrum && ++spreadtrumMessages == 2) {
            app.world.unplugUsbDevice(phone);
            // Because the port is added only after the unplug, and so after the ports were noted,
            // it is the one port that is new.
            at(10000, [this] { app.world.addSerialPort(u"ttyACM0"_s); });
        }
        return int(rq::gui::mrOk);
    };
    screen->FormActivate();

    // One general warning, then the device message twice; no third appears because the device is
    // already gone after the second OK.
    EXPECT_EQ(app.modals.messages(), (QStringList{kUnplugAny, kUnplugSpreadtrum, kUnplugSpreadtrum}));
    EXPECT_EQ(screen->PortasAnteriores, QStringList{u"/dev/ttyUSB0"_s});
    EXPECT_EQ(screen->PortaSpreadStrum, u"/dev/ttyACM0"_s);
    EXPECT_EQ(api->ItemPort, u"/dev/ttyACM0"_s) << "a device path has no COM to remove";
    EXPECT_EQ(report().status, u"5"_s);
    EXPECT_EQ(report().ultimaacao, u"15"_s);
    // Once the port is found, the found label, the warning and the continue button are shown,
    // while the later button and the animation are hidden.
    EXPECT_TRUE(screen->lPortaEncontrada->isVisibleTo(screen));
    EXPECT_TRUE(screen->lwarning->isVisibleTo(screen));
    EXPECT_TRUE(screen->Btcontinuar->isVisibleTo(screen));
    EXPECT_FALSE(screen->BtContinuarMaisTarde->isVisibleTo(screen));
    EXPECT_FALSE(screen->JgifAnimated->isVisibleTo(screen));
    EXPECT_FALSE(rq::gui::applicationTerminated());

    // AVANÇAR waits until no known device is plugged in.
    const QString other = app.world.plugUsbDevice(0x0E8D, 0x2000);
    emit screen->Btcontinuar->clicked();
    EXPECT_EQ(app.modals.messages().last(),
              u"Por favor, desconecte o dispositivo Vexlan do seu computador"_s);
    EXPECT_EQ(screen->result(), int(rq::gui::mrNone));
    app.world.unplugUsbDevice(other);
    emit screen->Btcontinuar->clicked();
    EXPECT_EQ(screen->result(), int(rq::gui::mrOk));

    // The detection runs once per process.
    const int shown = dialogs;
    screen->FormActivate();
    EXPECT_EQ(dialogs, shown);
}

TEST_F(PortScreen, CancelEndsTheWaitAfterAtMostOneMoreReading)
{
    int waitsAtClick = 0;
    // The click happens inside a clock wait at 100 s, long before the question is due;
    // waitsAtClick notes how many waits had happened at that moment.
    at(100000, [&] {
        emit screen->BtContinuarMaisTarde->clicked();
        waitsAtClick = app.clock.waits();
    });
    screen->FormActivate();

    // At most one wait after the click, so the wait loop sees the cancel by its next reading.
    EXPECT_LE(app.clock.waits() - waitsAtClick, 1);
    EXPECT_EQ(app.modals.messages(), QStringList{kNotFound});
    EXPECT_EQ(errorCode(), u"005"_s);
    EXPECT_EQ(report().ultimaacao, u"14"_s);
    EXPECT_EQ(report().log.count(kNotFoundLog), 2);
    EXPECT_TRUE(api->ItemPort.isEmpty());
    // Cancelling ends the run; it does not just close the screen.
    EXPECT_TRUE(rq::gui::applicationTerminated()) << "the run ended";
}

TEST_F(PortScreen, TheQuestionComesInThe3001stSecondAndYesWaitsAgain)
{
    const quint32 start = app.clock.tickCount();
    QList<quint32> asked;
    onDialog = [&](const QString &message) {
        if (message != kTryAgain)
            return int(rq::gui::mrOk);
        asked << app.clock.tickCount();
        // Yes the first time, to keep waiting; no the second time, which leads to kNotFound.
        return int(asked.size() == 1 ? rq::gui::mrYes : rq::gui::mrNo);
    };
    screen->FormActivate();

    ASSERT_EQ(asked.size(), 2);
    // Whole seconds: 3001 means the question came between 3001000 and 3001999 ms after start,
    // which agrees with portWaitAsks.
    EXPECT_EQ((asked[0] - start) / 1000, 3001u) << "not at 3000 seconds, and no later than the 3001st";
    // Measured from the first answer, so a yes starts the full interval again instead of asking
    // again at once.
    EXPECT_EQ((asked[1] - asked[0]) / 1000, 3001u) << "yes waits the whole interval again";
    EXPECT_EQ(app.modals.messages(), (QStringList{kTryAgain, kTryAgain, kNotFound}));
    EXPECT_EQ(errorCode(), u"005"_s);
    EXPECT_EQ(report().log.count(kNotFoundLog), 2);
    EXPECT_TRUE(rq::gui::applicationTerminated());
}

TEST_F(PortScreen, ShownAsTheMainProcessShowsItTheScreenClosesOnAvancarWithThePort)
{
    QMovie::MovieState animation = QMovie::NotRunning;
    // The animation state is read just before the port appears, while the screen is still waiting.
    at(30000, [&] {
        animation = screen->JgifAnimated->movie()->state();
        app.world.addSerialPort(u"ttyACM0"_s);
    });
    // ShowModal blocks, so a real 10 ms timer presses continue on the screen's behalf once the
    // button becomes visible.
    QTimer avancar;
    QObject::connect(&avancar, &QTimer::timeout, screen, [this] {
        if (screen->Btcontinuar->isVisible())
            emit screen->Btcontinuar->clicked();
    });
    avancar.start(10);
    // With no device plugged and the port arriving at 30 s, no box opens at all.
    EXPECT_EQ(screen->ShowModal(), int(rq::gui::mrOk));
    EXPECT_TRUE(app.modals.messages().isEmpty());
    EXPECT_EQ(api->ItemPort, u"/dev/ttyACM0"_s);
    EXPECT_EQ(animation, QMovie::Running) << "the instruction plays while the port is awaited";
    // The animation is stopped once the port has been found.
    EXPECT_EQ(screen->JgifAnimated->movie()->state(), QMovie::NotRunning);
}
