/*
 * Runs batch files through rq::Process in a folder of a TestWorld, with FakeTool programs that
 * record each run's arguments, working folder and window state. The cases pin how the runner reads
 * a batch file. Each non-blank line starts one program, and quoted arguments keep their spaces. &,
 * |, >, % and ^ stay literal text. A program that cannot start gives 127 or 126. Lines meant for
 * cmd itself, and arguments passed to the batch, are refused.
 */
#include "platform/process.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;
using rq::test::FakeTool;

namespace {

class BatchTest : public ::testing::Test
{
  protected:
    QString work() const { return world.folder() + u"/work"_s; }

    // Writes the batch file as the assistant does (CR LF after every line) and runs it.
    quint32 runBatch(const QStringList &lines, const QString &name = u"run.bat"_s, bool hidden = true)
    {
        // The CR LF after every line, the last one included, matches the files the assistant
        // writes.
        rq::test::TestWorld::writeFile(work() + u'/' + name, (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
        rq::Process process = rq::Process::start(rq::StartInfo(name, {}, work(), hidden));
        EXPECT_TRUE(process.started()) << process.startError().toStdString();
        return process.waitForExit();
    }

    rq::test::TestWorld world;
    // Declared after world, so world is built before installSystemTools uses it.
    const QString system32 = rq::test::installSystemTools(world);
};

// The blank and space-only lines start nothing, and the doubled space before -d makes no empty
// argument. A bare "Diskpart.exe" reaches the system folder's "diskpart.exe", so a bare name is
// looked up there as well and its case need not match.
TEST_F(BatchTest, RunsTheSystemsBatchFilesOneProgramALine)
{
    FakeTool pnputil(system32, u"pnputil.exe"_s);
    FakeTool diskpart(system32, u"diskpart.exe"_s);
    diskpart.exitWith(4);
    FakeTool flashTool(work(), u"flash_tool.exe"_s);
    flashTool.exitWith(7);

    const quint32 code = runBatch(
        {
            system32 + u"/pnputil.exe -a \"/data/Drivers/usb driver.inf\""_s,
            QString(),
            u"flash_tool.exe  -d \"/tools/DA_SWSEC.bin\" -c firmware-upgrade -s \"/fw/MT6765 scatter.txt\""_s,
            u"   "_s,
            u"Diskpart.exe /s: DiskPart.txt"_s,
        },
        u"mtk.bat"_s);

    // The 0 and 7 of the earlier lines are lost.
    EXPECT_EQ(code, 4u); // the last line's
    ASSERT_EQ(pnputil.runs().size(), 1);
    EXPECT_EQ(pnputil.runs()[0].arguments, (QStringList{u"-a"_s, u"/data/Drivers/usb driver.inf"_s}));
    EXPECT_EQ(pnputil.runs()[0].workingDir, work());
    EXPECT_EQ(pnputil.runs()[0].windowState, u"hidden"_s);
    ASSERT_EQ(flashTool.runs().size(), 1);
    EXPECT_EQ(flashTool.runs()[0].arguments,
              (QStringList{u"-d"_s, u"/tools/DA_SWSEC.bin"_s, u"-c"_s, u"firmware-upgrade"_s, u"-s"_s,
                           u"/fw/MT6765 scatter.txt"_s}));
    ASSERT_EQ(diskpart.runs().size(), 1);
    EXPECT_EQ(diskpart.runs()[0].arguments, (QStringList{u"/s:"_s, u"DiskPart.txt"_s}));
}

TEST_F(BatchTest, AFileNameNeverBecomesASecondCommandOrARedirection)
{
    const QString odd = world.folder() + u"/a&b"_s;
    FakeTool tool(odd, u"Tool.exe"_s);
    FakeTool other(system32, u"other.exe"_s);

    const quint32 code = runBatch({
        u"\"%1/Tool.exe\" \"/fw/x & other.exe > out.txt.pac\" a>b c|other.exe %TEMP% ^x"_s.arg(odd),
        u"%1/Tool.exe /fw/y&other.exe"_s.arg(odd),
    });

    EXPECT_EQ(code, 0u);
    const QList<FakeTool::Run> runs = tool.runs();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].arguments, (QStringList{u"/fw/x & other.exe > out.txt.pac"_s, u"a>b"_s,
                                              u"c|other.exe"_s, u"%TEMP%"_s, u"^x"_s}));
    EXPECT_EQ(runs[1].arguments, (QStringList{u"/fw/y&other.exe"_s}));
    EXPECT_TRUE(other.runs().isEmpty());
    // No out.txt and no file named b was created, so > stayed an argument character.
    EXPECT_EQ(QDir(work()).entryList(QDir::Files), QStringList{u"run.bat"_s}); // nothing redirected
}

TEST_F(BatchTest, AProgramThatCannotStartFailsItsLine)
{
    FakeTool tool(work(), u"Tool.exe"_s);
    rq::test::TestWorld::writeFile(work() + u"/data.exe"_s, "not a program");
    rq::test::TestWorld::writeFile(work() + u"/inner.bat"_s, "Tool.exe\r\n");

    EXPECT_EQ(runBatch({u"Missing.exe x"_s}), 127u);
    EXPECT_EQ(runBatch({u"data.exe"_s}), 126u);
    // A batch file run from a batch line is refused with 126, like a file that is not a program.
    EXPECT_EQ(runBatch({u"inner.bat"_s}), 126u); // cmd would not come back from it
    EXPECT_TRUE(tool.runs().isEmpty());

    // As in cmd, the lines after it still run and the last one decides.
    EXPECT_EQ(runBatch({u"Missing.exe"_s, u"Tool.exe"_s}), 0u);
    EXPECT_EQ(tool.runs().size(), 1);
}

TEST_F(BatchTest, LinesThatAskCmdForMoreAreRefusedBeforeAnythingRuns)
{
    FakeTool tool(work(), u"Tool.exe"_s);
    const QString refused[] = {u"@echo off"_s, u"echo hi"_s,    u"ECHO."_s,      u"set X=1"_s,
                               u":again"_s,    u"goto again"_s, u"call x.bat"_s, u"cd\\"_s};
    for (const QString &line : refused) {
        SCOPED_TRACE(line.toStdString());
        // 2 is returned before the first line's Tool.exe runs, since tool.runs() stays empty.
        EXPECT_EQ(runBatch({u"Tool.exe"_s, line}), 2u);
    }
    EXPECT_TRUE(tool.runs().isEmpty());
    EXPECT_EQ(runBatch({u"echoes.exe"_s}), 127u); // a program whose name begins like one is not refused
}

TEST_F(BatchTest, TheRunnerTakesNoBatchParameters)
{
    FakeTool tool(work(), u"Tool.exe"_s);
    rq::test::TestWorld::writeFile(work() + u"/run.bat"_s, "Tool.exe\r\n");
    rq::Process process = rq::Process::start(rq::StartInfo(u"run.bat"_s, u"x"_s, work()));
    ASSERT_TRUE(process.started());
    // A single argument "x" makes the run end with 1 without starting the line.
    EXPECT_EQ(process.waitForExit(), 1u);
    EXPECT_TRUE(tool.runs().isEmpty());
}

} // namespace
