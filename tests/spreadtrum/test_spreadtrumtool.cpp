// The stand-ins of Spreadtrum's flashing tools: a run does what its script says, and
// without one it plays its part in the demo, waiting for the device's port first.
#include "platform/process.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/spreadtrumtool.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

using namespace Qt::Literals::StringLiterals;
using rq::test::SpreadtrumToolStandIn;

namespace {

// The tools' folder lies under the world's folder; members are built in declaration order, so
// world exists before tools asks for its folder.
class SpreadtrumTool : public ::testing::Test
{
  protected:
    rq::Process start(const QString &parameters)
    {
        // The tool's working directory is its own folder, which the first test checks against the
        // recorded run.
        rq::Process process = rq::Process::startWithOutput(
            rq::StartInfo(SpreadtrumToolStandIn::tool(), parameters, tools.folder(), true));
        // EXPECT rather than ASSERT, so the process is still returned and the test goes on to
        // report what follows.
        EXPECT_TRUE(process.started()) << process.startError().toStdString();
        return process;
    }

    rq::test::TestWorld world;
    SpreadtrumToolStandIn tools{world.folder() + u"/SoftRewriters/spd"_s};
};

// What the tool has written so far, read as it comes, until it holds `text` (a real
// wait: the tool is real).
QByteArray readUntil(rq::Process &process, const QByteArray &text, int timeoutMs = 5000)
{
    QByteArray output;
    QDeadlineTimer deadline(timeoutMs);
    // Each round blocks up to 10 ms, then takes up to 4096 bytes. On timeout, whatever arrived is
    // returned, so callers check contains themselves.
    while (!output.contains(text) && !deadline.hasExpired()) {
        process.waitForEnd(10);
        output += process.readWaiting(4096);
    }
    return output;
}

QString outputOf(rq::Process &process, quint32 *exitCode)
{
    QString output;
    *exitCode = process.readOutput([&output](const QString &piece) { output += piece; });
    return output;
}

} // namespace

TEST_F(SpreadtrumTool, ARunFollowsItsScriptAndRecordsHowItWasStarted)
{
    // A comment line, a print, a launch of the downloader with -x, then exit 3.
    tools.script(SpreadtrumToolStandIn::tool(), {u"# the tool's own lines"_s, u"print Iniciando download"_s,
                                                 u"start UpgradeDownload.exe -x"_s, u"exit 3"_s});
    tools.script(SpreadtrumToolStandIn::downloader(), {u"exit 0"_s});
    rq::Process process = start(u" -C -pac \"/f/Kotor 7.pac\" -port /dev/ttyACM0"_s);
    quint32 code = 0;
    // Only the print shows in the output, with a newline added; the comment line prints nothing.
    EXPECT_EQ(outputOf(process, &code), u"Iniciando download\n"_s);
    EXPECT_EQ(code, 3u);

    const auto runs = tools.runs(SpreadtrumToolStandIn::tool());
    ASSERT_EQ(runs.size(), 1);
    // The recorded arguments are split, so the quoted pac path with its space stays one argument.
    EXPECT_EQ(runs[0].arguments,
              (QStringList{u"-C"_s, u"-pac"_s, u"/f/Kotor 7.pac"_s, u"-port"_s, u"/dev/ttyACM0"_s}));
    EXPECT_EQ(runs[0].windowState, u"hidden"_s);
    // Compared as canonical paths, so different spellings of the same folder still match.
    EXPECT_EQ(QDir(runs[0].workingDir).canonicalPath(), QDir(tools.folder()).canonicalPath());
    EXPECT_EQ(runs[0].events, QStringList{u"exit 3"_s});
    // The downloader runs on its own, so its run is awaited before its arguments are read.
    ASSERT_TRUE(tools.waitForRecord(SpreadtrumToolStandIn::downloader(), u"exit 0"_s));
    EXPECT_EQ(tools.runs(SpreadtrumToolStandIn::downloader())[0].arguments, QStringList{u"-x"_s});
}

TEST_F(SpreadtrumTool, AwaitedPortsAndFilesEndTheWaitOrTheRun)
{
    const QString flag = world.folder() + u"/flashed"_s;
    tools.script(SpreadtrumToolStandIn::tool(), {u"wait-port 5000"_s, u"wait-file %1 5000"_s.arg(flag)});
    rq::Process waiting = start(u"-port /dev/ttyACM0"_s);
    // A real 300 ms pause: the tool must still be waiting for a port that does not exist yet.
    QThread::msleep(300);
    EXPECT_EQ(waiting.exitCode(), rq::StillActive);
    world.addSerialPort(u"ttyACM0"_s);
    ASSERT_TRUE(tools.waitForRecord(SpreadtrumToolStandIn::tool(), u"port /dev/ttyACM0"_s));
    // With the port present, the run moves on to wait for the file and is still active.
    EXPECT_EQ(waiting.exitCode(), rq::StillActive);
    rq::test::TestWorld::writeFile(flag, "");
    EXPECT_EQ(waiting.waitForExit(), 0u);

    // A port that never comes, and a file that never comes, end the run on their own.
    tools.script(SpreadtrumToolStandIn::tool(), {u"wait-port 200"_s});
    rq::Process noPort = start(u"-port /dev/ttyACM7"_s);
    // A port that never appears ends the run with 2, and a file that never appears ends it with
    // 124.
    EXPECT_EQ(noPort.waitForExit(), 2u);
    tools.script(SpreadtrumToolStandIn::tool(), {u"wait-file %1.not 200"_s.arg(flag)});
    rq::Process noFile = start(QString());
    EXPECT_EQ(noFile.waitForExit(), 124u);
}

TEST_F(SpreadtrumTool, WithoutAScriptItWaitsForTheDeviceAndThenFlashesForAWhile)
{
    // With no script, the tool waits for the port named after -port before anything else.
    rq::Process demo = start(u" -C -pac \"/f/k7.pac\" -port /dev/ttyACM0"_s);
    QThread::msleep(300);
    EXPECT_EQ(demo.exitCode(), rq::StillActive);
    world.addSerialPort(u"ttyACM0"_s);
    ASSERT_TRUE(tools.waitForRecord(SpreadtrumToolStandIn::tool(), u"port /dev/ttyACM0"_s));
    QThread::msleep(300);
    EXPECT_EQ(demo.exitCode(), rq::StillActive) << "the flashing takes its time";
}

TEST_F(SpreadtrumTool, AWrittenPieceIsOneWriteAndTheNextWaitsUntilItWasRead)
{
    tools.script(SpreadtrumToolStandIn::tool(),
                 {u"write Detecting download dev"_s, u"drained 5000"_s,
                  u"write ice ...\\r\\n50%\\b\\b\\b\\x20ok\\x20\\\\\\x"_s, u"exit 5"_s});
    rq::Process process = start(QString());
    QDeadlineTimer deadline(5000);
    while (process.outputWaiting() == 0 && !deadline.hasExpired())
        QThread::msleep(5);
    QThread::msleep(300);
    // 22 is the length of the first write; the drained step holds back the second until the first
    // has been read.
    EXPECT_EQ(process.outputWaiting(), 22) << "nothing more until the first piece was read";
    EXPECT_EQ(process.readWaiting(4096), "Detecting download dev");
    ASSERT_TRUE(process.waitForEnd(5000));
    EXPECT_EQ(process.readWaiting(4096), QByteArray("ice ...\r\n50%\b\b\b ok \\\\x"));
    EXPECT_EQ(process.exitCode(), 5u);

    // Output that nobody reads ends the run.
    tools.script(SpreadtrumToolStandIn::tool(), {u"write unread"_s, u"drained 200"_s});
    rq::Process unread = start(QString());
    ASSERT_TRUE(unread.waitForEnd(5000));
    // With nobody reading, the drained wait runs out and the run ends with 124, as a missing file
    // does.
    EXPECT_EQ(unread.exitCode(), 124u);
}

TEST_F(SpreadtrumTool, WithoutAPortItPlaysAFeaturePhoneThatIsFlashedOnceItIsPlugged)
{
    // No -port in the parameters, so the tool waits for a USB device instead of a serial port.
    rq::Process demo = start(u"-C -pac \"/f/Kotor 1.pac\""_s);
    EXPECT_TRUE(
        readUntil(demo, "Detecting download device ...\n").contains("Detecting download device ...\n"));
    QThread::msleep(300);
    // Nothing more is written until the device with these ids is plugged in.
    EXPECT_EQ(demo.outputWaiting(), 0) << "it waits for the phone";
    world.plugUsbDevice(0x1782, 0x4d00);
    EXPECT_TRUE(readUntil(demo, "Loading pac file ...").contains("Loading pac file ..."));
    EXPECT_EQ(demo.exitCode(), rq::StillActive) << "the flashing takes its time";
}
