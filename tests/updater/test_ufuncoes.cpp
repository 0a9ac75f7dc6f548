// The self-updater's pass, run in this process on a test world with a virtual clock.
// The assistant is played by a fake tool under its own name; the world keeps the pass
// from ending any assistant but the world's.

#include "tests/updater/updaterworld.h"

#include "platform/process.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/virtualclock.h"
#include "tests/support/zipfixture.h"
#include "updater/ufuncoes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using rq::test::FakeTool;
using rq::test::Rar4Entry;
using rq::test::Rar4Writer;
using rq::test::UpdaterWorld;

namespace {

using Versions = QMap<QString, QString>;

// Each test gets a fresh UpdaterWorld, a virtual clock and a fake assistant in the program folder.
class RenvoltPass : public ::testing::Test
{
  protected:
    // Returns a pass wired to the virtual clock, so its waits add to clock.waitedMs() rather than
    // taking real time, and names the fake assistant as the program to end and start.
    rq::updater::RenvoltPass pass()
    {
        rq::updater::RenvoltPass p;
        p.clock = &clock;
        p.assistantExe = assistant.exeName();
        return p;
    }
    void run() { rq::updater::RunRenvolt(pass()); }

    // Waits up to five seconds for at least count recorded runs and returns every run seen. The
    // list may be shorter, which lets the caller's size check report the shortfall.
    QList<FakeTool::Run> assistantRuns(int count = 1) const
    {
        return UpdaterWorld::runsOnceStarted(assistant, count);
    }

    // Exactly one start, checked for its working folder, window state and arguments.
    void expectAssistantStartedFromTheProgramFolder() const
    {
        const QList<FakeTool::Run> runs = assistantRuns();
        ASSERT_EQ(runs.size(), 1);
        w.expectStartedFromTheProgramFolder(runs[0]);
    }

    QString inProgram(const QString &relative) const { return w.programFolder() + relative; }
    QString inData(const QString &relative) const { return w.dataFolder() + relative; }

    UpdaterWorld w;
    rq::test::VirtualClock clock;
    // Declared after w because members initialize in declaration order, so w's folders already
    // exist when this member uses them.
    FakeTool assistant{w.programFolder(), u"RaverizivaQuelmora.exe"_s};
};

// An entry carrying the host value these Unix-style cases need. With link set, data is what the
// link points to, as in the "a link out" case.
Rar4Entry unixEntry(const QByteArray &name, const QByteArray &data, bool link = false)
{
    Rar4Entry e;
    e.name = name;
    e.data = data;
    e.hostOS = 3;
    e.link = link;
    return e;
}

} // namespace

TEST_F(RenvoltPass, InstallsEachArchiveWhereItsLineSaysAndRecordsItsVersion)
{
    w.writeArchive(u"RaverizivaQuelmora.qelr"_s,
                   Rar4Writer().file("fonts\\New.ttf", "font").file("noimg.jpg", "jpg"));
    w.writeArchive(u"Zedivid.qelr"_s, "Zedivid.qel", "catalogue");
    w.writeArchive(u"drivers.qelr"_s, "SoftwareDrivers\\a.inf", "inf");
    w.writeArchive(u"extra.QELR"_s, "extra.txt", "extra");
    // The second field picks the destination. With 0 the archive unpacks into the program folder;
    // with 1 or an empty field it unpacks into the data folder. The third field ("x") does not
    // move the first archive. The fourth field is recorded as the version under the archive name
    // with every lowercase ".qelr" removed, so "extra.QELR" keeps its full name.
    w.writeList("RaverizivaQuelmora.qelr,0,x,1001\r\nZedivid.qelr,1,,1002\r\ndrivers.qelr,,,1003\r\n"
                "extra.QELR,0,,1004\r\n");

    run();

    EXPECT_EQ(UpdaterWorld::contents(inProgram(u"fonts/New.ttf"_s)), "font");
    EXPECT_EQ(UpdaterWorld::contents(inProgram(u"noimg.jpg"_s)), "jpg");
    EXPECT_EQ(UpdaterWorld::contents(inProgram(u"extra.txt"_s)), "extra");
    EXPECT_EQ(UpdaterWorld::contents(inData(u"Zedivid.qel"_s)), "catalogue");
    EXPECT_EQ(UpdaterWorld::contents(inData(u"SoftwareDrivers/a.inf"_s)), "inf");
    EXPECT_EQ(UpdaterWorld::recordedVersions(), (Versions{{u"RaverizivaQuelmora"_s, u"1001"_s},
                                                          {u"Zedivid"_s, u"1002"_s},
                                                          {u"drivers"_s, u"1003"_s},
                                                          {u"extra.QELR"_s, u"1004"_s}}));
    // Nothing is cleaned up: the next normal end of the assistant removes the work folder.
    EXPECT_TRUE(QFile::exists(inData(u"Softwareupdate.qel"_s)));
    // All four archives are still in the work folder; the pass deletes none of them.
    EXPECT_EQ(UpdaterWorld::tree(w.workFolder()).size(), 4);
    expectAssistantStartedFromTheProgramFolder();
}

TEST_F(RenvoltPass, AnArchiveListedTwiceKeepsTheLaterVersion)
{
    w.writeArchive(u"a.qelr"_s, "a.txt", "a");
    // Both lines install the same archive, one into each folder. The registry value is written
    // twice, and the later line's 1002 is kept.
    w.writeList("a.qelr,0,,1001\r\na.qelr,1,,1002\r\n");
    run();
    EXPECT_EQ(UpdaterWorld::contents(inProgram(u"a.txt"_s)), "a");
    EXPECT_EQ(UpdaterWorld::contents(inData(u"a.txt"_s)), "a");
    EXPECT_EQ(UpdaterWorld::recordedVersions(), (Versions{{u"a"_s, u"1002"_s}}));
}

TEST_F(RenvoltPass, AnEmptyLineRecordsNothingAndALoneNameAnEmptyVersion)
{
    w.writeArchive(u"only.qelr"_s, "only.txt", "only");
    // Empty lines install and record nothing. The lone name has an empty destination field, so it
    // unpacks into the data folder, and its empty version is still recorded.
    w.writeList("\r\nonly.qelr\r\n\r\n");
    run();
    EXPECT_EQ(UpdaterWorld::contents(inData(u"only.txt"_s)), "only");
    EXPECT_EQ(UpdaterWorld::recordedVersions(), (Versions{{u"only"_s, QString()}}));
    expectAssistantStartedFromTheProgramFolder();
}

TEST_F(RenvoltPass, WithoutAListNothingIsInstalledAndTheAssistantStillStarts)
{
    w.writeArchive(u"a.qelr"_s, "a.txt", "a");
    // The archive is present but no list file exists, so nothing tells the pass to install it; the
    // assistant is still started.
    run();
    EXPECT_TRUE(UpdaterWorld::recordedVersions().isEmpty());
    EXPECT_TRUE(UpdaterWorld::tree(w.dataFolder()).isEmpty());
    expectAssistantStartedFromTheProgramFolder();
}

TEST_F(RenvoltPass, AnArchiveThatIsMissingOrBrokenIsNotRecordedAndTheRestGoesOn)
{
    Rar4Writer broken;
    broken.file("broken.txt", "data").last().badCrc = true;
    w.writeArchive(u"broken.qelr"_s, broken);
    rq::test::TestWorld::writeFile(w.workFolder() + u"junk.qelr"_s, "not an archive at all");
    w.writeArchive(u"good.qelr"_s, "good.txt", "good");
    // The missing file, the archive with a bad CRC and the file that is no archive each fail on
    // their own line, and the loop goes on; only good.qelr is installed and recorded.
    w.writeList("missing.qelr,0,,1001\r\nbroken.qelr,0,,1002\r\njunk.qelr,0,,1003\r\ngood.qelr,0,,1004\r\n");
    run();
    EXPECT_EQ(UpdaterWorld::recordedVersions(), (Versions{{u"good"_s, u"1004"_s}}));
    EXPECT_EQ(UpdaterWorld::contents(inProgram(u"good.txt"_s)), "good");
    expectAssistantStartedFromTheProgramFolder();
}

TEST_F(RenvoltPass, NothingIsWrittenOutsideTheDestination)
{
    // The destination is the data folder; everything else below the user's data is
    // outside, and so is the link that points there from inside.
    const QString outside = w.world.localAppData() + u"/outside"_s;
    QDir().mkpath(outside);
    // Four ways out of the data folder: parent steps with either separator, an absolute path, and
    // a link whose target lies outside. Each case is packed after a harmless inside.txt in the
    // same archive.
    const QList<std::pair<const char *, Rar4Entry>> cases{
        {"a parent step", unixEntry("../outside/evil.txt", "x")},
        {"a parent step, Windows style",
         [] {
             Rar4Entry e;
             e.name = "sub\\..\\..\\outside\\evil.txt";
             e.data = "x";
             return e;
         }()},
        {"an absolute name", unixEntry(outside.toUtf8() + "/evil.txt", "x")},
        {"a link out", unixEntry("out", "../outside", true)},
    };
    QByteArray list;
    int n = 0;
    for (const auto &[why, entry] : cases) {
        const QString name = u"evil%1.qelr"_s.arg(++n);
        w.writeArchive(name, Rar4Writer().file("inside.txt", "in").add(entry));
        // Destination 1 is the data folder; the versions run 1001 to 1004 with n.
        list += name.toUtf8() + ",1,," + QByteArray::number(1000 + n) + "\r\n";
    }
    w.writeList(list);
    run();
    EXPECT_TRUE(UpdaterWorld::tree(outside).isEmpty());
    // inside.txt is written (each archive writes it again), yet no version is recorded. An archive
    // holding any refused entry is therefore not recorded even when its other entries were
    // unpacked.
    EXPECT_EQ(UpdaterWorld::tree(w.world.localAppData()),
              (QStringList{u"RaverizivaQuelmora/"_s, u"RaverizivaQuelmora/Softwareupdate.qel"_s,
                           u"RaverizivaQuelmora/inside.txt"_s, u"outside/"_s}));
    EXPECT_TRUE(UpdaterWorld::recordedVersions().isEmpty());
}

TEST_F(RenvoltPass, AnArchiveNameWithAFolderIsRefused)
{
    // Each name points at a real archive, which must stay unopened.
    const QList<std::pair<QString, QString>> cases{
        {u"../outside.qelr"_s, w.world.temp() + u"/outside.qelr"_s},
        {u"sub/inner.qelr"_s, w.workFolder() + u"sub/inner.qelr"_s},
        {u"sub\\inner.qelr"_s, w.workFolder() + u"sub/inner.qelr"_s},
        {w.world.folder() + u"/absolute.qelr"_s, w.world.folder() + u"/absolute.qelr"_s},
        {u".."_s, QString()}, // the "temp" folder
    };
    QByteArray list;
    for (const auto &[name, where] : cases) {
        // The ".." case has no archive to write; only its list line is added.
        if (!where.isEmpty()) {
            QDir().mkpath(QFileInfo(where).path());
            Rar4Writer().file("unwanted.txt", "x").write(where);
        }
        list += name.toUtf8() + ",0,,1001\r\n";
    }
    w.writeList(list);
    run();
    EXPECT_TRUE(UpdaterWorld::recordedVersions().isEmpty());
    EXPECT_FALSE(QFile::exists(inProgram(u"unwanted.txt"_s)));
    expectAssistantStartedFromTheProgramFolder();
}

// Another user of the machine, who can write to the shared temporary folder, leaves an
// archive of their own for the updater to unpack into the program folder.
TEST(RenvoltAgainstOthers, TakesArchivesOnlyFromAWorkFolderOfTheUsersOwn)
{
    // Each case builds its own world, clock and fake assistant, so no case sees another's files.
    enum class Attack { ArchiveIsALink, WorkFolderIsALink, OthersMayWriteThere, MadeByAnotherUser };
    for (Attack attack : {Attack::ArchiveIsALink, Attack::WorkFolderIsALink, Attack::OthersMayWriteThere,
                          Attack::MadeByAnotherUser}) {
        SCOPED_TRACE(int(attack));
        UpdaterWorld w;
        rq::test::VirtualClock clock;
        FakeTool assistant{w.programFolder(), u"RaverizivaQuelmora.exe"_s};
        const QString theirs = w.world.folder() + u"/theirs/"_s;
        const QString listed = u"RaverizivaQuelmora.qelr"_s;
        const Rar4Writer archive = Rar4Writer().file("trusted-ca.pem", "their certificate");
        switch (attack) {
        case Attack::ArchiveIsALink:
            QDir().mkpath(theirs);
            archive.write(theirs + listed);
            // The listed archive in the work folder is a link to a file in a folder outside it.
            ASSERT_TRUE(QFile::link(theirs + listed, w.workFolder() + listed));
            break;
        case Attack::WorkFolderIsALink:
            QDir().mkpath(theirs);
            archive.write(theirs + listed);
            QDir(w.workFolder()).removeRecursively();
            // chopped(1) drops the trailing separator so the link is created at the work folder's
            // own path, after the real folder is removed.
            ASSERT_TRUE(QFile::link(theirs, w.workFolder().chopped(1)));
            break;
        case Attack::OthersMayWriteThere:
            w.writeArchive(listed, archive);
            // In Qt's permission flags 0x7777 sets read, write and execute for owner, user, group
            // and others, so other users may write to the work folder.
            QFile::setPermissions(w.workFolder(), QFile::Permissions(0x7777));
            break;
        case Attack::MadeByAnotherUser:
            w.writeArchive(listed, archive);
            // Changing a folder's owner needs root; without it this case is skipped rather than
            // failed.
            if (!rq::test::TestWorld::giveToAnotherUser(w.workFolder()))
                GTEST_SKIP() << "only root can give a folder to another user";
            break;
        }
        w.writeList("RaverizivaQuelmora.qelr,0,,1001\r\n");

        rq::updater::RenvoltPass pass;
        pass.clock = &clock;
        pass.assistantExe = assistant.exeName();
        rq::updater::RunRenvolt(pass);

        // In every case nothing reaches the program folder and no version is recorded, yet the
        // assistant is still started once from the program folder.
        EXPECT_FALSE(QFile::exists(w.programFolder() + u"trusted-ca.pem"_s));
        EXPECT_TRUE(UpdaterWorld::recordedVersions().isEmpty());
        const QList<FakeTool::Run> runs = UpdaterWorld::runsOnceStarted(assistant, 1);
        ASSERT_EQ(runs.size(), 1);
        w.expectStartedFromTheProgramFolder(runs[0]);
    }
}

TEST_F(RenvoltPass, WithoutAWorkFolderNothingIsInstalled)
{
    // The archive also lies in the current folder, where a name without a work folder
    // in front of it would find it.
    w.writeArchive(u"a.qelr"_s, "a.txt", "a");
    w.writeList("a.qelr,0,,1001\r\n");
    const QString before = QDir::currentPath();
    // The current folder is the work folder, so a relative archive name resolved against it would
    // find a.qelr even when the pass has no work folder.
    ASSERT_TRUE(QDir::setCurrent(w.workFolder()));
    int passes = 0;
    // The serial stays empty during the second round as well, so that round has both causes.
    for (const char *why : {"no serial number", "no management service"}) {
        if (qstrcmp(why, "no serial number") == 0)
            w.world.setSerialNumber(QString());
        else
            w.world.stopWmiService();
        run();
        EXPECT_TRUE(UpdaterWorld::recordedVersions().isEmpty()) << why;
        EXPECT_FALSE(QFile::exists(inProgram(u"a.txt"_s))) << why;
        // The next pass ends this assistant: let it start first.
        EXPECT_EQ(assistantRuns(++passes).size(), passes) << why;
    }
    // Restores the current folder and the service for the tests that follow.
    QDir::setCurrent(before);
    w.world.startWmiService();
}

TEST_F(RenvoltPass, LooksForTheAssistantOnceASecondForAtMostFiveSeconds)
{
    struct Case
    {
        const char *why;
        int answersTrue; // how many checks find it still running
        quint32 waitedMs;
        int kills;
    };
    // The numbers fit one end before any wait, then up to five rounds of waiting a second,
    // checking, and ending again while it runs. With two true answers: end, wait, true, end, wait,
    // true, end, wait, false gives 3 ends and 3000 ms. With answers that never turn false it gives
    // 6 ends and 5000 ms.
    const QList<Case> cases{
        {"none running, or gone at the first end", 0, 1000, 1},
        {"gone after two more tries", 2, 3000, 3},
        {"never gone", 1000, 5000, 6},
    };
    for (const Case &c : cases) {
        rq::test::VirtualClock virtualClock;
        rq::updater::RenvoltPass p = pass();
        p.clock = &virtualClock;
        int kills = 0;
        int checks = 0;
        QList<quint32> killedAt;
        p.killTask = [&](const QString &name) {
            EXPECT_EQ(name, assistant.exeName());
            ++kills;
            killedAt.append(virtualClock.tickCount());
        };
        // True for the first answersTrue checks, false afterwards.
        p.processExists = [&](const QString &) { return checks++ < c.answersTrue; };
        rq::updater::EndAssistant(p);
        EXPECT_EQ(virtualClock.waitedMs(), c.waitedMs) << c.why;
        EXPECT_EQ(virtualClock.waits(), int(c.waitedMs / 1000)) << c.why;
        EXPECT_EQ(kills, c.kills) << c.why;
        // The virtual clock reads 1000 before any wait, so the first end happens at once.
        EXPECT_EQ(killedAt.value(0), 1000u) << c.why; // the first end comes before any wait
    }
}

TEST_F(RenvoltPass, EndsARunningAssistantWhateverItsNamesCase)
{
    const qint64 pid = UpdaterWorld::startStubbornAssistant(assistant);
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(Tfuncao::processExists(assistant.exeName().toLower()));

    rq::updater::RenvoltPass p = pass();
    // The name is lower-cased, yet the running assistant is still found and ended, well inside the
    // five-second limit.
    p.assistantExe = assistant.exeName().toLower();
    rq::updater::EndAssistant(p);
    EXPECT_TRUE(rq::test::waitUntilGone(pid));
    EXPECT_LT(clock.waitedMs(), 5000u);
    EXPECT_FALSE(Tfuncao::processExists(assistant.exeName()));
}

TEST_F(RenvoltPass, AnAssistantThatCannotBeEndedHoldsTheUpdateBackFiveSecondsOnly)
{
    // Here every process can be ended by its owner; one that stays is one whose ending
    // does not work, as for another user's process.
    const qint64 pid = UpdaterWorld::startStubbornAssistant(assistant);
    ASSERT_NE(pid, 0);
    w.writeArchive(u"a.qelr"_s, "a.txt", "a");
    w.writeList("a.qelr,0,,1001\r\n");

    rq::updater::RenvoltPass p = pass();
    // Ending does nothing here, so the pass waits the full five seconds. It then installs and
    // records anyway and starts a second assistant while the first still runs.
    p.killTask = [](const QString &) {};
    rq::updater::RunRenvolt(p);

    EXPECT_EQ(clock.waitedMs(), 5000u);
    EXPECT_TRUE(rq::test::isRunning(pid));
    EXPECT_EQ(UpdaterWorld::recordedVersions(), (Versions{{u"a"_s, u"1001"_s}}));
    EXPECT_EQ(assistantRuns(2).size(), 2);
}

TEST_F(RenvoltPass, UnzipKeepsTheArchivesFoldersAndAFailureLeavesTheResultFalse)
{
    const QString archive = w.workFolder() + u"extra.zip"_s;
    rq::test::writeZip(archive, {{u"Bin/tool.ini"_s, "[tool]"}});
    const QString target = w.world.folder() + u"/unzipped/"_s;
    Tfuncao f;
    // The same Tfuncao object is used twice, so the false after the second call shows that a
    // failure sets the flag back after a success.
    f.Unzip(archive, target);
    EXPECT_TRUE(f.WasUnRarSucecess);
    EXPECT_EQ(UpdaterWorld::contents(target + u"Bin/tool.ini"_s), "[tool]");

    rq::test::TestWorld::writeFile(archive, "not a zip");
    f.Unzip(archive, target);
    EXPECT_FALSE(f.WasUnRarSucecess);
}
