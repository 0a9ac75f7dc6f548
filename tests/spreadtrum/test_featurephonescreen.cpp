// The feature-phone flashing screen with the stand-in tool: the tool run on the firmware,
// its console output followed as it is read, the countdown and its clean-up rules, and
// the one end of each showing. The tool is real and its output is read as it comes; the
// countdown's ticks and their time come from the test and its virtual clock.
#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/spreadtrum/core/featurephone.h"
#include "system/spreadtrum/uformSpdtFeaturePhoneRewriter.h"
#include "tests/support/assistant.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/spreadtrumtool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using rq::test::SpreadtrumToolStandIn;

namespace {

// The texts of the screen's message boxes and status label; the tests compare
// app.modals.messages() and ltempo's text with them exactly, so a changed wording fails here.
const QString kSuccess = u"Dispositivo regravado !!!"_s;
const QString kFailure = u"Houve um erro no processo de recuperação"_s;
const QString kCancelled = u"Usuario cancelou a operação"_s;
const QString kAwaiting = u"Aguardando conexão de dispositivo..."_s;
// The trailing blank is part of the text: status() compares with ==, so the label must carry it
// too.
const QString kChecking = u"Aguarde, verificando integridade do firmware... "_s;
const QString kWriting = u"Gravação em andamento..."_s;
const QString kFailing = u"Falha na gravação..."_s;
// The arguments with which the screen ends the downloader through taskkill: /T takes its child
// processes, /F forces the end, /IM names it by image name.
const QStringList kDownloaderKill{u"/T"_s, u"/F"_s, u"/IM"_s, u"UpgradeDownload.exe"_s};

// The assistant as the main process leaves it before the feature-phone screen: the
// tool's stand-ins in a folder with blanks in its path, the controller's fields set, the
// model current in the catalogue and its firmware unpacked.
struct PhoneWorld
{
    // productId picks both the catalogue row that is made current and the firmware folder under
    // ISODir; the default 10 gives the green-key instruction, while 1 gives the three-dots one.
    explicit PhoneWorld(int productId = 10)
    {
        app.world.setSerialNumber(u"SN-FP"_s);
        app.start();
        api = app.forms.UAPI;
        screen = app.forms.spdtfprw;
        screen->setFamily(rq::core::deviceFamily(rq::core::FeaturePhoneFamily));
        api->RewriterName = SpreadtrumToolStandIn::tool();
        api->RewriterParam = u" -C -pac"_s;
        // The folder ends in a slash because the command line joins it straight to the tool's
        // name, as "/t/" becomes "/t/CmdDloader.exe"; its path also has blanks ("Soft
        // Rewriters/spd tool").
        api->RewriterPlace = tools.folder() + u'/';
        api->ItemModelo = u"Vexlan Fone F2 Duo"_s;
        api->ItemProductId = QString::number(productId);
        app.forms.dm->devices.Open();
        app.forms.dm->devices.Locate(u"id"_s, productId);
        // Both the folder and the file name carry blanks, so the tool's recorded arguments show
        // whether the path reached it as one word.
        pac = api->ISODir() + QString::number(productId) + u"/Fone F2/VexlanFoneF2 V2.0.pac"_s;
        rq::test::TestWorld::writeFile(pac, "firmware");
        // Every modal but the screen itself is answered OK at once, so a closing message box never
        // blocks a test; the screen is the one modal answered otherwise.
        app.modals.answerWith([this](QWidget *modal) { return modal == screen ? -1 : int(rq::gui::mrOk); });
        // The test gives every tick itself, on the virtual clock: the timers' own beats
        // would add ticks of real time.
        for (QTimer *timer : {screen->ticktempo, screen->KillRewriter})
            timer->setInterval(24 * 3600 * 1000);
    }

    // The steps the tool follows each time it starts; a waitFor step holds it until the test
    // writes that flag.
    void script(const QStringList &steps) const { tools.script(SpreadtrumToolStandIn::tool(), steps); }
    QString flag(const QString &name) const { return app.world.folder() + u'/' + name; }
    // The tool waits at most 20000 ms for the flag file, so a flag that is never written keeps it
    // running that long unless the screen ends it first.
    QString waitFor(const QString &name) const { return u"wait-file %1 20000"_s.arg(flag(name)); }
    // Writing the empty file is what lets the tool's wait-file step go on.
    void release(const QString &name) const { rq::test::TestWorld::writeFile(flag(name), {}); }

    // Lets the screen handle what the worker hands over until `done` holds (a real
    // wait: the tool is real).
    bool until(const std::function<bool()> &done, int timeoutMs = 10000) const
    {
        // Spins the event loop in 5 ms slices with a 1 ms sleep between them; it returns false
        // once timeoutMs (10 s by default) has passed, and the callers then fail.
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            // The worker's hand-overs reach the screen only through this thread's event loop;
            // without it done() would never change.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    bool status(const QString &text) const
    {
        return until([&] { return screen->ltempo->text() == text; });
    }
    bool workerDone() const
    {
        // The worker is counted done once workerRunning() turns false, after it has handed over
        // its end.
        return until([&] { return !screen->workerRunning(); });
    }

    // One second of the countdown.
    void tick()
    {
        // The clock moves before the slot runs, so each call reads one more second gone: three
        // calls after a start at 00:03:00 show 00:02:57.
        app.clock.advance(1000);
        // The slot is called by hand because the timer's own interval was set to a day.
        screen->ticktempoTimer();
    }

    QString errorCode() const { return app.forms.Ptr->GetCodigoErro(); }
    const Tlogs &report() const { return app.forms.Rel->logs(); }
    QStringList toolArguments() const
    {
        // Only the first run is read: every test that checks the arguments starts the tool once.
        const auto runs = tools.runs(SpreadtrumToolStandIn::tool());
        return runs.isEmpty() ? QStringList() : runs[0].arguments;
    }

    rq::test::Assistant app;
    SpreadtrumToolStandIn tools{app.world.folder() + u"/Soft Rewriters/spd tool"_s};
    TUAPI *api = nullptr;
    Tspdtfprw *screen = nullptr;
    QString pac;
};

// Each TEST_F gets a fresh PhoneWorld with the default product id 10.
class FeaturePhoneScreen : public ::testing::Test, public PhoneWorld
{
};

// The runs of the recording taskkill once `atLeast` have come, and any that come soon
// after (the kills are started without waiting).
QList<rq::test::FakeTool::Run> killsAfter(const rq::test::FakeTool &taskkill, int atLeast)
{
    // Polls every 5 ms for up to 5 s until atLeast runs are recorded; the 200 ms after catches
    // kills started a little later, and with atLeast 0 it is only that 200 ms, enough to see that
    // none came.
    QDeadlineTimer deadline(5000);
    while (taskkill.runs().size() < atLeast && !deadline.hasExpired())
        QThread::msleep(5);
    QThread::msleep(200);
    return taskkill.runs();
}

// The threads of this process that carry `name`, as a debugger lists them.
int threadsNamed(const QByteArray &name)
{
    int count = 0;
    // Linux lists each thread of the process as a folder under /proc/self/task, with the thread's
    // name in its comm file.
    for (const QString &task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(u"/proc/self/task/"_s + task + u"/comm"_s);
        // trimmed() drops the line end that comm carries after the name.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

// Whether the threads that carry `name` are all gone. A thread leaves the process's
// list a moment after its own end, which is all that a wait for it waits for: a worker
// left behind never leaves it.
bool threadsGone(const QByteArray &name)
{
    // Up to 10 s; yielding rather than sleeping keeps the polls as close together as the scheduler
    // allows.
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (threadsNamed(name) > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace

// Shown through ShowModal as the main process shows it; the tool is scripted to stop twice, so the
// driver timer can look at the screen at each stop.
TEST(FeaturePhoneScreenShown, AsTheMainProcessShowsItTheToolRunsOnTheFirmwareAndItsPassIsASuccess)
{
    // Product id 1 picks the three-dots instruction.
    PhoneWorld t(1);
    // A taskkill that only records its runs, placed in the test world's system folder, shows how
    // the screen ends the downloader.
    rq::test::FakeTool taskkill(t.app.world.windowsFolder() + u"/system32"_s, u"taskkill.exe"_s);
    EXPECT_EQ(t.screen->ticktempo->isActive(), false);
    // The tool stops after the device marker until "seen" exists and after the pac marker until
    // "ticked" exists, so the driver sees each state before the output moves on.
    t.script({u"print Detecting download device ..."_s, t.waitFor(u"seen"_s), u"print Loading pac file ..."_s,
              t.waitFor(u"ticked"_s), u"print Downloading FDL1 ..."_s, u"print DownLoad Passed"_s});

    // What the screen shows at each stop of the tool, as seen from inside its showing.
    bool threeDots = false, greenKey = true, countdown = false;
    QTimer driver;
    // Runs every millisecond inside ShowModal's own loop; each branch acts once, since it writes
    // the flag file whose absence guards it.
    QObject::connect(&driver, &QTimer::timeout, t.screen, [&] {
        if (t.screen->ltempo->text() == kAwaiting && !QFile::exists(t.flag(u"seen"_s))) {
            threeDots = t.screen->Panel1->isVisible();
            greenKey = t.screen->Panel2->isVisible();
            t.release(u"seen"_s);
        }
        // Once the pac marker has started the countdown, it checks that the bar shows and the
        // instruction is hidden, gives one tick, and lets the tool print FDL1 and the pass.
        if (t.screen->ticktempo->isActive() && !QFile::exists(t.flag(u"ticked"_s))) {
            countdown = t.screen->AbProgress->isVisible() && !t.screen->Panel1->isVisible();
            t.tick();
            t.release(u"ticked"_s);
        }
    });
    driver.start(1);
    // ShowModal returns only after the flow has ended, here on the pass.
    EXPECT_EQ(t.screen->ShowModal(), int(rq::gui::mrOk));
    driver.stop();

    EXPECT_TRUE(threeDots) << "product id 1 shows the three-dots key";
    EXPECT_FALSE(greenKey);
    EXPECT_TRUE(countdown);
    // The tool by its full path, the firmware whole: both paths have blanks.
    EXPECT_EQ(t.toolArguments(), (QStringList{u"-C"_s, u"-pac"_s, t.pac}));
    const auto runs = t.tools.runs(SpreadtrumToolStandIn::tool());
    ASSERT_EQ(runs.size(), 1);
    // The tool is started with its window hidden.
    EXPECT_EQ(runs[0].windowState, u"hidden"_s);
    EXPECT_EQ(QDir(runs[0].workingDir).canonicalPath(), QDir::current().canonicalPath())
        << "the assistant's own working folder";

    EXPECT_TRUE(t.api->GoodEnd);
    EXPECT_FALSE(rq::gui::applicationTerminated()) << "the run goes on to the success screen";
    EXPECT_EQ(t.app.modals.messages(), QStringList{kSuccess});
    EXPECT_EQ(t.errorCode(), u"000"_s);
    // The success end writes status 6 and last action 18; the failure ends expect 7 and 24.
    EXPECT_EQ(t.report().status, u"6"_s);
    EXPECT_EQ(t.report().ultimaacao, u"18"_s);
    EXPECT_TRUE(t.report().log.endsWith(u"firmware regravado com sucesso\r\n"_s));
    // The success ends the downloader once, by its image name.
    const auto kills = killsAfter(taskkill, 1);
    ASSERT_EQ(kills.size(), 1);
    EXPECT_EQ(kills[0].arguments, kDownloaderKill);

    // No countdown runs while the success screen is shown.
    EXPECT_TRUE(t.workerDone());
    EXPECT_FALSE(t.screen->ticktempo->isActive());
    EXPECT_FALSE(t.screen->KillRewriter->isActive());
    // A tick after the end changes nothing: the bar stays at the one second given during the
    // showing, and TerminoTempo stays 1.
    t.tick();
    EXPECT_EQ(t.screen->AbProgress->value(), 1);
    EXPECT_EQ(t.screen->TerminoTempo, 1);
}

TEST_F(FeaturePhoneScreen, TheStatusFollowsTheMarkersSplitRepeatedAndOverriddenAndThePassStillWins)
{
    // The device marker is written in two parts with a drained step between them, so the screen
    // reads them as two pieces and finds the marker only across both.
    script({waitFor(u"0"_s), u"write Detecting download dev"_s, u"drained 5000"_s, u"write ice ...\\r\\n"_s,
            waitFor(u"1"_s), u"print Loading pac file ..."_s, waitFor(u"2"_s),
            u"print Loading pac file ..."_s, u"print Downloading FDL1 ..."_s, waitFor(u"3"_s),
            u"print DownLoad Failed"_s, waitFor(u"4"_s), u"print DownLoad Passed"_s});
    // FormActivate starts the flow without a modal loop; from here status() and until() drive what
    // the worker hands over.
    screen->FormActivate();
    // Before any output the report carries last action 16 and status 10.
    EXPECT_EQ(app.forms.Rel->logs().ultimaacao, u"16"_s);
    EXPECT_EQ(app.forms.Rel->logs().status, u"10"_s);
    EXPECT_FALSE(screen->Panel1->isVisibleTo(screen));
    EXPECT_TRUE(screen->Panel2->isVisibleTo(screen)) << "product id 10 shows the green key";
    EXPECT_EQ(screen->NomeProduto->text(), u"Vexlan Fone F2 Duo"_s);
    EXPECT_FALSE(screen->AbProgress->isVisibleTo(screen));
    // Text from an earlier showing, which the start must clear.
    screen->Memo1->setPlainText(u"an earlier showing's output"_s);
    ASSERT_TRUE(status(u"Dispositivo Conectado - Aguarde inicio..."_s));
    EXPECT_TRUE(screen->Memo1->toPlainText().isEmpty());

    release(u"0"_s);
    ASSERT_TRUE(status(kAwaiting)) << "the marker came in two pieces";
    // The CR LF that the second piece ends with, plus the one the screen adds after every piece,
    // become two line ends in the plain text.
    EXPECT_EQ(screen->Memo1->toPlainText(), u"Detecting download dev\nice ...\n\n"_s)
        << "each piece on its own line";
    EXPECT_TRUE(screen->Panel2->isVisibleTo(screen));

    release(u"1"_s);
    ASSERT_TRUE(status(kChecking));
    // The pac marker starts the countdown and hides the key instruction.
    EXPECT_TRUE(screen->ticktempo->isActive());
    EXPECT_FALSE(screen->Panel2->isVisibleTo(screen));
    for (QWidget *shown : std::initializer_list<QWidget *>{screen->lwarning, screen->soltarBotao,
                                                           screen->AbProgress, screen->temporestante})
        EXPECT_TRUE(shown->isVisibleTo(screen));
    // Before its first tick the label shows the bare length; ticks add the "Tempo Restante: "
    // prefix.
    EXPECT_EQ(screen->temporestante->text(), u"00:03:00"_s);
    EXPECT_EQ(screen->AbProgress->maximum(), 180);
    // VarTempo is the countdown's end, 180 s past the virtual now at its start; a repeated pac
    // marker must not move it.
    const QDateTime zero = app.clock.now().addSecs(180);
    EXPECT_EQ(screen->VarTempo, zero);
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(screen->temporestante->text(), u"Tempo Restante: 00:02:57"_s);

    release(u"2"_s);
    ASSERT_TRUE(status(kWriting));
    // The FDL marker arms the short-output check.
    EXPECT_TRUE(screen->KillRewriter->isActive());
    // The bar's 3 equals the ticks given so far; a second start would have reset it.
    EXPECT_EQ(screen->AbProgress->value(), 3) << "the second \"Loading pac file ...\" started nothing";
    EXPECT_EQ(screen->VarTempo, zero);

    release(u"3"_s);
    ASSERT_TRUE(status(kFailing));
    release(u"4"_s);
    ASSERT_TRUE(workerDone());
    EXPECT_EQ(app.modals.messages(), QStringList{kSuccess}) << "the pass counts, whatever failed before it";
    EXPECT_TRUE(api->GoodEnd);
}

TEST(FeaturePhoneScreenFailures, AToolThatDoesNotPassEndsTheRunWithAFailure)
{
    const struct
    {
        const char *name;
        QStringList script;
        // noTool points the tool folder at a path with nothing in it; noFirmware removes the
        // unpacked firmware.
        bool noTool = false, noFirmware = false;
    } cases[] = {
        {"the pass in another letter case", {u"print Download Passed"_s}},
        {"only failures", {u"print FDL"_s, u"print DownLoad Failed"_s, u"exit 1"_s}},
        {"no firmware unpacked", {u"exit 1"_s}, false, true},
        {"no tool to start", {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PhoneWorld t;
        t.script(c.script);
        if (c.noFirmware)
            QDir(t.api->ISODir() + u"10"_s).removeRecursively();
        if (c.noTool)
            t.api->RewriterPlace = t.app.world.folder() + u"/no tool/"_s;
        t.screen->FormActivate();
        ASSERT_TRUE(t.workerDone());
        EXPECT_EQ(t.app.modals.messages(), QStringList{kFailure});
        EXPECT_EQ(t.errorCode(), u"003"_s);
        EXPECT_EQ(t.report().status, u"7"_s);
        EXPECT_EQ(t.report().ultimaacao, u"24"_s);
        EXPECT_TRUE(t.report().log.endsWith(u"Firmware não regravado\r\n"_s));
        EXPECT_FALSE(t.api->GoodEnd);
        // A failure ends the application, unlike the success, which goes on to its own screen.
        EXPECT_TRUE(rq::gui::applicationTerminated());
        if (c.noFirmware) {
            // Without firmware the tool still runs, with an empty word where the pac path goes,
            // and its exit 1 is the failure.
            EXPECT_EQ(t.toolArguments(), (QStringList{u"-C"_s, u"-pac"_s, QString()}));
        }
        // The failures come through the screen's own failure end, with nothing recorded as an
        // error.
        EXPECT_TRUE(t.app.errors.texts().isEmpty()) << t.app.errors.texts().join(u'\n').toStdString();
    }
}

TEST(FeaturePhoneScreenReads, WhatWaitsIsReadInPiecesOfAtMost2400Bytes)
{
    const struct
    {
        int bytes;
        QString memo;
    } cases[] = {
        {2400, QString(2400, u'x') + u"\n"_s},
        {2401, QString(2400, u'x') + u"\nx\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        PhoneWorld t;
        // The tool goes on only once the memo shows what it wrote: a worker that waited
        // on the pipe for more would never show it.
        t.script({u"write "_s + QString(c.bytes, u'x'), t.waitFor(u"shown"_s), u"print DownLoad Passed"_s});
        t.screen->FormActivate();
        // Waits until the memo is as long as expected, then compares exactly, so another split of
        // the output would show as a different text.
        ASSERT_TRUE(t.until([&] { return t.screen->Memo1->toPlainText().size() >= c.memo.size(); }));
        EXPECT_EQ(t.screen->Memo1->toPlainText(), c.memo);
        t.release(u"shown"_s);
        ASSERT_TRUE(t.workerDone());
        EXPECT_EQ(t.app.modals.messages(), QStringList{kSuccess});
    }
}

TEST(FeaturePhoneScreenShortOutput, ASecondAfterFdlTooShortAnOutputEndsTheDownloader)
{
    // The memo's text counts each line break as CR LF: the piece and its own.
    for (const int memoLength : {699, 700}) {
        SCOPED_TRACE(memoLength);
        PhoneWorld t;
        rq::test::FakeTool taskkill(t.app.world.windowsFolder() + u"/system32"_s, u"taskkill.exe"_s);
        // memoLength - 5 dots and FDL with no line end, read as one piece, give a memo of that
        // text plus CR LF: for 699, 694 + 3 + 2 = 699.
        t.script({u"write "_s + QString(memoLength - 5, u'.') + u"FDL"_s, t.waitFor(u"done"_s)});
        t.screen->FormActivate();
        ASSERT_TRUE(t.status(kWriting));
        EXPECT_EQ(rq::core::memoTextLength(t.screen->Memo1->toPlainText()), memoLength);
        // The check keeps the day-long interval that PhoneWorld set, so the test calls its slot by
        // hand.
        EXPECT_EQ(t.screen->KillRewriter->interval(), 24 * 3600 * 1000);
        t.screen->KillRewriterTimer();
        // Its one run stops the timer, so the check never repeats.
        EXPECT_FALSE(t.screen->KillRewriter->isActive()) << "once";
        // 699 is too short and must bring one kill; at 700 none may come, and killsAfter then
        // waits only its 200 ms.
        const auto kills = killsAfter(taskkill, memoLength < 700 ? 1 : 0);
        if (memoLength < 700) {
            ASSERT_EQ(kills.size(), 1);
            EXPECT_EQ(kills[0].arguments, kDownloaderKill);
        } else {
            EXPECT_TRUE(kills.isEmpty());
        }
        // Lets the tool end, so the worker can finish before the world is torn down.
        t.release(u"done"_s);
        ASSERT_TRUE(t.workerDone());
    }
}

TEST_F(FeaturePhoneScreen, FromThe180thTickOnEveryTickEndsTheDownloader)
{
    rq::test::FakeTool taskkill(app.world.windowsFolder() + u"/system32"_s, u"taskkill.exe"_s);
    script({u"print Loading pac file ..."_s, waitFor(u"done"_s)});
    screen->FormActivate();
    ASSERT_TRUE(status(kChecking));
    // 179 ticks fill the bar to 179 with no kill, as countdownEndsDownloader(179) is false.
    for (int i = 0; i < 179; ++i)
        tick();
    EXPECT_EQ(screen->AbProgress->value(), 179);
    // The 180th tick shows zero and ends the downloader; the 181st ends it again.
    tick();
    EXPECT_EQ(screen->temporestante->text(), u"Tempo Restante: 00:00:00"_s);
    tick();
    const auto kills = killsAfter(taskkill, 2);
    ASSERT_EQ(kills.size(), 2) << "the 180th and the 181st";
    EXPECT_EQ(kills[1].arguments, kDownloaderKill);
    EXPECT_TRUE(app.modals.messages().isEmpty()) << "the countdown ends nothing by itself";

    // The failure comes only once the tool itself ends without a pass.
    release(u"done"_s);
    ASSERT_TRUE(workerDone());
    EXPECT_EQ(app.modals.messages(), QStringList{kFailure});
}

TEST_F(FeaturePhoneScreen, CancelBeforeTheCountdownEndsTheToolsAndTheWorkerHandsOverAFailure)
{
    // With the world's system tools in place, the cancel's kills end the tool, which would
    // otherwise wait 20 s on a flag never written.
    rq::test::installSystemTools(app.world);
    script({u"print Detecting download device ..."_s, waitFor(u"never"_s)});
    screen->FormActivate();
    ASSERT_TRUE(status(kAwaiting));
    // Emitting clicked runs the button's handler just as a click would.
    emit screen->BtnSairSemRegravar->clicked();
    EXPECT_TRUE(screen->FlagAbort);
    ASSERT_TRUE(workerDone());
    // A cancel before the countdown ends as a failure with code 003, not as a cancel.
    EXPECT_EQ(app.modals.messages(), QStringList{kFailure});
    EXPECT_EQ(errorCode(), u"003"_s);
    EXPECT_EQ(report().status, u"7"_s);
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_TRUE(tools.waitUntilAllEnded());
}

TEST(FeaturePhoneScreenCancel, DuringTheCountdownTheFirstOfTheTwoEndsRunsAndOnlyIt)
{
    for (const bool tickFirst : {true, false}) {
        SCOPED_TRACE(tickFirst ? "the countdown's tick first" : "the worker's failure first");
        PhoneWorld t;
        // A taskkill that ends nothing keeps the tool running past the tick.
        std::unique_ptr<rq::test::FakeTool> idleTaskkill;
        // With a taskkill that only records, the tool and worker keep running and the tick handles
        // the cancel first; with the system tools the kill ends the tool, and the worker's failure
        // comes first.
        if (tickFirst)
            idleTaskkill = std::make_unique<rq::test::FakeTool>(t.app.world.windowsFolder() + u"/system32"_s,
                                                                u"taskkill.exe"_s);
        else
            rq::test::installSystemTools(t.app.world);
        t.script({u"print Loading pac file ..."_s, t.waitFor(u"never"_s)});
        t.screen->FormActivate();
        ASSERT_TRUE(t.status(kChecking));
        emit t.screen->BtnSairSemRegravar->clicked();
        if (tickFirst) {
            // The tick after the cancel shows the cancel with code 011 and status 8.
            t.tick();
            EXPECT_EQ(t.app.modals.messages(), QStringList{kCancelled});
            EXPECT_EQ(t.errorCode(), u"011"_s);
            EXPECT_EQ(t.report().status, u"8"_s);
            EXPECT_EQ(t.report().ultimaacao, u"13"_s);
            EXPECT_TRUE(t.report().log.contains(u"Cancelado pelo usuário"_s));
            // Lets the tool end, so the worker's late failure comes and must show nothing more.
            t.release(u"never"_s);
        }
        ASSERT_TRUE(t.workerDone());
        // A tick after the worker ended must add no second message, whichever end came first.
        t.tick();
        const QString first = tickFirst ? kCancelled : kFailure;
        EXPECT_EQ(t.app.modals.messages(), QStringList{first});
        EXPECT_EQ(t.errorCode(), tickFirst ? u"011"_s : u"003"_s);
        EXPECT_FALSE(t.screen->ticktempo->isActive());
        EXPECT_TRUE(rq::gui::applicationTerminated());
    }
}

TEST_F(FeaturePhoneScreen, AScreenGoneBeforeItsToolEndsLeavesNoWorkerBehind)
{
    script({u"print Loading pac file ..."_s, waitFor(u"never"_s)});
    screen->FormActivate();
    ASSERT_TRUE(status(kChecking));
    // One worker thread, named SpdtThread, follows the tool.
    EXPECT_EQ(threadsNamed("SpdtThread"), 1);
    app.stop(); // the worker still follows the tool, and may be waiting for the screen
    // Stopping the application with the tool still waiting must still end that thread, within
    // threadsGone's 10 s.
    EXPECT_TRUE(threadsGone("SpdtThread"));
    EXPECT_TRUE(app.modals.messages().isEmpty());
}
