/*
 * Exercises rq::Process and the related start and lookup functions on a POSIX host. There,
 * Windows-named programs are FakeTool scripts inside a TestWorld that supplies folders,
 * environment and system32 tools. Tests start programs, wait for them or read their output, then
 * check exit codes, program lookup order, arguments, working folder, window state, process listing
 * and the reaping of children. The local helpers call waitid with WNOWAIT, so a test can watch a
 * child's state without reaping it; reaping stays the job of the code under test.
 */
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/processes.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using rq::test::FakeTool;

namespace {

class ProcessTest : public ::testing::Test
{
  protected:
    // Fake tools are written into this folder inside the world.
    QString tools() const { return world.folder() + u"/tools"_s; }
    QString file(const QString &name) const { return world.folder() + u'/' + name; }

    rq::test::TestWorld world;
    // Initialized after `world`, which it needs in place.
    const QString system32 = rq::test::installSystemTools(world);
};

// Is `pid` still a child of ours, running or not reaped yet? (Looks without reaping.)
bool isOurChild(qint64 pid)
{
    siginfo_t info{};
    // With WNOHANG and WNOWAIT, waitid returns 0 for a child that is running or not yet reaped,
    // and takes nothing away. It fails once the pid has been reaped or was never our child.
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Waits until our child `pid` has ended, without reaping it. The process list drops a
// program a moment earlier, while it is still exiting (its executable already gone),
// so "no longer listed" does not yet mean "ended".
bool waitUntilEnded(qint64 pid)
{
    siginfo_t info{};
    int result;
    // Blocks until the child exits, retrying when a signal interrupts the wait.
    do
        result = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    while (result != 0 && errno == EINTR);
    // Success alone is not enough: si_pid must name this pid.
    return result == 0 && info.si_pid == pid; // else not ours, or reaped already
}

// Waits until `pid`, once ours, is reaped by whoever reaps it.
bool waitUntilReaped(qint64 pid)
{
    // The 30-second cap ends the loop if nothing ever reaps the pid.
    const QDeadlineTimer deadline(30000);
    while (isOurChild(pid)) {
        if (deadline.hasExpired())
            return false;
        // Polls every 5 ms.
        QThread::msleep(5);
    }
    return true;
}

TEST_F(ProcessTest, ExitCodes)
{
    struct Case
    {
        const char *script;
        std::function<void(FakeTool &)> write;
        quint32 expected;
    };
    // A program ended by a signal reads as 128 plus the signal number, so SIGKILL (9) gives 137
    // and SIGTERM (15) gives 143.
    const Case cases[] = {
        {"ends normally", [](FakeTool &t) { t.print(u"ok"_s); }, 0},
        {"exit code", [](FakeTool &t) { t.exitWith(42); }, 42},
        {"ended by SIGKILL", [](FakeTool &t) { t.raise(SIGKILL); }, 128 + SIGKILL},
        {"ended by SIGTERM", [](FakeTool &t) { t.raise(SIGTERM); }, 128 + SIGTERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        FakeTool tool(tools(), u"Tool.exe"_s);
        c.write(tool);
        rq::Process process = rq::Process::start(rq::StartInfo(tool.path()));
        ASSERT_TRUE(process.started()) << process.startError().toStdString();
        EXPECT_EQ(process.waitForExit(), c.expected);
        EXPECT_EQ(process.exitCode(), c.expected); // kept once read
    }
}

TEST_F(ProcessTest, ReadsStillActiveUntilTheProgramEnds)
{
    FakeTool tool(tools(), u"UpgradeDownload.exe"_s);
    // The tool blocks until the release file exists and then exits with 3.
    tool.waitForFile(file(u"release"_s)).exitWith(3);
    rq::Process process = rq::Process::start(rq::StartInfo(tool.path()));
    ASSERT_TRUE(process.started());
    EXPECT_EQ(process.exitCode(), rq::StillActive);
    EXPECT_EQ(process.exitCode(), rq::StillActive) << "reading the code does not end the wait";

    rq::test::TestWorld::writeFile(file(u"release"_s), {});
    QDeadlineTimer deadline(5000);
    // exitCode() does not block, so the test polls it, for at most 5 seconds.
    while (process.exitCode() == rq::StillActive && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(process.exitCode(), 3u);
}

TEST_F(ProcessTest, StartFailuresAreToldApartFromExitCodes)
{
    FakeTool tool(tools(), u"Tool.exe"_s);
    rq::test::TestWorld::writeFile(tools() + u"/notes.exe"_s, "not a program");
    rq::test::TestWorld::writeFile(tools() + u"/run.bat"_s, "Tool.exe\r\n");
    // Without this runner in system32, batch files cannot be run, which makes the run.bat case
    // below fail.
    QFile::remove(system32 + u"/rq-batch"_s);

    // Each entry fails before any program runs: a name that is not found, a missing path, a
    // missing working folder, a file that is not executable, and a batch file without its runner.
    const rq::StartInfo failing[] = {
        rq::StartInfo(u"NoSuchTool.exe"_s, {}, tools()),
        rq::StartInfo(tools() + u"/missing/Tool.exe"_s),
        rq::StartInfo(tool.path(), {}, tools() + u"/no such folder"_s),
        rq::StartInfo(u"notes.exe"_s, {}, tools()), // not executable
        rq::StartInfo(u"run.bat"_s, {}, tools()),   // no batch runner
    };
    for (const rq::StartInfo &info : failing) {
        SCOPED_TRACE(info.file.toStdString());
        rq::Process process = rq::Process::start(info);
        EXPECT_FALSE(process.started());
        EXPECT_FALSE(process.startError().isEmpty());
        EXPECT_NE(process.exitCode(), rq::StillActive); // a poll loop does not hang on it
        QString why;
        // startNoWait reports the same failure through its out-parameter.
        EXPECT_FALSE(rq::startNoWait(info, &why));
        EXPECT_FALSE(why.isEmpty());
    }
    // Not even the case naming the real tool with a bad working folder ran it.
    EXPECT_TRUE(tool.runs().isEmpty());
}

TEST_F(ProcessTest, FindsProgramsByNameAsWindowsDoes)
{
    const QString work = world.folder() + u"/work"_s;
    const QString path = world.folder() + u"/bin"_s;
    // PATH holds only the bin folder, so only the PATH step can find dpinst.exe.
    world.env().set("PATH", path);
    FakeTool inSystem32(system32, u"diskpart.exe"_s);
    FakeTool inWork(work, u"PNPUTIL.EXE"_s);
    FakeTool alsoInSystem32(system32, u"pnputil.exe"_s);
    FakeTool onPath(path, u"dpinst.exe"_s);

    EXPECT_EQ(rq::findProgram(u"Diskpart.exe"_s, work), inSystem32.path()); // case ignored
    EXPECT_EQ(rq::findProgram(u"pnputil.exe"_s, work), inWork.path());      // working folder first
    // tools() has no pnputil.exe, so the lookup goes on to system32. Together with the two lines
    // above, this shows the order: working folder, then system32, then PATH.
    EXPECT_EQ(rq::findProgram(u"pnputil.exe"_s, tools()), alsoInSystem32.path());
    EXPECT_EQ(rq::findProgram(u"DPInst.exe"_s, work), onPath.path()); // PATH last
    EXPECT_EQ(rq::findProgram(system32 + u"/DISKPART.exe"_s), inSystem32.path());
    // A relative name with a folder part is taken against the working folder, and letter case is
    // ignored there too.
    EXPECT_EQ(rq::findProgram(u"bin/DpInst.exe"_s, world.folder()), onPath.path());
    EXPECT_EQ(rq::findProgram(u"flash_tool.exe"_s, work), QString());
    EXPECT_EQ(rq::findProgram(u"Diskpart"_s, work), QString()); // no extension is added

    // The current folder stands in for an empty working folder.
    const QString before = QDir::currentPath();
    // The current folder is restored right after the lookup, so later tests see it unchanged.
    QDir::setCurrent(work);
    EXPECT_EQ(rq::findProgram(u"pnputil.exe"_s), inWork.path());
    QDir::setCurrent(before);

    // "/s: x.txt" is split at the blank into two arguments, as the check below shows.
    rq::Process process = rq::Process::start(rq::StartInfo(u"DISKPART.EXE"_s, u"/s: x.txt"_s, work, true));
    ASSERT_TRUE(process.started()) << process.startError().toStdString();
    EXPECT_EQ(process.waitForExit(), 0u);
    ASSERT_EQ(inSystem32.runs().size(), 1);
    EXPECT_EQ(inSystem32.runs()[0].arguments, (QStringList{u"/s:"_s, u"x.txt"_s}));
}

TEST_F(ProcessTest, TheProgramGetsItsArgumentsWorkingFolderAndWindowState)
{
    const QString work = world.folder() + u"/Meus Firmwares"_s;
    QDir().mkpath(work);
    FakeTool tool(tools(), u"CmdDloader.exe"_s);
    world.env().set(rq::WindowStateVariable, u"hidden"_s); // as inherited by a hidden program

    rq::Process hidden = rq::Process::start(
        rq::StartInfo(tool.path(), uR"(-C -pac "/tmp/Meus Firmwares/a.pac" a&b)"_s, work, true));
    ASSERT_TRUE(hidden.started());
    hidden.waitForExit();
    // Although the environment says "hidden", this start with false reports "normal". Each start
    // sets the window state itself instead of passing on the inherited value.
    rq::Process shown = rq::Process::start(rq::StartInfo(tool.path(), {}, {}, false));
    ASSERT_TRUE(shown.started());
    shown.waitForExit();
    rq::StartInfo minimizedInfo(tool.path());
    minimizedInfo.minimized = true;
    rq::Process minimized = rq::Process::start(minimizedInfo);
    ASSERT_TRUE(minimized.started());
    minimized.waitForExit();

    const QList<FakeTool::Run> runs = tool.runs();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].arguments, (QStringList{u"-C"_s, u"-pac"_s, u"/tmp/Meus Firmwares/a.pac"_s, u"a&b"_s}));
    EXPECT_EQ(runs[0].workingDir, work);
    EXPECT_EQ(runs[0].windowState, u"hidden"_s);
    EXPECT_EQ(runs[0].pid, hidden.pid());
    // An empty working folder means the current folder.
    EXPECT_EQ(runs[1].workingDir, QDir::currentPath());
    EXPECT_EQ(runs[1].windowState, u"normal"_s);
    EXPECT_EQ(runs[2].windowState, u"minimized"_s);
}

TEST_F(ProcessTest, StartingWithoutWaitingLeavesNoZombie)
{
    FakeTool tool(tools(), u"Renvolt.exe"_s);
    tool.touch(file(u"ran"_s));
    // The program is found by name in the given working folder.
    ASSERT_TRUE(rq::startNoWait(rq::StartInfo(u"Renvolt.exe"_s, {}, tools(), true)));
    // A pid of 0 would mean the tool never got to run.
    const qint64 pid = tool.waitForStart();
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(rq::test::waitUntilGone(pid));
    EXPECT_TRUE(QFileInfo::exists(file(u"ran"_s)));
    // The test itself never waits for this pid, so this passes only if the starting code reaps it.
    EXPECT_TRUE(waitUntilReaped(pid));
}

TEST_F(ProcessTest, StartingSeveralAtOnceStartsEachOneThatCanStartAndLeavesNoZombie)
{
    FakeTool first(tools(), u"First.exe"_s);
    FakeTool second(tools(), u"Second.exe"_s);
    first.touch(file(u"first ran"_s));
    second.touch(file(u"second ran"_s));
    // One that cannot start stops none of the others.
    const int started = rq::startAllNoWait({rq::StartInfo(first.path(), u"/a"_s, {}, true),
                                            rq::StartInfo(u"NoSuchTool.exe"_s, {}, tools()),
                                            rq::StartInfo(second.path(), u"/b"_s, {}, true)});
    // Only the starts that succeeded are counted: 2 of the 3.
    EXPECT_EQ(started, 2);
    for (const FakeTool *tool : {&first, &second}) {
        const qint64 pid = tool->waitForStart();
        ASSERT_NE(pid, 0) << tool->exeName().toStdString();
        EXPECT_TRUE(rq::test::waitUntilGone(pid));
        EXPECT_TRUE(waitUntilReaped(pid));
        // The true flag in each StartInfo gives the hidden window state.
        EXPECT_EQ(tool->runs().value(0).windowState, u"hidden"_s);
    }
    EXPECT_EQ(first.runs().value(0).arguments, QStringList{u"/a"_s});
    EXPECT_EQ(second.runs().value(0).arguments, QStringList{u"/b"_s});
    EXPECT_TRUE(QFileInfo::exists(file(u"first ran"_s)));
    EXPECT_TRUE(QFileInfo::exists(file(u"second ran"_s)));
}

TEST_F(ProcessTest, ADroppedHandleIsReapedOnceTheProgramEnds)
{
    FakeTool tool(tools(), u"Tool.exe"_s);
    tool.waitForFile(file(u"release"_s));
    qint64 pid = 0;
    {
        rq::Process process = rq::Process::start(rq::StartInfo(tool.path()));
        ASSERT_TRUE(process.started());
        // The handle ends with this scope; only the pid is kept.
        pid = process.pid();
    }
    EXPECT_TRUE(rq::test::isRunning(pid)); // dropping the handle ends nothing
    rq::test::TestWorld::writeFile(file(u"release"_s), {});
    // At this point the program has ended but is not yet reaped.
    ASSERT_TRUE(waitUntilEnded(pid));
    rq::Process next = rq::Process::start(rq::StartInfo(tool.path())); // reaps what it finds
    next.waitForExit();
    // The later start has reaped the earlier pid, which is no longer our child.
    EXPECT_FALSE(isOurChild(pid));
}

TEST_F(ProcessTest, AProgramThatEndedIsNoLongerListedBeforeItIsReaped)
{
    const QString name = u"FactoryTool.exe"_s;
    FakeTool tool(tools(), name);
    tool.waitForFile(file(u"release"_s));
    rq::Process process = rq::Process::start(rq::StartInfo(tool.path()));
    ASSERT_TRUE(process.started());
    // Lookup by name ignores letter case.
    EXPECT_EQ(rq::processesNamed(name.toUpper()).size(), 1);

    rq::test::TestWorld::writeFile(file(u"release"_s), {});
    ASSERT_TRUE(waitUntilEnded(process.pid())); // ended, not reaped yet
    EXPECT_TRUE(rq::processesNamed(name).isEmpty());
    // The exit code can still be read after the program has dropped from the listing.
    EXPECT_EQ(process.exitCode(), 0u);
}

TEST_F(ProcessTest, AProgramIsListedInItsWorldAsSoonAsItsStartReturns)
{
    // The kernel lets the parent run on before the program's environment is in place;
    // a look at that moment must not miss it. The moment is short, so several starts.
    const QString name = u"EarlyTool.exe"_s;
    FakeTool tool(tools(), name);
    // The 120-second wait keeps every started copy alive through the whole loop.
    tool.waitForFile(file(u"release"_s), 120000); // all forty must still run at the last look
    std::vector<rq::Process> started;
    for (int i = 0; i < 40; ++i) {
        started.push_back(rq::Process::start(rq::StartInfo(tool.path())));
        ASSERT_TRUE(started.back().started());
        // After each start the listing must have grown by exactly one.
        ASSERT_EQ(size_t(rq::processesNamed(name).size()), started.size()) << "start " << i;
    }
    rq::test::TestWorld::writeFile(file(u"release"_s), {});
    // Releases all forty and waits for each, so no child outlives the test.
    for (rq::Process &process : started)
        process.waitForExit();
}

TEST_F(ProcessTest, OutsideATestWorldProgramsAreFoundMachineWide)
{
    // Outside the world this test looks at the whole machine, so its program has a name
    // that no other program there has.
    const QString name = u"Machine-%1.exe"_s.arg(::getpid());
    FakeTool tool(tools(), name);
    tool.waitForFile(file(u"release"_s));
    rq::Process outside;
    {
        rq::test::ScopedEnv machine;
        // Without the world variable, both the start and the listing work machine-wide.
        machine.unset(rq::env::TestWorldVariable);
        // `outside` is declared before the scope, so the handle outlives the ScopedEnv.
        outside = rq::Process::start(rq::StartInfo(tool.path()));
        ASSERT_TRUE(outside.started());
        // Waits until the tool really runs, so the listing can see it.
        ASSERT_NE(tool.waitForStart(), 0);
        const QList<rq::ProcessInfo> found = rq::processesNamed(name);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].pid, outside.pid());
    }

    // The world neither sees nor ends the program that it did not start; it ends by itself.
    EXPECT_TRUE(rq::processesNamed(name).isEmpty());
    rq::Process taskkill =
        rq::Process::start(rq::StartInfo(u"taskkill.exe"_s, u"/F /IM "_s + name, {}, true));
    EXPECT_EQ(taskkill.waitForExit(), 128u) << "no such process in the world";
    // The program still runs after taskkill, so the world did not end it.
    EXPECT_EQ(outside.exitCode(), rq::StillActive);
    rq::test::TestWorld::writeFile(file(u"release"_s), {});
    EXPECT_EQ(outside.waitForExit(), 0u);
}

// ---- output on a pipe

TEST_F(ProcessTest, OutputArrivesPieceByPieceInOrder)
{
    FakeTool tool(tools(), u"CmdDloader.exe"_s);
    tool.print(u"Detecting download device ..."_s)
        .printError(u"Loading pac file ..."_s)
        .waitForFile(file(u"go on"_s), 5000) // only an incremental reader lets it go on
        .print(u"DownLoad Passed"_s)
        .exitWith(5);

    // Text printed with printError arrives on the same pipe as normal output, as the expected
    // output shows.
    rq::Process process = rq::Process::startWithOutput(rq::StartInfo(tool.path(), {}, {}, true));
    ASSERT_TRUE(process.started());
    QString output;
    // readOutput hands each piece to the callback as it arrives and returns the exit code. The
    // tool goes on only after the callback has seen the second line and written "go on".
    const quint32 code = process.readOutput([&](const QString &piece) {
        output += piece;
        if (output.contains(u"Loading pac file"_s))
            rq::test::TestWorld::writeFile(file(u"go on"_s), {});
    });
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(
        output.split(u'\n', Qt::SkipEmptyParts),
        (QStringList{u"Detecting download device ..."_s, u"Loading pac file ..."_s, u"DownLoad Passed"_s}));
}

TEST_F(ProcessTest, ACharacterSplitBetweenTwoWritesStaysWhole)
{
    FakeTool tool(tools(), u"CmdDloader.exe"_s);
    // The first write stops after the lead byte of a two-byte UTF-8 character, and the rest
    // follows 100 ms later. The decoder must hold the lone byte until its partner arrives.
    tool.writeBytes("Grava\xc3").sleep(100).writeBytes("\xa7\xc3\xa3o\n");
    rq::Process process = rq::Process::startWithOutput(rq::StartInfo(tool.path()));
    QString output;
    process.readOutput([&](const QString &piece) { output += piece; });
    EXPECT_EQ(output, u"Gravação\n"_s);
}

TEST_F(ProcessTest, ReadingEndsWithTheProgramNotWithItsChildren)
{
    FakeTool child(tools(), u"UpgradeDownload.exe"_s);
    child.waitForFile(file(u"release"_s));
    FakeTool tool(tools(), u"CmdDloader.exe"_s);
    // The child inherits the pipe's write end, so the pipe does not close when the tool exits;
    // reading has to end on the tool's exit instead.
    tool.startChild(child.path()).print(u"DownLoad Passed"_s);

    rq::Process process = rq::Process::startWithOutput(rq::StartInfo(tool.path()));
    QString output;
    EXPECT_EQ(process.readOutput([&](const QString &piece) { output += piece; }), 0u);
    EXPECT_EQ(output, u"DownLoad Passed\n"_s);
    const qint64 childPid = child.waitForStart();
    ASSERT_NE(childPid, 0);
    EXPECT_TRUE(rq::test::isRunning(childPid)); // and still holds the pipe's write end
}

TEST_F(ProcessTest, ACallersOwnPollLoopWaitsForTheEndAndReadsOnlyWhatWaits)
{
    FakeTool tool(tools(), u"CmdDloader.exe"_s);
    // The tool writes 3000 bytes and then blocks, so exactly 3000 bytes wait in the pipe.
    tool.writeBytes(QByteArray(3000, 'p')).waitForFile(file(u"go on"_s), 5000).exitWith(4);
    rq::Process process = rq::Process::startWithOutput(rq::StartInfo(tool.path()));
    ASSERT_TRUE(process.started());

    QDeadlineTimer deadline(5000);
    // outputWaiting() counts unread bytes; the loop waits until all 3000 have arrived.
    while (process.outputWaiting() < 3000 && !deadline.hasExpired())
        QThread::msleep(5);
    // waitForEnd returns false when the time runs out first.
    EXPECT_FALSE(process.waitForEnd(50)) << "the program still runs";
    EXPECT_EQ(process.outputWaiting(), 3000);
    // readWaiting(n) returns at most n of the waiting bytes without blocking: 3000 waiting gives
    // 2400, then 600, then nothing.
    EXPECT_EQ(process.readWaiting(2400), QByteArray(2400, 'p'));
    EXPECT_EQ(process.outputWaiting(), 600);
    EXPECT_EQ(process.readWaiting(2400), QByteArray(600, 'p'));
    EXPECT_EQ(process.outputWaiting(), 0);
    EXPECT_EQ(process.readWaiting(2400), QByteArray()) << "an empty pipe gives nothing at once";

    rq::test::TestWorld::writeFile(file(u"go on"_s), {});
    EXPECT_TRUE(process.waitForEnd(5000));
    EXPECT_EQ(process.exitCode(), 4u);
    EXPECT_TRUE(process.waitForEnd(0)) << "and stays ended";

    // A program that never started counts as ended at once, with no output waiting.
    rq::Process never = rq::Process::startWithOutput(rq::StartInfo(tools() + u"/NoSuchTool.exe"_s));
    EXPECT_TRUE(never.waitForEnd(1000));
    EXPECT_EQ(never.outputWaiting(), 0);
    EXPECT_EQ(never.readWaiting(2400), QByteArray());
}

TEST_F(ProcessTest, WaitingForAProgramOnAPipeDoesNotLetThePipeFill)
{
    FakeTool tool(tools(), u"CmdDloader.exe"_s);
    const QString line(100, u'x');
    // 1500 lines of 100 characters plus a newline come to 151,500 bytes. Unless waitForExit drains
    // the pipe while it waits, the tool would block on a full pipe and never exit.
    for (int i = 0; i < 1500; ++i) // well beyond the pipe's buffer
        tool.print(line);
    rq::Process process = rq::Process::startWithOutput(rq::StartInfo(tool.path()));
    EXPECT_EQ(process.waitForExit(), 0u);
}

} // namespace
