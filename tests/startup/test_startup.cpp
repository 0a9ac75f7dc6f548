/*
 * Google Test cases that run the assistant's start-up inside an Assistant harness and check what
 * it leaves behind: the work folders under temp, the registry key, the database connections, the
 * survey values, the main window and how the run ends. Each test builds an Assistant, sets the
 * test world (serial number, memory, processors, planted folders) before start(), then inspects
 * app.forms and the recorded error boxes and modal messages. Several cases make start-up refuse: a
 * link or foreign-owned folder below temp, or missing or wrongly keyed databases. In each of them
 * start-up stops early, yet the main window is still created.
 */
#include "platform/process.h"
#include "platform/registry.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/dialogs/uformEncerrando.h"
#include "system/gui/application.h"
#include "system/gui/drawing.h"
#include "system/startup/formunits.h"
#include "system/startup/uprincipal.h"
#include "tests/support/assistant.h"
#include "tests/support/fakeprocess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;
using rq::test::Assistant;
using rq::test::FakeTool;

TEST(StartUp, FirstStartOnANewPc)
{
    Assistant app;
    // The serial number names the hidden work folder, as the hiddenDir check below shows: temp,
    // then "/", the serial and "/".
    app.world.setSerialNumber(u"00330-80000-00000-AA123"_s);
    app.start();
    TUAPI *api = app.forms.UAPI;
    ASSERT_NE(api, nullptr);
    // The recorded error texts are joined into the failure message, so a failing run shows every
    // error box at once.
    EXPECT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();

    const QString temp = app.world.temp();
    EXPECT_EQ(api->hiddenDir(), temp + u"/00330-80000-00000-AA123/"_s);
    for (const QString &folder :
         {api->Tempdir(), api->ImgDir(), api->ISODir(), api->dataDir(), api->hiddenDir(), api->DriverDir()})
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    // The tool folder is made and then cleared again with everything in it.
    EXPECT_FALSE(QDir(api->SoftRewritersDir()).exists());
    EXPECT_FALSE(QDir(api->updatePath()).exists());

    EXPECT_TRUE(rq::Registry().keyExists(u"SOFTWARE\\RaverizivaQuelmora"_s));
    EXPECT_FALSE(api->GetIsCpfDone());
    EXPECT_FALSE(api->GetIsdriverAlreadyInstalled());
    EXPECT_FALSE(api->IsHomologacao);
    // Both the base connection and the "radical" dataset are open only if the databases copied by
    // the Assistant constructor opened.
    EXPECT_TRUE(app.forms.dm->adoConnBase.Connected());
    EXPECT_TRUE(app.forms.dm->radical.Active());
    EXPECT_EQ(api->OSInfo(), u"Debian GNU/Linux 12 (bookworm) - 64 bits"_s);
    EXPECT_EQ(api->ExecVersion(), QString()) << "a test binary carries no stamp";
}

TEST(StartUp, NoSerialNumberFormsNoWorkFolder)
{
    Assistant app;
    // An empty serial number leaves hiddenDir and SoftRewritersDir empty; the temp checks below
    // show that no folder was cleared through an empty work path.
    app.world.setSerialNumber(QString());
    app.start();
    TUAPI *api = app.forms.UAPI;
    EXPECT_EQ(api->hiddenDir(), QString());
    EXPECT_EQ(api->SoftRewritersDir(), QString());
    EXPECT_TRUE(QDir(app.world.temp()).exists()) << "the temporary folder itself is never deleted";
    EXPECT_TRUE(QDir(api->Tempdir()).exists());
}

TEST(StartUp, ClearingTheToolFolderEndsAFlashingToolStillRunningFromIt)
{
    Assistant app;
    app.world.setSerialNumber(u"SN-TOOLS"_s);
    rq::test::installSystemTools(app.world);
    // The tool folder path is built by hand from temp and the serial, because api does not exist
    // until start() runs.
    const QString tools = app.world.temp() + u"/SN-TOOLS/SoftRewriters/"_s;
    FakeTool tool(tools + u"Rockchip"_s, u"FactoryTool.exe"_s); // left running by an earlier run
    // The tool waits for a file that is never made, so it keeps running until something ends it or
    // its 10000 wait runs out.
    tool.waitForFile(app.world.folder() + u"/never"_s, 10000);
    ASSERT_TRUE(rq::startNoWait(rq::StartInfo(tool.path())));
    // waitForStart yields the process id; 0 would mean the tool never came up.
    const qint64 pid = tool.waitForStart();
    ASSERT_NE(pid, 0);
    app.start();
    EXPECT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
    EXPECT_FALSE(QDir(tools).exists());
    EXPECT_TRUE(rq::test::waitUntilGone(pid)) << "removing its folder is not enough: the tool is ended";
    // A cleanup only, so a failed expectation does not leave the tool process running after the
    // test.
    if (rq::test::isRunning(pid))
        ::kill(pid_t(pid), SIGKILL);
}

// Another user of the machine prepares the folders that the assistant keeps below
// "temp", or plants links there, before the assistant starts.
TEST(StartUp, AFolderBelowTempThatIsALinkOrAnotherUsersEndsTheStartUpAndNothingIsTouched)
{
    struct Case
    {
        const char *what;
        QString planted;  // below the world's "temp" folder; empty: "temp" itself
        bool link = true; // to the victim's home; else a folder of another user's
    };
    // Each case plants either a symbolic link to the victim's home or a folder owned by another
    // user at one of the paths start-up prepares.
    const Case cases[] = {
        {"the tool folder is a link to someone's home", u"/SN-9/SoftRewriters"_s},
        {"the work folder is a link to someone's home", u"/SN-9"_s},
        {"the picture cache is a link to someone's home", u"/RaverizivaQuelmora/ImageCache"_s},
        {"temp is a link to someone's home", QString()},
        {"the work folder was made by another user", u"/SN-9"_s, false},
        {"the tool folder was made by another user", u"/SN-9/SoftRewriters"_s, false},
        {"temp was made by another user", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Assistant app;
        app.world.setSerialNumber(u"SN-9"_s);
        // The victim's home holds exactly two entries, so anything made through a link shows up in
        // the entry count below.
        const QString victim = app.world.folder() + u"/home/victim"_s;
        rq::test::TestWorld::writeFile(victim + u"/.bashrc"_s, "alias ls='ls --color'\n");
        rq::test::TestWorld::writeFile(victim + u"/Documentos/carta.odt"_s, "carta");
        const QString planted = app.world.temp() + c.planted;
        // Only the parent is made; the planted path itself must stay free for the link or the
        // foreign folder.
        QDir().mkpath(QFileInfo(planted).path());
        if (c.link) {
            // QFile::link does not replace an existing entry, so whatever already sits at the
            // planted path, temp included, is removed first.
            QDir(planted).removeRecursively();
            ASSERT_TRUE(QFile::link(victim, planted));
        } else {
            rq::test::TestWorld::writeFile(planted + u"/theirs.exe"_s, "their program");
            // GTEST_SKIP returns from the whole test body, so the remaining cases are skipped too
            // when the folder cannot be given away.
            if (!rq::test::TestWorld::giveToAnotherUser(planted))
                GTEST_SKIP() << "only root can give a folder to another user";
        }

        app.start();
        // Exactly one error box, and it is the Portuguese security notice naming the folder.
        ASSERT_EQ(app.errors.texts().size(), 1);
        EXPECT_TRUE(app.errors.texts()[0].startsWith(u"Por segurança a pasta "_s))
            << app.errors.texts()[0].toStdString();
        EXPECT_EQ(app.forms.UAPI->WMI(), nullptr) << "the start-up ended at the folders";
        EXPECT_TRUE(QFile::exists(victim + u"/.bashrc"_s));
        EXPECT_TRUE(QFile::exists(victim + u"/Documentos/carta.odt"_s));
        EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2)
            << "nothing is made through the link";
        if (!c.link) {
            EXPECT_TRUE(QFile::exists(planted + u"/theirs.exe"_s));
        }
        ASSERT_NE(app.forms.fp, nullptr) << "the window still comes, to end the run";
    }
}

TEST(StartUp, SurveyRoundsHalvesToEvenAndSurvivesNoNetwork)
{
    struct Case
    {
        quint64 totalKb;
        const char16_t *expected;
    };
    // Totals are in KB and the survey reports MB: 8388608/1024 = 8192 exactly; 1536 KB is 1.5 MB
    // and 2560 KB is 2.5 MB, and both give 2, so halves go to the even neighbour rather than up.
    for (const Case &c : {Case{8388608, u"8192"}, Case{1536, u"2"}, Case{2560, u"2"}}) {
        Assistant app;
        // The free memory is set to half the total; only the total is checked.
        app.world.setMemory(c.totalKb, c.totalKb / 2);
        app.start();
        EXPECT_EQ(app.forms.UAPI->InfoMemoria, QString::fromUtf16(c.expected));
        // Nothing answers at the geolocation host: the place stays empty, start-up goes on.
        EXPECT_EQ(app.forms.UAPI->InfoIp, QString());
        EXPECT_EQ(app.forms.UAPI->InfoCidade, QString());
        // A start time is still recorded although no geolocation answer came.
        EXPECT_NE(app.forms.UAPI->FinitSystemTime, 0u);
    }
}

TEST(StartUp, TestModeChordTurnsOnOnceThenOnlyOff)
{
    // Four runs with the same chord: off at run 0, turned on for run 1, turned off for run 2, and
    // pressing again in run 2 does not turn it back on, giving false, true, false, false.
    std::vector<bool> seen;
    for (int run = 0; run < 4; ++run) {
        Assistant app;
        // The registry of the runs before is kept in the world of each run.
        static QByteArray hive;
        if (!hive.isEmpty())
            rq::test::TestWorld::writeFile(rq::Registry::currentUserHiveFile(), hive);
        app.start();
        seen.push_back(app.forms.UAPI->IsHomologacao);
        // The test-mode label is visible to the window exactly when IsHomologacao is set.
        EXPECT_EQ(app.forms.fp->Lhomologacao->isVisibleTo(app.forms.fp), app.forms.UAPI->IsHomologacao);
        if (run == 3)
            break;
        app.forms.fp->show();
        QTest::keyClick(app.forms.fp, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
        // Every chord press asks for a restart, whether or not it changes the mode.
        EXPECT_TRUE(app.forms.UAPI->restartSystem);
        QFile file(rq::Registry::currentUserHiveFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The hive is read after the chord, so the next run's world starts with what this run
        // wrote.
        hive = file.readAll();
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, false}));
}

TEST(StartUp, AMissingOrWronglyKeyedDatabaseStopsStartUpThereAndTheWindowStillComes)
{
    {
        // Missing skips copying the catalogue and report files, so opening them fails with
        // SQLite's "unable to open database file".
        Assistant app(Assistant::Databases::Missing);
        app.start();
        ASSERT_EQ(app.errors.texts().size(), 1);
        EXPECT_TRUE(app.errors.texts()[0].contains(u"unable to open database file"_s))
            << app.errors.texts()[0].toStdString();
        ASSERT_NE(app.forms.fp, nullptr);
        // The objects created after the controller exist even though start-up stopped at the
        // databases.
        ASSERT_NE(app.forms.DownloadMultipart, nullptr) << "the objects after the controller are created";
        EXPECT_EQ(app.forms.UAPI->WMI(), nullptr) << "start-up ended at the databases";
        EXPECT_EQ(app.forms.UAPI->OSInfo(), QString());
    }
    {
        Assistant app;
        // Another build's databases: the same files under another password.
        QFile catalogue(app.dataDir() + Tdm::CatalogueFileName);
        ASSERT_TRUE(catalogue.open(QIODevice::ReadWrite));
        // Overwriting 64 bytes from offset 100 keeps the file's size but makes it unreadable under
        // the build's key, which SQLite reports as "file is encrypted or is not a database".
        catalogue.seek(100);
        catalogue.write(QByteArray(64, '\x5a'));
        catalogue.close();
        app.start();
        ASSERT_EQ(app.errors.texts().size(), 1);
        EXPECT_TRUE(app.errors.texts()[0].contains(u"file is encrypted or is not a database"_s))
            << app.errors.texts()[0].toStdString();
        EXPECT_NE(app.forms.fp, nullptr);
    }
}

TEST(StartUp, MainWindowShowsTheSurvey)
{
    Assistant app;
    app.world.setProcessors({{u"Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"_s, 64}});
    app.start();
    Tfp *fp = app.forms.fp;
    fp->show();
    // The processor name given to the world is shown upper-cased after "CPU: ".
    EXPECT_EQ(fp->cpu->text(), u"CPU: INTEL(R) CORE(TM) I5-8250U CPU @ 1.60GHZ"_s);
    EXPECT_EQ(fp->memoria->text(), u"Memória: 8192 MB"_s);
    EXPECT_TRUE(fp->disk->text().startsWith(u"Cap do Disco : "_s));
    EXPECT_TRUE(fp->disk->text().endsWith(u" GB"_s));
    EXPECT_EQ(fp->lprotocolo->text(), QString());
    EXPECT_EQ(fp->size(), QSize(1022, 638));
    EXPECT_EQ(fp->panelStage->geometry(), QRect(281, 40, 735, 592));
    rq::test::saveScreenshot(fp, u"main-window"_s);
    // Nothing the start shows is drawn from its SVG: the build rendered all of it. Nor
    // is any picture of the other forms, which each form gets once it is first shown.
    EXPECT_TRUE(rq::gui::picturesDrawnFromSvg().isEmpty())
        << rq::gui::picturesDrawnFromSvg().join(u", "_s).toStdString();
    // if constexpr drops the grab for members that are not widgets, so the same lambda compiles
    // for every entry of RQ_FORMS; grabbing paints a form and any picture it draws from SVG.
    const auto render = [](auto *object) {
        if constexpr (std::is_base_of_v<QWidget, std::remove_pointer_t<decltype(object)>>)
            object->grab();
    };
// RQ_FORMS expands the given macro once per (class, member) of the long-lived objects.
#define RQ_RENDER_FORM(Class, name) render(app.forms.name);
    RQ_FORMS(RQ_RENDER_FORM)
#undef RQ_RENDER_FORM
    EXPECT_TRUE(rq::gui::picturesDrawnFromSvg().isEmpty())
        << rq::gui::picturesDrawnFromSvg().join(u", "_s).toStdString();

    // Test mode is set and its label shown by hand, so the second screenshot shows test mode
    // without a restart.
    app.forms.UAPI->IsHomologacao = true;
    fp->Lhomologacao->show();
    rq::test::saveScreenshot(fp, u"main-window-test-mode"_s);
}

TEST(StartUp, DraggingTheBackgroundMovesTheWindowButAPressOnALabelDoesNot)
{
    Assistant app;
    app.start();
    Tfp *fp = app.forms.fp;
    fp->show();
    const QPoint start = fp->pos();
    // A press and drag that starts on the cpu label must leave the window where it was.
    QTest::mousePress(fp->cpu, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(fp->cpu, QPoint(50, 40));
    QTest::mouseRelease(fp->cpu, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(fp->pos(), start);

    // Events are sent straight to the background picture with their global positions; the move
    // from (10,10) to (40,30) should shift the window by (30,20).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), fp->mapToGlobal(QPointF(10, 10)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(fp->ImgFullScreen, &press);
    // The move carries NoButton as its button but LeftButton in its held buttons, as a real drag
    // does.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), fp->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(fp->ImgFullScreen, &move);
    EXPECT_EQ(fp->pos(), start + QPoint(30, 20));
}

TEST(StartUp, TheCloseButtonEndsTheRunWithoutAQuestion)
{
    Assistant app;
    app.world.setSerialNumber(u"SN-CLOSE"_s);
    app.start();
    Tfp *fp = app.forms.fp;
    fp->show();
    // The work folder is taken before the click, since closing removes it.
    const QString work = app.forms.UAPI->hiddenDir();
    ASSERT_TRUE(QDir(work).exists());
    QTest::mouseClick(fp->Bclose, Qt::LeftButton);
    EXPECT_TRUE(app.modals.messages().isEmpty());
    EXPECT_TRUE(app.forms.SystemDone->isVisible());
    EXPECT_FALSE(QDir(work).exists());
    EXPECT_TRUE(rq::gui::applicationTerminated());
}

TEST(StartUp, TheLongLivedObjectsEndInTheReverseOrderOfTheirCreation)
{
    Assistant app;
    app.start();
    QList<const QObject *> created;
// RQ_FORMS lists the objects in creation order, which the reversal below relies on.
#define RQ_CREATED(Class, name) created << static_cast<const QObject *>(app.forms.name);
    RQ_FORMS(RQ_CREATED)
#undef RQ_CREATED
    ASSERT_EQ(created.size(), 40);
    ASSERT_FALSE(created.contains(nullptr));

    QList<const QObject *> ended;
    for (const QObject *object : created)
        QObject::connect(object, &QObject::destroyed, [&ended](QObject *gone) { ended << gone; });
    app.stop();
    std::reverse(created.begin(), created.end());
    EXPECT_EQ(ended, created);
// After stop every Forms member must read null, not a dangling pointer.
#define RQ_GONE(Class, name) EXPECT_EQ(app.forms.name, nullptr) << #name;
    RQ_FORMS(RQ_GONE)
#undef RQ_GONE
}
