// The network side of the download screen that fetches a firmware file in passes: the
// size by HEAD, and the transfer that resumes at a position, goes into the file in
// small reads and leaves the file ending where the transfer ended.
#include "platform/errors.h"
#include "system/downloads/core/isotransfer.h"
#include "tests/support/ownmounts.h"
#include "tests/support/testserver.h"
#include "tests/support/transferfixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>

using namespace Qt::Literals::StringLiterals;
using rq::test::TestServer;
namespace core = rq::core;

namespace {

// The server path that every fixture helper uses unless a test names another.
const QString Path = u"/quelmora/firmwares/Modelo40.iso"_s;

// Each test gets its own TLS test server and temporary folder. The target file sits inside that
// folder, and the members below carry the stop point, the reserve and the overran flag between
// helpers and checks.
class IsoTransfer : public ::testing::Test
{
  protected:
    // An IsoSource pairs a URL with the CA file to trust. Tests that pass an empty CA expect no
    // request to succeed.
    core::IsoSource source(const QString &path = Path) const { return {server.url(path), server.caFile()}; }

    // Truncates first, so stale or partial content set up by a test is exactly these bytes.
    void writeFile(const QByteArray &bytes) const
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray fileBytes() const
    {
        QFile f(target);
        // The marker keeps a missing file from comparing equal to any expected content, even an
        // empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A transfer that records every position it reports.
    qint64 transfer(qint64 from, const core::IsoSource &where, qint64 size = 0)
    {
        positions.clear();
        core::IsoReadHooks hooks;
        // Returning false ends the transfer after this read. With stopAt negative it never stops,
        // otherwise it stops at the first position at or past stopAt.
        hooks.afterRead = [this](qint64 position) {
            positions.append(position);
            return stopAt < 0 || position < stopAt;
        };
        // The fixture's reserve is passed through, so a test can change it before calling
        // transfer().
        const core::IsoTransferEnd end = core::IsoTransferFrom(where, target, from, size, hooks, reserve);
        // Only the last call's overran survives, and the last test checks it after each call.
        overran = end.overran;
        return end.reached;
    }
    // Uses the default source and a size of 0, the form most tests use.
    qint64 transfer(qint64 from) { return transfer(from, source()); }

    TestServer server;
    QTemporaryDir dir;
    // Declared after dir, so dir already exists when its filePath is taken during member
    // initialisation.
    QString target = dir.filePath(u"Modelo40.iso"_s);
    QList<qint64> positions;
    qint64 stopAt = -1;
    // Changed per case in the disk test. The checks there show the transfer stops with a full-disk
    // error before free space drops below this.
    qint64 reserve = rq::files::DownloadReserve;
    bool overran = false;
};

} // namespace

TEST_F(IsoTransfer, TheSizeComesFromASuccessfulHeadAnswerWithALength)
{
    server.serve(Path, rq::test::transferBytes(300000));
    server.serve(u"/chunked"_s, rq::test::transferBytes(300000));
    server.chunked(u"/chunked"_s);
    server.respond(u"/missing"_s, 404, "no such file");
    // Only a successful answer with a Content-Length gives a size. Chunked answers, a 404 page and
    // a server not trusted by the given CA all give 0.
    EXPECT_EQ(core::IsoFileSize(source()), 300000);
    EXPECT_EQ(core::IsoFileSize(source(u"/chunked"_s)), 0) << "no Content-Length";
    EXPECT_EQ(core::IsoFileSize(source(u"/missing"_s)), 0) << "the length of an error page";
    EXPECT_EQ(core::IsoFileSize({server.url(Path), QString()}), 0) << "an untrusted server";

    // The untrusted attempt on Path records no request, so the only request there is the first
    // HEAD.
    const QList<TestServer::Request> heads = server.requests(Path);
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].method, "HEAD");
    EXPECT_EQ(heads[0].header("User-Agent"),
              QByteArray("Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; AS; "
                         "rv:11.0) like Gecko"));
}

TEST_F(IsoTransfer, TheUrlIsAskedForWithItsOwnSchemePortAndQuery)
{
    server.serve(Path, rq::test::transferBytes(5000));
    // The query, percent escape included, must reach the server byte for byte.
    const core::IsoSource withQuery{server.url(Path + u"?token=ab%20c&v=2"_s), server.caFile()};
    EXPECT_EQ(core::IsoFileSize(withQuery), 5000);
    EXPECT_EQ(transfer(0, withQuery), 5000);
    const QList<TestServer::Request> requests = server.requests(Path);
    // One HEAD from IsoFileSize and one GET from the transfer, both with the same query.
    ASSERT_EQ(requests.size(), 2);
    for (const TestServer::Request &request : requests)
        EXPECT_EQ(request.query, u"token=ab%20c&v=2"_s) << request.method.constData();
}

TEST_F(IsoTransfer, ReadsOfAtMost1025BytesEachReportTheirPosition)
{
    const QByteArray data = rq::test::transferBytes(100000);
    server.serve(Path, data);
    EXPECT_EQ(transfer(0), data.size());
    EXPECT_EQ(fileBytes(), data);
    // 100000 bytes in reads of at most 1025 need at least 100000 / 1025 + 1 = 98 reports. Each gap
    // is checked to be 1 to 1025 bytes.
    ASSERT_GE(positions.size(), data.size() / 1025 + 1);
    qint64 before = 0;
    for (const qint64 position : std::as_const(positions)) {
        ASSERT_GT(position - before, 0);
        ASSERT_LE(position - before, 1025);
        before = position;
    }
    EXPECT_EQ(positions.first(), 1025);
    EXPECT_EQ(positions.last(), data.size());
}

TEST_F(IsoTransfer, AResumeAppendsAndAServerThatCannotResumeSendsTheWholeFileAgain)
{
    const QByteArray data = rq::test::transferBytes(200000);
    // The same server and target serve both rounds. The second round makes the server ignore
    // Range.
    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "with ranges" : "without ranges");
        server.serve(Path, data);
        if (!ranges)
            server.ignoreRange(Path);
        writeFile(data.left(70000));
        EXPECT_EQ(transfer(70000), data.size());
        EXPECT_EQ(fileBytes(), data);
        // The Range header is always sent. served().last().first is where the server's answer
        // began: 70000 when ranges are honoured, 0 when not. The file still ends up whole either
        // way.
        EXPECT_EQ(server.requests(Path).last().header("Range"), "bytes=70000-");
        EXPECT_EQ(server.served(Path).last().first, ranges ? 70000 : 0);
        // Reported positions follow the answer's start, so without ranges they count from 0 again
        // while the file is rewritten from its first byte.
        EXPECT_EQ(positions.first(), ranges ? 70000 + 1025 : 1025);
    }
}

TEST_F(IsoTransfer, ALongerStaleFileEndsWithTheTransfer)
{
    const QByteArray data = rq::test::transferBytes(50000);
    server.serve(Path, data);
    // A stale 120000-byte file longer than the 50000 served must be cut back to 50000.
    writeFile(QByteArray(120000, 'x'));
    EXPECT_EQ(transfer(0), data.size());
    EXPECT_EQ(fileBytes(), data);
}

TEST_F(IsoTransfer, ACutConnectionOrTheCallerEndsTheTransferWhereItStands)
{
    const QByteArray data = rq::test::transferBytes(200000);
    server.serve(Path, data);
    // The connection breaks after 90000 of 200000 bytes. The stale 300000 bytes of 'x' must then
    // be truncated to what arrived.
    server.cutAt(Path, {90000});
    writeFile(QByteArray(300000, 'x'));
    EXPECT_EQ(transfer(0), 90000);
    EXPECT_EQ(fileBytes(), data.left(90000));

    // The second transfer resumes at 90000 and stops at the first report at or past 120000. Reads
    // of at most 1025 bytes bound it below 121025.
    stopAt = 120000;
    const qint64 reached = transfer(90000);
    EXPECT_GE(reached, 120000);
    EXPECT_LT(reached, 120000 + 1025) << "stops right after the read that said so";
    EXPECT_EQ(positions.last(), reached);
    EXPECT_EQ(fileBytes(), data.left(reached));
}

TEST_F(IsoTransfer, WhileNoByteArrivesTheCallerIsAskedWhetherToGoOn)
{
    const QByteArray data = rq::test::transferBytes(200000);
    server.serve(Path, data);
    // The server stops sending at 60000. whileWaiting is polled while nothing arrives, and
    // returning false once position 60000 is reached ends the transfer.
    server.holdAt(Path, 60000);
    qint64 last = 0;
    core::IsoReadHooks hooks;
    hooks.afterRead = [&](qint64 position) {
        last = position;
        return true;
    };
    // Gives up once the server has stalled, with every byte before the stall written.
    hooks.whileWaiting = [&] { return last < 60000; };
    EXPECT_EQ(core::IsoTransferFrom(source(), target, 0, 0, hooks).reached, 60000);
    // Releasing afterwards lets the held server answer finish.
    server.release(Path);
    EXPECT_EQ(fileBytes(), data.left(60000));
}

TEST_F(IsoTransfer, AnErrorAnswerOrAnUntrustedServerWritesNothing)
{
    const QByteArray data = rq::test::transferBytes(40000);
    server.serve(Path, data);
    server.respond(u"/busy"_s, 503, QByteArray(5000, 'e'));
    writeFile(data.left(10000));
    // A 503 with a body, an empty CA and a closed port 1 all return the start position 10000 and
    // report no read.
    EXPECT_EQ(transfer(10000, source(u"/busy"_s)), 10000);
    EXPECT_EQ(transfer(10000, {server.url(Path), QString()}), 10000);
    EXPECT_EQ(transfer(10000, {u"https://127.0.0.1:1/x"_s, server.caFile()}), 10000);
    EXPECT_EQ(fileBytes(), data.left(10000));
    EXPECT_TRUE(positions.isEmpty());

    // Starting from 0, the failed pass cuts the file to 0 bytes, the point where it began.
    writeFile(QByteArray(30000, 'x'));
    EXPECT_EQ(transfer(0, source(u"/busy"_s)), 0);
    EXPECT_EQ(fileBytes(), QByteArray()) << "cut to where the pass started";
}

TEST_F(IsoTransfer, APositionPastTheServersEndStartsTheNextTransferAfresh)
{
    const QByteArray data = rq::test::transferBytes(20000);
    server.serve(Path, data);
    writeFile(rq::test::transferBytes(30000));
    // The resume point of 30000 lies past the server's 20000 bytes. The transfer returns 0 and
    // empties the file, so the next pass from 0 fetches everything.
    EXPECT_EQ(transfer(30000), 0);
    EXPECT_EQ(server.requests(Path).last().header("Range"), "bytes=30000-");
    EXPECT_EQ(fileBytes(), QByteArray());
    EXPECT_EQ(transfer(0), data.size());
    EXPECT_EQ(fileBytes(), data);
}

TEST_F(IsoTransfer, AnAnswerLongerThanTheAnnouncedSizeIsCutThere)
{
    const QByteArray data = rq::test::transferBytes(50000);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "without a length" : "with a longer length");
        const QString path = chunked ? u"/chunked.iso"_s : Path;
        server.serve(path, data);
        if (chunked)
            server.chunked(path);
        // A size of 30000 caps a 50000-byte answer whether it announces a longer length or none.
        // The file is cut at 30000 and overran is set.
        EXPECT_EQ(transfer(0, source(path), 30000), 30000);
        EXPECT_TRUE(overran);
        EXPECT_EQ(fileBytes(), data.left(30000));
    }
    EXPECT_EQ(transfer(0, source(), 50000), 50000);
    EXPECT_FALSE(overran) << "the announced size itself";
}

TEST_F(IsoTransfer, AFileThatCannotBeOpenedOrWrittenRaisesAndTellsAFullDisk)
{
    // Without a private mount namespace and a mountable small file system the test returns early,
    // checking nothing.
    if (!rq::test::inOwnMountNamespace())
        return;
    const QString small = dir.filePath(u"small"_s);
    // A 256 KiB file system cannot hold the 1 MiB served below.
    if (!rq::test::mountSmallFileSystem(small, 256 * 1024))
        return;
    server.serve(Path, rq::test::transferBytes(1024 * 1024));
    // Writes of a size that is no multiple of a page: the one that meets the disk's end
    // takes part of its bytes, and Qt tells no error.
    server.pace(Path, 10000, std::chrono::milliseconds(0));
    struct Case
    {
        const char *what;
        QString target;
        qint64 reserve;
        bool diskFull;
    };
    // The folder cases raise IsoFileError with diskFull false. The small disk with a 64 KiB
    // reserve raises diskFull true and must still have at least the reserve free.
    const Case cases[] = {
        {"no such folder", dir.filePath(u"no/such/folder/Modelo40.iso"_s), 0, false},
        {"a folder", dir.path(), 0, false},
        {"a disk down to its reserve", small + u"/Modelo40.iso"_s, 64 * 1024, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        target = c.target;
        reserve = c.reserve;
        // Each case starts with no target file.
        QFile::remove(target);
        try {
            transfer(0);
            ADD_FAILURE() << "no error";
        } catch (const core::IsoFileError &error) {
            EXPECT_EQ(error.diskFull(), c.diskFull) << error.message().toStdString();
        }
        if (c.diskFull) {
            EXPECT_GE(rq::test::freeBytes(small), c.reserve);
        }
    }

    // Another program takes all but a page while the transfer runs: the write that meets
    // the disk's end takes part of its bytes, and Qt tells no error.
    target = small + u"/Modelo40.iso"_s;
    QFile::remove(target);
    // Holding at 200000 pauses the transfer so the filler can take the disk mid-run. The reserve
    // of 0 leaves only the real end of the disk to stop it.
    server.holdAt(Path, 200000);
    core::IsoReadHooks hooks;
    bool filled = false;
    hooks.afterRead = [&](qint64 position) {
        // filled guards against filling twice. The server is released only after the fill, so the
        // remaining bytes meet a full disk.
        if (!filled && position >= 200000) {
            filled = rq::test::fillLeaving(small, 4096);
            server.release(Path);
        }
        return true;
    };
    try {
        core::IsoTransferFrom(source(), target, 0, 0, hooks, 0);
        ADD_FAILURE() << "no error";
    } catch (const core::IsoFileError &error) {
        EXPECT_TRUE(error.diskFull()) << error.message().toStdString();
    }
    EXPECT_TRUE(filled);
    // Removing both files and unmounting leaves the temporary folder removable.
    QFile::remove(target);
    QFile::remove(small + u"/filler"_s);
    ::umount(QFile::encodeName(small).constData());
}

TEST_F(IsoTransfer, ALinkAtTheTargetIsReplacedAndTheFileFetchedFromItsStart)
{
    const QByteArray data = rq::test::transferBytes(100000);
    server.serve(Path, data);
    const QString precious = dir.filePath(u"precious.doc"_s);
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data.left(40000)); // as if it were the first bytes of the file
    }
    // The target is a symlink to a file holding the first 40000 correct bytes. The resume from
    // 40000 still fetches all 100000 bytes, and the link is replaced by a regular file.
    ASSERT_TRUE(QFile::link(precious, target));

    EXPECT_EQ(transfer(40000), 100000);
    EXPECT_EQ(fileBytes(), data);
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QFile left(precious);
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), data.left(40000)) << "what the link led to is left alone";
}
