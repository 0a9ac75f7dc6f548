// The resumable download component against the test server: what reaches the disk,
// what is asked of the server (and fetched only once), and the state the user-interface
// thread reads while the worker transfers.
#include "platform/errors.h"
#include "platform/resumabledownload.h"
#include "system/controller/core/endpoints.h"
#include "tests/support/ownmounts.h"
#include "tests/support/testserver.h"
#include "tests/support/transferfixture.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <random>
#include <set>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::download::ResourceStateItem;
using rq::download::ResumableDownload;
using rq::test::TestServer;
namespace dl = rq::download;

namespace {

const QString Path = u"/quelmora/firmware/fw.pac"_s;

// The maker's limits, which the assistant gives the component.
const dl::TryLimits MakerLimits{rq::core::ServerLimits{}.connect, rq::core::ServerLimits{}.silence};

// Bytes that differ from one position to the next, so a piece out of place shows.
QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
}

QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

qint64 servedBytes(const QList<TestServer::Served> &served)
{
    qint64 sum = 0;
    for (const TestServer::Served &answer : served)
        sum += answer.bytes;
    return sum;
}

// What the user-interface thread saw while it polled.
struct Watch
{
    bool wentBack = false; // the bytes done ever went down
    bool overran = false;  // more done than the resource holds
    int polls = 0;
};

// Polls the component the way the screen does until its transfer ends; the end is
// the component's event, the bound only keeps a broken build from hanging.
Watch finish(const ResumableDownload &download)
{
    Watch watch;
    qint64 last = download.ResourceState().BytesProceed();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (download.Busy() && std::chrono::steady_clock::now() < deadline) {
        const dl::ResourceStateList &state = download.ResourceState();
        const qint64 done = state.BytesProceed();
        watch.wentBack |= done < last;
        watch.overran |= state.ResourceSize() > 0 && done > state.ResourceSize();
        last = done;
        ++watch.polls;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(download.Busy()) << "the transfer did not end";
    return watch;
}

// Polls until `done` bytes are counted (a test server's hold stops the transfer there).
void reach(const ResumableDownload &download, qint64 done)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (download.ResourceState().BytesProceed() < done && download.Busy() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(download.ResourceState().BytesProceed(), done);
}

class ResumableDownloadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        download.URL = server.url(Path);
        download.LocalFile = target;
        download.BaseRequest.caBundle = server.caFile();
    }

    void fill(qint64 size, const QList<ResourceStateItem> &items)
    {
        dl::ResourceStateList &list = download.ResourceState();
        list.Clear();
        list.SetResourceSize(size);
        for (const ResourceStateItem &item : items)
            list.Add(item);
    }

    QList<QByteArray> ranges() const
    {
        QList<QByteArray> asked;
        for (const TestServer::Request &request : server.requests(Path))
            asked << request.method + ' ' + request.header("Range");
        return asked;
    }

    TestServer server;
    QTemporaryDir dir;
    const QString target = dir.filePath(u"fw.pac"_s);
    ResumableDownload download{MakerLimits};
};

} // namespace

TEST_F(ResumableDownloadTest, AnEmptyListLearnsTheResourceAndFetchesItWhole)
{
    struct Case
    {
        int threads;
        QList<QByteArray> asked; // per request: method and Range header
        int pieces;
    };
    const qint64 size = 3 * 1024 * 1024 + 17;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);
    const Case cases[] = {
        // One piece learns the size from its own answer: no HEAD, no Range.
        {1, {"GET "}, 1},
        {3, {"HEAD ", "GET bytes=0-1048580", "GET bytes=1048581-2097161", "GET bytes=2097162-3145744"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.threads);
        // An older, longer file is not kept behind the new one.
        writeFile(target, QByteArray(size + 5000, 'x'));
        download.ResourceState().Clear();
        download.ThreadCount = c.threads;
        const qsizetype before = server.requests(Path).size();
        EXPECT_EQ(download.ResourceState().LastStatus(), dl::psUnknown);

        download.Start();
        const Watch watch = finish(download);

        EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
        EXPECT_EQ(md5(fileBytes(target)), md5(data));
        EXPECT_FALSE(watch.wentBack);
        EXPECT_FALSE(watch.overran);
        const dl::ResourceStateList &list = download.ResourceState();
        EXPECT_EQ(list.ResourceSize(), size);
        EXPECT_EQ(list.BytesProceed(), size);
        ASSERT_EQ(list.Count(), c.pieces);
        for (const ResourceStateItem &item : list.Items())
            EXPECT_EQ(item.BytesProceed, item.BytesToProceed);
        QList<QByteArray> asked = ranges().mid(before);
        std::sort(asked.begin() + 1, asked.end()); // the pieces ask in any order
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(ResumableDownloadTest, AFilledListGoesOnWhereEachPieceGotTo)
{
    const qint64 size = 900000;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);
    // What the earlier run wrote: the pieces' first bytes; the rest of the file is
    // whatever was there, and must not be needed.
    QByteArray partial(size, '?');
    partial.replace(0, 100000, data.left(100000));
    partial.replace(300000, 50000, data.mid(300000, 50000));
    writeFile(target, partial.left(600000));
    fill(size, {{0, 300000, 100000}, {300000, 300000, 50000}, {600000, 300000, 0}});
    download.ThreadCount = 3;

    download.Start();
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psProcess) << "a filled list knows its resource";
    finish(download);

    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    QList<QByteArray> asked = ranges();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (QList<QByteArray>{"GET bytes=100000-299999", "GET bytes=350000-599999",
                                        "GET bytes=600000-899999"}));
    EXPECT_EQ(servedBytes(server.served(Path)), size - 150000) << "no byte fetched twice";
}

TEST_F(ResumableDownloadTest, AListThatDoesNotDescribeTheFileOrTheResourceIsNotTrusted)
{
    struct Case
    {
        const char *name;
        qint64 size;
        QList<ResourceStateItem> items;
        qint64 fileSize;  // of the partial file already there
        QByteArray range; // of the first GET
    };
    const qint64 size = 400000;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);
    const Case cases[] = {
        {"pieces with a gap", size, {{0, 100000, 10}, {200000, 200000, 0}}, size, ""},
        {"more done than the piece holds", size, {{0, size, size + 1}}, size, ""},
        // A position cut to 32 bits by an earlier program reads as negative.
        {"a negative position", size, {{-1294967296, size, 0}}, size, ""},
        {"pieces beyond the size", 1000, {{0, size, 0}}, size, ""},
        {"no size and two pieces", 0, {{0, 0, 10}, {0, 0, 10}}, size, ""},
        // Only what the file holds is kept: it goes on from the file's end.
        {"a file shorter than the list says", size, {{0, size, 300000}}, 120000, "bytes=120000-399999"},
        {"no file at all", size, {{0, size, 300000}}, -1, "bytes=0-399999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        if (c.fileSize >= 0)
            writeFile(target, data.left(c.fileSize));
        fill(c.size, c.items);
        const qsizetype before = server.requests(Path).size();

        download.Start();
        finish(download);

        EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
        EXPECT_EQ(md5(fileBytes(target)), md5(data));
        ASSERT_GT(server.requests(Path).size(), before);
        EXPECT_EQ(server.requests(Path)[before].header("Range"), c.range);
    }
}

TEST_F(ResumableDownloadTest, EachTryGoesOnFromThePiecesBytesUntilTheTriesAreUsedUp)
{
    const qint64 size = 1000000;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);
    server.dropAfter(Path, 100000); // every answer breaks off after 100000 bytes
    download.TryCount = 3;

    download.Start();
    finish(download);

    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psFailed);
    EXPECT_EQ(ranges(), (QList<QByteArray>{"GET ", "GET bytes=100000-999999", "GET bytes=200000-999999"}));
    EXPECT_EQ(download.ResourceState().Items(), (QList<ResourceStateItem>{{0, size, 300000}}));
    EXPECT_EQ(fileBytes(target).left(300000), data.left(300000));

    // The next start has tries of its own and goes on from the list.
    server.dropAfter(Path, -1);
    download.Start();
    finish(download);
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    EXPECT_EQ(ranges().last(), "GET bytes=300000-999999");
    EXPECT_EQ(servedBytes(server.served(Path)), size);
}

TEST_F(ResumableDownloadTest, CutsAtRandomPointsNeverCorruptTheFileNorFetchAByteTwice)
{
    const qint64 size = 3 * 1024 * 1024;
    const QByteArray data = rq::test::transferBytes(size, 3);
    unsigned seed = std::random_device{}();
    if (const char *given = std::getenv("RQ_TEST_SEED"))
        seed = unsigned(std::strtoul(given, nullptr, 10));
    std::cout << "cut points from seed " << seed << " (RQ_TEST_SEED=" << seed << " repeats them)\n";
    RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 random(seed);

    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        TestServer cutting;
        cutting.serve(Path, data);
        std::set<qint64> cuts{std::uniform_int_distribution<qint64>(1, 64 * 1024 - 1)(random)};
        while (cuts.size() < 24)
            cuts.insert(std::uniform_int_distribution<qint64>(1, size - 1)(random));
        cutting.cutAt(Path, QList<qint64>(cuts.begin(), cuts.end()));
        QFile::remove(target);
        download.ResourceState().Clear();
        download.URL = cutting.url(Path);
        download.BaseRequest.caBundle = cutting.caFile();
        download.ThreadCount = threads;

        // Five cuts use up a piece's tries: a new start goes on from the list, as the
        // next run of the assistant does.
        for (int start = 0; start < 30 && download.ResourceState().LastStatus() != dl::psSuccess; ++start) {
            download.Start();
            const Watch watch = finish(download);
            EXPECT_FALSE(watch.wentBack);
            ASSERT_NE(download.ResourceState().LastStatus(), dl::psErrors);
        }

        ASSERT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
        EXPECT_EQ(md5(fileBytes(target)), md5(data));
        const QList<TestServer::Served> served = cutting.served(Path);
        EXPECT_GE(served.size(), 25);
        EXPECT_EQ(servedBytes(served), size) << "every byte went over the wire once";
    }
}

TEST_F(ResumableDownloadTest, AServerThatIgnoresTheRangeCannotCorruptTheFile)
{
    struct Case
    {
        const char *name;
        int threads;
        QList<ResourceStateItem> items; // empty: a fresh transfer
        QList<qint64> cuts;
    };
    const qint64 size = 700000;
    const QByteArray data = rq::test::transferBytes(size, 5);
    server.serve(Path, data);
    server.ignoreRange(Path);
    const Case cases[] = {
        // The piece at 0 starts over from its first byte with the whole answer.
        {"a piece at 0 going on", 1, {{0, size, 250000}}, {}},
        {"a piece at 0 cut and tried again", 1, {}, {100000, 400000}},
        // A piece further on takes its own bytes out of the whole answer.
        {"pieces further on", 3, {{0, 200000, 50000}, {200000, 200000, 150000}, {400000, 300000, 1}}, {}},
        {"fresh pieces", 3, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What the file holds beyond each piece's bytes is wrong, so a byte written at
        // the wrong place or kept from before shows.
        QByteArray partial = QByteArray(size, '!');
        for (const ResourceStateItem &item : c.items)
            partial.replace(item.ResourcePos, item.BytesProceed,
                            data.mid(item.ResourcePos, item.BytesProceed));
        writeFile(target, partial);
        if (c.items.isEmpty())
            download.ResourceState().Clear();
        else
            fill(size, c.items);
        server.cutAt(Path, c.cuts);
        download.ThreadCount = c.threads;

        download.Start();
        finish(download);

        EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
        EXPECT_EQ(md5(fileBytes(target)), md5(data));
        EXPECT_EQ(download.ResourceState().BytesProceed(), size);
    }
}

TEST_F(ResumableDownloadTest, StopEndsTheTransferWithTheFileHoldingWhatTheListCounts)
{
    const QByteArray data = rq::test::transferBytes(2000000);
    server.serve(Path, data);
    server.holdAt(Path, 700000);

    download.Start();
    reach(download, 700000);
    EXPECT_TRUE(download.Busy());
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psProcess);
    download.Stop();
    server.release(Path);

    EXPECT_FALSE(download.Busy());
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psTerminated);
    EXPECT_EQ(download.ResourceState().Items(), (QList<ResourceStateItem>{{0, 2000000, 700000}}));
    EXPECT_EQ(fileBytes(target).left(700000), data.left(700000));
    EXPECT_THROW(download.ResourceState().Item(1), rq::Error);

    // Stopped before the server said anything, nothing is known of the resource.
    TestServer silent;
    auto answer = std::make_shared<std::promise<void>>();
    silent.handle(Path, [gate = answer->get_future().share(), data](const TestServer::Request &) {
        gate.wait();
        return TestServer::Reply(200, data);
    });
    ResumableDownload early{MakerLimits};
    early.URL = silent.url(Path);
    early.LocalFile = dir.filePath(u"early.pac"_s);
    early.BaseRequest.caBundle = silent.caFile();
    early.Start();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (silent.requests().isEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(early.ResourceState().LastStatus(), dl::psUnknown);
    early.Stop();
    answer->set_value();
    EXPECT_EQ(early.ResourceState().LastStatus(), dl::psUnknown);
    EXPECT_EQ(early.ResourceState().Count(), 0);
}

TEST_F(ResumableDownloadTest, SpeedAndRemainingTimeCountOnlyWhatThisTransferMoved)
{
    rq::test::VirtualClock clock;
    ResumableDownload timed(MakerLimits, clock);
    timed.URL = download.URL;
    timed.LocalFile = target;
    timed.BaseRequest.caBundle = server.caFile();
    const qint64 size = 1024 * 1024;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);
    writeFile(target, data.left(size / 2));
    timed.ResourceState().SetResourceSize(size);
    timed.ResourceState().Add({0, size, size / 2});
    server.holdAt(Path, 3 * size / 4);

    EXPECT_EQ(timed.ResourceState().Speed(), 0.0) << "nothing moved before the start";
    timed.Start();
    reach(timed, 3 * size / 4);
    EXPECT_EQ(timed.ResourceState().Speed(), 0.0) << "no time has passed";
    EXPECT_EQ(timed.ResourceState().RemainingTime(), 0.0);
    clock.advance(2000);
    EXPECT_DOUBLE_EQ(timed.ResourceState().Speed(), double(size / 4) / 2.0);
    EXPECT_DOUBLE_EQ(timed.ResourceState().RemainingTime(), 2.0);

    server.release(Path);
    finish(timed);
    clock.advance(1000);
    EXPECT_EQ(timed.ResourceState().LastStatus(), dl::psSuccess);
    EXPECT_DOUBLE_EQ(timed.ResourceState().Speed(), double(size / 2) / 2.0) << "the speed stops with the end";
    EXPECT_EQ(timed.ResourceState().RemainingTime(), 0.0);
}

TEST_F(ResumableDownloadTest, WhatTheServerOrTheDiskGetsWrong)
{
    const QByteArray data = rq::test::transferBytes(300000);
    server.serve(Path, data);

    // Nowhere to write: trying again does not mend it.
    download.LocalFile = dir.filePath(u"missing-folder/fw.pac"_s);
    download.Start();
    finish(download);
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psErrors);
    download.LocalFile = target;

    // An answer that is not the resource is a failed try, never a file.
    server.respond(u"/gone.pac"_s, 404, "not here");
    download.URL = server.url(u"/gone.pac"_s);
    download.TryCount = 2;
    download.ResourceState().Clear();
    download.Start();
    finish(download);
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psFailed);
    EXPECT_EQ(server.requests(u"/gone.pac"_s).size(), 2);
    EXPECT_EQ(QFileInfo(target).size(), 0);
    download.URL = server.url(Path);

    // A resource that changed size since the list was made is fetched afresh.
    writeFile(target, rq::test::transferBytes(500000, 9).left(200000));
    fill(500000, {{0, 500000, 200000}});
    download.Start();
    finish(download);
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    EXPECT_EQ(download.ResourceState().ResourceSize(), 300000);
    EXPECT_EQ(ranges().mid(ranges().size() - 2), (QList<QByteArray>{"GET bytes=200000-499999", "GET "}));

    // A file that got shorter than the bytes already here has nothing at the place
    // asked for (416): it is fetched afresh instead of failing at every run.
    writeFile(target, rq::test::transferBytes(500000, 9).left(400000));
    fill(500000, {{0, 500000, 400000}});
    download.Start();
    finish(download);
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    EXPECT_EQ(download.ResourceState().Items(), (QList<ResourceStateItem>{{0, 300000, 300000}}));
    EXPECT_EQ(ranges().mid(ranges().size() - 2), (QList<QByteArray>{"GET bytes=400000-499999", "GET "}));

    // A server that never tells the size: the end of its answer does.
    server.chunked(Path);
    download.ResourceState().Clear();
    download.Start();
    finish(download);
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    EXPECT_EQ(download.ResourceState().ResourceSize(), 300000);
}

TEST_F(ResumableDownloadTest, ATransferThatFailsForGoodNamesItsCause)
{
    const QByteArray data = rq::test::transferBytes(100000);
    server.serve(Path, data);
    server.respond(u"/gone.pac"_s, 404, "not here");
    QString refused;
    {
        TestServer gone;
        refused = gone.url(Path);
    }
    struct Case
    {
        const char *what;
        QString url;
        QString file;
        dl::ProcessStatus status;
        dl::Failure failure;
    };
    const Case cases[] = {
        {"no server", refused, target, dl::psFailed, dl::Failure::Connection},
        {"an error answer", server.url(u"/gone.pac"_s), target, dl::psFailed, dl::Failure::Server},
        {"no folder to write in", server.url(Path), dir.filePath(u"missing/fw.pac"_s), dl::psErrors,
         dl::Failure::Local},
    };
    download.TryCount = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        download.URL = c.url;
        download.LocalFile = c.file;
        download.ResourceState().Clear();
        download.Start();
        finish(download);
        EXPECT_EQ(download.ResourceState().LastStatus(), c.status);
        EXPECT_EQ(download.ResourceState().LastFailure(), c.failure);
    }

    download.URL = server.url(Path);
    download.LocalFile = target;
    download.ResourceState().Clear();
    download.Start();
    finish(download);
    EXPECT_EQ(download.ResourceState().LastFailure(), dl::Failure::None) << "a success names none";
}

TEST_F(ResumableDownloadTest, ADiskThatFillsPartWayIsAFullDiskThatCanBeGoneOnFromOnceThereIsRoom)
{
    if (!rq::test::inOwnMountNamespace())
        return;
    const QString small = dir.filePath(u"small"_s);
    if (!rq::test::mountSmallFileSystem(small, 1024 * 1024))
        return;
    const QByteArray data = rq::test::transferBytes(3 * 1024 * 1024);
    server.serve(Path, data);
    // Writes that are no whole number of pages, so that the one that meets the disk's
    // end takes part of its bytes: Qt then tells no error.
    server.pace(Path, 10000, 0ms);
    for (const rq::test::DiskFillCase &c : rq::test::DiskFillCases) {
        SCOPED_TRACE(c.what);
        download.LocalFile = small + u"/fw.pac"_s;
        download.DiskReserve = c.reserve;
        if (!c.lengthTold)
            server.chunked(Path);
        if (c.anotherFills)
            server.holdAt(Path, 200000);
        download.ResourceState().Clear();
        const qsizetype asked = server.requests(Path).size();
        download.Start();
        if (c.anotherFills) {
            reach(download, 200000);
            ASSERT_TRUE(rq::test::fillLeaving(small, 4096));
            server.release(Path);
        }
        finish(download);

        EXPECT_EQ(download.ResourceState().LastStatus(), dl::psFailed) << "it can go on later";
        EXPECT_EQ(download.ResourceState().LastFailure(), dl::Failure::DiskFull);
        const qint64 done = download.ResourceState().BytesProceed();
        EXPECT_GT(done, 0);
        EXPECT_GE(rq::test::freeBytes(small), c.reserve);
        EXPECT_EQ(server.requests(Path).size(), asked + 1) << "a full disk is not tried again";

        // Once the user has made room, the transfer goes on from where it stopped.
        QFile::remove(small + u"/filler"_s);
        ASSERT_TRUE(rq::test::resizeSmallFileSystem(small, 8 * 1024 * 1024));
        download.Start();
        finish(download);
        EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
        EXPECT_EQ(md5(fileBytes(download.LocalFile)), md5(data));
        const QByteArray range = server.requests(Path).last().header("Range");
        EXPECT_TRUE(range.startsWith("bytes=" + QByteArray::number(done) + '-')) << range.constData();
        QFile::remove(download.LocalFile);
        ASSERT_TRUE(rq::test::resizeSmallFileSystem(small, 1024 * 1024));
    }
    ::umount(QFile::encodeName(small).constData());
}

TEST_F(ResumableDownloadTest, ALinkAtTheTargetIsReplacedNotWrittenThrough)
{
    const QByteArray data = rq::test::transferBytes(200000);
    server.serve(Path, data);
    const QString precious = dir.filePath(u"precious.doc"_s);
    writeFile(precious, "the user's own file");
    ASSERT_TRUE(QFile::link(precious, target));
    // A saved state would even have the transfer go on into what the link leads to.
    fill(200000, {{0, 200000, 10}});

    download.Start();
    finish(download);

    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
    EXPECT_EQ(fileBytes(precious), "the user's own file");
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
}

TEST_F(ResumableDownloadTest, AnAnswerThatRunsPastTheResourcesEndIsAFailedTryAndWritesNothingPastIt)
{
    // The list knows 200000 bytes; the server sends 300000 whatever the range asked for,
    // without telling their length (one that tells it is a changed resource: above).
    server.serve(Path, rq::test::transferBytes(300000));
    server.ignoreRange(Path);
    server.chunked(Path);
    fill(200000, {{0, 200000, 0}});
    download.TryCount = 2;
    download.Start();
    finish(download);

    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psFailed);
    EXPECT_EQ(download.ResourceState().LastFailure(), dl::Failure::Server);
    EXPECT_EQ(server.requests(Path).size(), 2);
    EXPECT_EQ(download.ResourceState().BytesProceed(), 0) << "the answer's bytes do not count";
    EXPECT_LE(QFileInfo(target).size(), 200000);
}

TEST_F(ResumableDownloadTest, ASilentServerIsAFailedTryNotAHang)
{
    // The limits it was made with, the maker's: 30 s to connect, 60 s of silence.
    EXPECT_EQ(download.BaseRequest.connectTimeout, 30s);
    EXPECT_EQ(download.BaseRequest.readTimeout, 60s);

    server.serve(Path, rq::test::transferBytes(1000));
    server.delay(Path, 600ms);
    download.BaseRequest.readTimeout = 150ms;
    download.TryCount = 2;
    const auto start = std::chrono::steady_clock::now();
    download.Start();
    finish(download);
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psFailed);
    EXPECT_EQ(server.requests(Path).size(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1100ms) << "each try gave up at its silence limit";
}

TEST_F(ResumableDownloadTest, PositionsBeyondFourGibibytesGoWhereTheySay)
{
    // A sparse file stands for the first 5 GiB already written.
    const qint64 size = 5ll << 30;
    const QByteArray tail = rq::test::transferBytes(4096, 1);
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (!file.resize(size - tail.size()))
            GTEST_SKIP() << "no sparse file of 5 GiB here";
    }
    const qint64 from = size - tail.size();
    server.handle(Path, [&](const TestServer::Request &request) {
        EXPECT_EQ(request.header("Range"),
                  "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(size - 1));
        const QByteArray range = "bytes " + QByteArray::number(from) + '-' + QByteArray::number(size - 1) +
                                 '/' + QByteArray::number(size);
        return TestServer::Reply(206, tail, "application/octet-stream", {{"Content-Range", range}});
    });
    fill(size, {{0, size, from}});

    download.Start();
    finish(download);

    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
    EXPECT_EQ(download.ResourceState().BytesProceed(), size);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), size);
    ASSERT_TRUE(file.seek(from));
    EXPECT_EQ(file.readAll(), tail);
    file.close();
    QFile::remove(target);
}

TEST(ResumableDownloadList, ChangesWhileATransferRunsAreRefused)
{
    TestServer server;
    server.serve(Path, rq::test::transferBytes(500000));
    server.holdAt(Path, 1000);
    QTemporaryDir dir;
    ResumableDownload download{MakerLimits};
    download.URL = server.url(Path);
    download.LocalFile = dir.filePath(u"f"_s);
    download.BaseRequest.caBundle = server.caFile();
    download.Start();
    reach(download, 1000);
    EXPECT_THROW(download.ResourceState().Clear(), rq::Error);
    EXPECT_THROW(download.ResourceState().Add(), rq::Error);
    download.Start(); // a second start while one runs changes nothing
    EXPECT_EQ(server.requests(Path).size(), 1);
    server.release(Path);
    finish(download);
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psSuccess);
    download.ResourceState().Clear();
    EXPECT_EQ(download.ResourceState().Count(), 0);
    EXPECT_EQ(download.ResourceState().LastStatus(), dl::psUnknown);
}
