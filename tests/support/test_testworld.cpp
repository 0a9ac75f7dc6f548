// Test worlds keep their programs apart: a test run beside the user's open assistant, or
// beside another checkout's test run, finds and ends only the programs it started.
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/processes.h"
#include "platform/wmi.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using rq::test::FakeTool;
using rq::test::TestWorld;

namespace {

const QString kName = u"RaverizivaQuelmora.exe"_s;

// A world with an assistant of its own that runs until it is ended (or gives up).
struct World
{
    World()
        : system32(rq::test::installSystemTools(world))
        , assistant(world.programFiles() + u"/RaverizivaQuelmora"_s, kName)
    {
        assistant.waitForFile(world.folder() + u"/never"_s, 20000);
        process = rq::Process::start(rq::StartInfo(assistant.path()));
    }

    QList<qint64> seen() const
    {
        QList<qint64> pids;
        for (const rq::ProcessInfo &info : rq::processesNamed(kName))
            pids.append(info.pid);
        return pids;
    }

    TestWorld world;
    QString system32;
    FakeTool assistant;
    rq::Process process;
};

quint32 taskkill(const QString &parameters)
{
    rq::Process process = rq::Process::start(rq::StartInfo(u"taskkill.exe"_s, parameters, {}, true));
    EXPECT_TRUE(process.started()) << process.startError().toStdString();
    return process.waitForExit();
}

} // namespace

TEST(TestWorlds, AProgramEndedByNameInOneWorldGoesOnInTheOther)
{
    World first;
    ASSERT_TRUE(first.process.started());
    ASSERT_NE(first.assistant.waitForStart(), 0);
    {
        World second; // the current world until it is gone
        ASSERT_TRUE(second.process.started());
        ASSERT_NE(second.assistant.waitForStart(), 0);
        EXPECT_EQ(second.seen(), QList<qint64>{second.process.pid()});
        const QString wql = u"SELECT ProcessId FROM Win32_Process WHERE Caption = \"%1\""_s.arg(kName);
        const QList<rq::WmiObject> rows = rq::WmiService().execQuery(wql);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].property(u"ProcessId"_s).toLongLong(), second.process.pid());

        EXPECT_EQ(taskkill(u"/T /F /IM "_s + kName), 0u);
        EXPECT_EQ(second.process.waitForExit(), quint32(128 + SIGKILL));
        EXPECT_EQ(first.process.exitCode(), rq::StillActive) << "the other world's program goes on";
    }

    // The first world is current again and sees its own program, which it can end.
    EXPECT_EQ(first.seen(), QList<qint64>{first.process.pid()});
    const rq::Termination done = rq::terminateProcesses(kName, true);
    EXPECT_EQ(done.ended.size(), 1);
    EXPECT_EQ(first.process.waitForExit(), quint32(128 + SIGKILL));
}

TEST(TestWorlds, TheRealMachineSeesNoneOfTheirPrograms)
{
    // A name that no program outside this test carries: were the world's program seen
    // from outside, ending it there could end nothing else.
    const QString name = u"rq-only-in-a-world-%1.exe"_s.arg(QUuid::createUuid().toString(QUuid::Id128));
    TestWorld world;
    const QString system32 = rq::test::installSystemTools(world);
    FakeTool tool(world.folder() + u"/Rockchip"_s, name);
    tool.waitForFile(world.folder() + u"/never"_s, 20000);
    rq::Process process = rq::Process::start(rq::StartInfo(tool.path()));
    ASSERT_NE(tool.waitForStart(), 0);
    ASSERT_EQ(rq::processesNamed(name).size(), 1);
    {
        // As the assistant that ./run opened sees the machine, and the taskkill it starts.
        rq::test::ScopedEnv outside;
        outside.unset(rq::env::TestWorldVariable);
        EXPECT_TRUE(rq::processesNamed(name).isEmpty());
        const QString wql = u"SELECT ProcessId FROM Win32_Process WHERE Caption = \"%1\""_s.arg(name);
        EXPECT_TRUE(rq::WmiService().execQuery(wql).isEmpty());
        EXPECT_EQ(taskkill(u"/T /F /IM "_s + name), 128u) << "no such process on the machine";
        EXPECT_TRUE(rq::terminateProcesses(name, true).matched.isEmpty());
    }
    EXPECT_EQ(process.exitCode(), rq::StillActive);
    EXPECT_EQ(rq::terminateProcesses(name, true).ended.size(), 1) << "its own world still ends it";
    EXPECT_EQ(process.waitForExit(), quint32(128 + SIGKILL));
}
