// The firmware download in a process of its own, killed with SIGKILL at bytes chosen
// from the printed seed. A kill leaves no resume state behind: the next run finds the
// partial file and starts again from the first byte. A state saved by "continue later"
// is what a later run goes on from, however far a killed run after it got. Either way
// the file ends with the server's MD5.

#include "platform/process.h"
#include "system/downloads/core/dsini.h"
#include "tests/reliability/seed.h"
#include "tests/support/testserver.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <random>

using namespace Qt::Literals::StringLiterals;
using rq::test::TestServer;

namespace {

const QString kPath = u"/quelmora/firmwares/kotor7.bin"_s;
constexpr qint64 kSize = 3 * 1024 * 1024 + 517;

class DownloadKills : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::mt19937 random(seed);
        content.resize(kSize);
        for (char &byte : content)
            byte = char(random());
        server.serve(kPath, content);
        QDir().mkpath(program);
        QDir().mkpath(world.folder() + u"/Firmwares"_s);
    }

    rq::Process start(qint64 stopAt = -1)
    {
        QStringList args{u"download"_s, server.url(kPath), target, program, server.caFile()};
        if (stopAt >= 0)
            args << QString::number(stopAt);
        rq::Process child =
            rq::Process::start(rq::StartInfo::withArguments(QStringLiteral(RQ_RELIABILITY_CHILD), args));
        EXPECT_TRUE(child.started()) << child.startError().toStdString();
        return child;
    }

    // A run that the server holds at `offset` and that is killed there; gives the
    // position in the resource its request began at.
    qint64 killAt(qint64 offset)
    {
        const qsizetype before = server.served(kPath).size();
        server.holdAt(kPath, offset);
        rq::Process child = start();
        QDeadlineTimer deadline(std::chrono::seconds(30));
        qint64 first = -1;
        while (!deadline.hasExpired() && child.exitCode() == rq::StillActive) {
            const QList<TestServer::Served> served = server.served(kPath);
            if (served.size() > before && served.last().first + served.last().bytes >= offset) {
                first = served.last().first;
                break;
            }
            QThread::msleep(2);
        }
        EXPECT_GE(first, 0) << "the run was not held at byte " << offset;
        if (child.exitCode() == rq::StillActive) // a pid reaped is free for another process
            ::kill(pid_t(child.pid()), SIGKILL);
        EXPECT_EQ(child.waitForExit(), 128u + SIGKILL);
        server.release(kPath);
        return first;
    }

    QByteArray md5(const QByteArray &bytes) const
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
    }

    QByteArray targetMd5() const
    {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? md5(file.readAll()) : QByteArray();
    }

    qint64 offset(qint64 from, qint64 to) // somewhere in [from, to)
    {
        return std::uniform_int_distribution<qint64>(from, to - 1)(moments);
    }

    std::uint32_t seed = rq::test::testSeed();
    std::mt19937_64 moments{seed};
    rq::test::TestWorld world;
    TestServer server;
    QByteArray content;
    const QString program = world.programFiles() + u"/RaverizivaQuelmora"_s;
    const QString target = world.folder() + u"/Firmwares/kotor7.bin"_s;
    const QString stateFile = program + u"/DS.ini"_s;
};

} // namespace

TEST_F(DownloadKills, AKilledRunLeavesNoStateAndTheNextStartsAgainFromTheFirstByte)
{
    for (int kill = 0; kill < 3; ++kill) {
        const qint64 at = offset(1, kSize);
        SCOPED_TRACE(at);
        EXPECT_EQ(killAt(at), 0) << "with no state every run begins at the first byte";
        EXPECT_FALSE(QFile::exists(stateFile));
        EXPECT_NE(targetMd5(), md5(content));
    }
    rq::Process last = start();
    EXPECT_EQ(last.waitForExit(), 0u);
    EXPECT_EQ(server.served(kPath).last().first, 0);
    EXPECT_EQ(targetMd5(), md5(content));
    EXPECT_FALSE(QFile::exists(stateFile)) << "a success leaves no state";
}

TEST_F(DownloadKills, ARunKilledAfterContinueLaterGoesOnFromTheStoredByte)
{
    // Continue later once the server has sent `stored` bytes: the state says so.
    const qint64 stored = offset(1, kSize / 2);
    server.holdAt(kPath, stored);
    rq::Process first = start(stored);
    EXPECT_EQ(first.waitForExit(), 3u);
    server.release(kPath);
    ASSERT_TRUE(QFile::exists(stateFile));
    const rq::core::DownloadState state = rq::core::readDownloadState(stateFile, QString(), QString());
    ASSERT_EQ(state.Items.size(), 1);
    EXPECT_EQ(state.Items[0].BytesProceed, stored);
    EXPECT_EQ(state.ResourceSize, kSize);

    // Runs killed further on save nothing: each goes on from the stored byte again,
    // writing over what the killed one before it had added.
    for (int kill = 0; kill < 2; ++kill) {
        const qint64 at = offset(stored + 1, kSize);
        SCOPED_TRACE(at);
        EXPECT_EQ(killAt(at), stored);
        EXPECT_EQ(rq::core::readDownloadState(stateFile, QString(), QString()).Items.value(0).BytesProceed,
                  stored);
    }
    rq::Process last = start();
    EXPECT_EQ(last.waitForExit(), 0u);
    EXPECT_EQ(server.served(kPath).last().first, stored);
    EXPECT_EQ(targetMd5(), md5(content));
    EXPECT_FALSE(QFile::exists(stateFile));
}
