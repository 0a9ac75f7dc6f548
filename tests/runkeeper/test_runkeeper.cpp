// The keeper of a run: it ends with the code of the last of the named programs, however
// they handed over to each other, and does not wait for what they leave running.
#include "platform/process.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using rq::test::FakeTool;

namespace {

const QString Assistant = u"RaverizivaQuelmora.exe"_s;
const QString Updater = u"Renvolt.exe"_s;

class RunKeeper : public ::testing::Test
{
  protected:
    // Runs the keeper over `command` until it ends; its exit code.
    quint32 keep(const QString &command)
    {
        rq::Process keeper = rq::Process::start(rq::StartInfo::withArguments(
            QString::fromUtf8(RQ_RUNKEEPER_PROGRAM), {Assistant, Updater, u"--"_s, command}));
        EXPECT_TRUE(keeper.started()) << keeper.startError().toStdString();
        return keeper.waitForExit();
    }

    QString folder(const QString &name) const { return world.folder() + u'/' + name; }

    rq::test::TestWorld world;
    const QString system32 = rq::test::installSystemTools(world);
};

} // namespace

TEST_F(RunKeeper, EndsWithTheCodeOfTheAssistantThatTheSelfUpdaterStartedAgain)
{
    // The assistant that hands over starts the updater and waits to be ended; the
    // updater ends it by force, starts the assistant again (a program of its own here,
    // so that it behaves otherwise) and ends; the keeper started neither of the two
    // that end last.
    const struct
    {
        const char *how;
        std::optional<int> code;
        std::optional<int> signal;
        quint32 expected;
    } cases[] = {
        {"normally", 0, std::nullopt, 0},
        {"with an error", 3, std::nullopt, 3},
        {"by a signal", std::nullopt, SIGTERM, 128 + SIGTERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        FakeTool again(folder(u"again"_s), Assistant);
        again.sleep(500); // so that it ends after the updater
        if (c.code)
            again.exitWith(*c.code);
        else
            again.raise(*c.signal);
        FakeTool updater(folder(u"program"_s), Updater);
        updater.run(system32 + u"/taskkill.exe"_s, {u"/F"_s, u"/IM"_s, Assistant})
            .startChild(again.path())
            .exitWith(0);
        FakeTool handingOver(folder(u"program"_s), Assistant);
        handingOver.startChild(updater.path()).sleep(10000);

        EXPECT_EQ(keep(handingOver.path()), c.expected);
        EXPECT_EQ(again.runs().size(), 1);
        EXPECT_EQ(updater.runs().size(), 1);
    }
}

TEST_F(RunKeeper, DoesNotWaitForAToolThatTheLastProgramLeftRunning)
{
    FakeTool tool(folder(u"tools"_s), u"FactoryTool.exe"_s);
    tool.sleep(10000);
    FakeTool assistant(folder(u"program"_s), Assistant);
    assistant.startChild(tool.path()).exitWith(0);

    EXPECT_EQ(keep(assistant.path()), 0u);
    const qint64 left = tool.waitForStart();
    ASSERT_NE(left, 0);
    EXPECT_TRUE(rq::test::isRunning(left));
}

TEST_F(RunKeeper, SaysSoWhenTheCommandCannotBeStarted)
{
    EXPECT_EQ(keep(folder(u"missing/launch"_s)), 127u);
}
