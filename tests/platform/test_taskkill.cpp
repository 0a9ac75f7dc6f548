/*
 * Checks a taskkill.exe run inside the test world against fake tools that wait on a release file
 * nobody writes, so they run until something ends them. startTools configures every tool first,
 * with a parent starting a child that starts a grandchild, plus one tool of another name, and only
 * then launches the parent and the unrelated tool. Each test calls taskkill with switches and
 * checks its exit code, which processes ended, and which kept running. An exit code of 128 +
 * SIGKILL means the process was ended by SIGKILL.
 */
#include "platform/process.h"
#include "platform/processes.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using rq::test::FakeTool;

namespace {

// The tools carry the real tools' names: the world keeps taskkill to this test's own
// processes.
class TaskkillTest : public ::testing::Test
{
  protected:
    TaskkillTest()
        : tool(tools(), u"FactoryTool.exe"_s)
        , child(tools(), u"UpgradeDownload.exe"_s)
        , grandchild(tools(), u"Helper.exe"_s)
        , unrelated(tools(), u"CmdDloader.exe"_s)
    {
    }

    QString tools() const { return world.folder() + u"/tools"_s; }
    // Nothing writes it: the tools wait until they are ended, or give up.
    QString releaseFile() const { return world.folder() + u"/release"_s; }

    // Returns taskkill's own exit code. A failed start is only a non-fatal expectation, so
    // waitForExit is still called on it.
    quint32 taskkill(const QString &parameters)
    {
        rq::Process process = rq::Process::start(rq::StartInfo(u"taskkill.exe"_s, parameters, {}, true));
        EXPECT_TRUE(process.started()) << process.startError().toStdString();
        return process.waitForExit();
    }

    // The tool with a child that has a child of its own, and a tool of another name.
    void startTools()
    {
        // Every tool is configured before any process is started.
        grandchild.waitForFile(releaseFile());
        child.startChild(grandchild.path()).waitForFile(releaseFile());
        tool.startChild(child.path()).waitForFile(releaseFile());
        unrelated.waitForFile(releaseFile());
        toolProcess = rq::Process::start(rq::StartInfo(tool.path()));
        unrelatedProcess = rq::Process::start(rq::StartInfo(unrelated.path()));
        ASSERT_TRUE(toolProcess.started());
        // The parent starts the child and the child starts the grandchild, so only their pids can
        // be awaited. Asserting that the pids are non-zero stops the test before any taskkill
        // runs.
        childPid = child.waitForStart();
        grandchildPid = grandchild.waitForStart();
        ASSERT_NE(childPid, 0);
        ASSERT_NE(grandchildPid, 0);
        ASSERT_NE(unrelated.waitForStart(), 0);
    }

    // Members are initialised in declaration order, so world must come before system32 and before
    // the tools, whose constructors call tools().
    rq::test::TestWorld world;
    const QString system32 = rq::test::installSystemTools(world);
    FakeTool tool, child, grandchild, unrelated;
    rq::Process toolProcess, unrelatedProcess;
    qint64 childPid = 0, grandchildPid = 0;
};

TEST_F(TaskkillTest, EndsTheToolAndItsWholeTreeOnly)
{
    startTools();
    // The lower-cased image name still matches, so name matching ignores case.
    EXPECT_EQ(taskkill(u"/T /F /IM "_s + tool.exeName().toLower()), 0u);
    EXPECT_EQ(toolProcess.waitForExit(), quint32(128 + SIGKILL));
    EXPECT_TRUE(rq::test::waitUntilGone(childPid));
    EXPECT_TRUE(rq::test::waitUntilGone(grandchildPid));
    // The unrelated tool is neither ended nor duplicated.
    EXPECT_EQ(unrelatedProcess.exitCode(), rq::StillActive);
    EXPECT_EQ(rq::processesNamed(unrelated.exeName()).size(), 1);
}

TEST_F(TaskkillTest, WithoutTheTreeTheChildrenGoOn)
{
    startTools();
    // The switches are lower case here, and without /T only the named process is ended.
    EXPECT_EQ(taskkill(u"/f /im "_s + tool.exeName()), 0u);
    EXPECT_EQ(toolProcess.waitForExit(), quint32(128 + SIGKILL));
    EXPECT_TRUE(rq::test::isRunning(childPid));
    EXPECT_TRUE(rq::test::isRunning(grandchildPid));
}

TEST_F(TaskkillTest, OnlyForcedEndsAToolThatIgnoresTheRequest)
{
    // The tool ignores a plain terminate request and creates the marker file once it is ignoring.
    tool.ignoreTerminate().touch(world.folder() + u"/ignoring"_s).waitForFile(releaseFile());
    rq::Process process = rq::Process::start(rq::StartInfo(tool.path()));
    ASSERT_TRUE(process.started());
    // Polls for at most 500 × 5 ms = 2.5 s, so the first request cannot arrive before the tool
    // ignores it.
    for (int i = 0; i < 500 && !QFile::exists(world.folder() + u"/ignoring"_s); ++i)
        QThread::msleep(5);

    // An unforced request still reports success.
    EXPECT_EQ(taskkill(u"/IM "_s + tool.exeName()), 0u); // asked, and it did not listen
    EXPECT_EQ(taskkill(u"/F /IM "_s + tool.exeName()), 0u);
    EXPECT_EQ(process.waitForExit(), quint32(128 + SIGKILL)); // not SIGTERM's 143
}

TEST_F(TaskkillTest, NeverEndsTheProgramThatStartedIt)
{
    // The tool runs a forced tree kill of its own name, then exits with 9.
    tool.run(system32 + u"/taskkill.exe"_s, {u"/T"_s, u"/F"_s, u"/IM"_s, tool.exeName()}).exitWith(9);
    rq::Process process = rq::Process::startWithOutput(rq::StartInfo(tool.path()));
    QString output;
    // Getting 9 back shows that the tool outlived its own taskkill call.
    EXPECT_EQ(process.readOutput([&](const QString &piece) { output += piece; }), 9u);
    EXPECT_TRUE(output.endsWith(u"\nexit 128\n"_s)) << output.toStdString(); // its only match was its parent
}

TEST_F(TaskkillTest, ExitCodes)
{
    // None of these cases starts a tool. No match gives 128, and a missing or valueless /IM, an
    // unknown switch or a bare name gives 1.
    const struct
    {
        QString parameters;
        quint32 code;
    } cases[] = {
        {u"/T /F /IM "_s + u"NoSuchTool.exe"_s, 128}, {u"/T /F"_s, 1},           {u"/T /F /IM"_s, 1},
        {u"/X /IM "_s + tool.exeName(), 1},           {u"FactoryTool.exe"_s, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parameters.toStdString());
        EXPECT_EQ(taskkill(c.parameters), c.code);
    }
}

} // namespace
