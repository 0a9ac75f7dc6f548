// TUMPDownloader as the resumable download screen drives it, run after run of the
// assistant: the resume state "DS.ini" it keeps between them, the texts it shows, and
// the rules behind those texts.
#include "system/downloads/core/UMPDownloader.h"
#include "system/downloads/core/dsini.h"
#include "system/downloads/core/transfertexts.h"
#include "tests/support/testserver.h"
#include "tests/support/transferfixture.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <ostream>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::download::ResourceStateItem;
using rq::test::TestServer;
namespace core = rq::core;
namespace dl = rq::download;

namespace {

// Mixed case on purpose: one test checks the request path keeps it.
const QString Path = u"/quelmora/firmware/ModeloX/FW.pac"_s;

QByteArray md5(const QByteArray &bytes)
{
    // Compares files by uppercase hex MD5, so a failure prints 32 characters instead of megabytes.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
}

QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    // The marker keeps a missing file from matching any expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    // Truncates first, so the file holds exactly these bytes.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The screen's poll: GetStatusDownload until it reports success or the transfer has
// ended otherwise. The end is the component's event; the bound only keeps a broken
// build from hanging.
bool poll(TUMPDownloader &downloader)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (downloader.GetStatusDownload())
            return true;
        // Ends with false only when the component is idle and its last status is not success. An
        // idle success is left for GetStatusDownload to report on the next turn.
        if (!downloader.component().Busy() &&
            downloader.component().ResourceState().LastStatus() != dl::psSuccess)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the transfer did not end";
    return false;
}

// Waits for the byte count, then asserts it equals done exactly. Tests pair this with holdAt at
// the same offset, so it can neither fall short nor pass it.
void reach(const TUMPDownloader &downloader, qint64 done)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (downloader.component().ResourceState().BytesProceed() < done &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(downloader.component().ResourceState().BytesProceed(), done);
}

// Sums every answer's bytes on Path across all runs, so a byte fetched twice shows as a total
// above the file size.
qint64 servedBytes(const TestServer &server)
{
    qint64 sum = 0;
    for (const TestServer::Served &answer : server.served(Path))
        sum += answer.bytes;
    return sum;
}

// Shares one server, program folder, firmware folder and timer across the runs of a test. The
// state file left by one run is what the next run reads.
class UMPDownloaderTest : public ::testing::Test
{
  protected:
    // One run of the assistant: a new downloader, as the screen makes at each start.
    std::unique_ptr<TUMPDownloader> run(rq::Clock &clock = rq::Clock::system())
    {
        // Endpoints are left at their defaults except the CA that trusts the test server.
        rq::core::Endpoints endpoints;
        endpoints.trustedCa = server.caFile();
        // The clock defaults to the system one. A VirtualClock lets a test set the elapsed time
        // the figures are computed from.
        auto downloader = std::make_unique<TUMPDownloader>(programDir.path(), endpoints, clock);
        downloader->SetDownload(server.url(Path), target);
        return downloader;
    }

    // The resume state lives in the program folder, apart from the firmware file.
    QString stateFile() const { return programDir.filePath(u"DS.ini"_s); }
    QString stateText() const { return QString::fromUtf8(fileBytes(stateFile())); }
    // Empty defaults, so a missing URL or LocalFile reads as empty.
    core::DownloadState state() const { return core::readDownloadState(stateFile(), {}, {}); }

    TestServer server;
    QTemporaryDir programDir;
    QTemporaryDir firmwareDir;
    // Declared after firmwareDir, so the folder exists when the path is built.
    const QString target = firmwareDir.filePath(u"fw.pac"_s);
    // StarDownload starts this timer at 200 ms, and the stop calls are expected to stop it.
    QTimer timer;
};

} // namespace

TEST(TransferTexts, SizesTimesSpeedsAndTheBar)
{
    // 0 shows as a bare "0". Other sizes get two decimals after a comma. 1048575 is below 1 MiB so
    // the unit is KB, and 1023.999 then rounds up to 1024,00 KB.
    const std::pair<qint64, const char16_t *> sizes[] = {
        {0, u"0"},
        {1, u"1,00 B"},
        {512, u"512,00 B"},
        {1023, u"1023,00 B"}, // no thousands separator
        {1024, u"1,00 KB"},
        {1536, u"1,50 KB"},
        {7864320, u"7,50 MB"},
        {1048575, u"1024,00 KB"}, // the unit is the logarithm's, the rounding comes after
        {5ll << 30, u"5,00 GB"},
        {3ll << 40, u"3,00 TB"},
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(core::sizeText(bytes), QString::fromUtf16(text)) << bytes;

    // Hours do not wrap: 360000 s is 100 hours.
    const std::pair<qint64, const char16_t *> times[] = {
        {0, u"00:00:00"}, {59, u"00:00:59"}, {3725, u"01:02:05"}, {360000, u"100:00:00"}};
    for (const auto &[seconds, text] : times)
        EXPECT_EQ(core::timeText(seconds), QString::fromUtf16(text)) << seconds;

    // The text scales linearly: half of 1 MiB gives half of 8,90. 200 MiB gives 1.780,00 with a
    // dot as the thousands separator.
    const std::pair<double, const char16_t *> speeds[] = {
        {0, u"0,00 MB"}, {1048576, u"8,90 MB"}, {524288, u"4,45 MB"}, {1048576.0 * 200, u"1.780,00 MB"}};
    for (const auto &[speed, text] : speeds)
        EXPECT_EQ(core::speedText(speed), QString::fromUtf16(text)) << speed;

    // Halves go to the even neighbour (0.5 to 0, 1.5 and 2.5 to 2). Anything off the half rounds
    // normally.
    const std::pair<double, qint64> roundings[] = {{0.5, 0},    {1.5, 2},    {2.5, 2},
                                                   {2.4999, 2}, {2.5001, 3}, {0, 0}};
    for (const auto &[value, rounded] : roundings)
        EXPECT_EQ(core::roundHalfToEven(value), rounded) << value;

    struct Bar
    {
        qint64 total, done;
        int percent;
    };
    // The percent rounds half to even: 1 of 8 is 12.5, giving 12, and 3 of 8 is 37.5, giving 38. A
    // total of 0 gives 0, and 1 byte of 5 GiB rounds to 0.
    const Bar bars[] = {{8, 1, 12}, {8, 3, 38}, {3, 1, 33},       {8, 8, 100},
                        {0, 5, 0},  {8, 0, 0},  {5ll << 30, 1, 0}};
    for (const Bar &bar : bars)
        EXPECT_EQ(core::progressPercent(bar.total, bar.done), bar.percent) << bar.total << " " << bar.done;
}

TEST(DownloadStateFile, KeysInTheirOrderAndValuesOfAnySize)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"DS.ini"_s);
    core::DownloadState written;
    written.URL = u"https://127.0.0.1:47443/quelmora/fw/Modelo X.pac"_s;
    written.LocalFile = u"/home/usuário/fw/Modelo X.pac"_s;
    // Beyond 2 GiB and 4 GiB: a 32-bit value could not hold them.
    written.ResourceSize = 6442450944;
    // Each item is written as ResourcePos, BytesToProceed and BytesProceed, in that order.
    written.Items = {{0, 3221225472, 2147483648}, {3221225472, 3221225472, 5}};

    core::writeDownloadState(file, written);

    // CRLF line ends. The Download section comes first, then ResourceState with Count before
    // ResourceSize, then one section per item numbered from 0.
    EXPECT_EQ(QString::fromUtf8(fileBytes(file)), u"[Download]\r\n"
                                                  "URL=https://127.0.0.1:47443/quelmora/fw/Modelo X.pac\r\n"
                                                  "LocalFile=/home/usuário/fw/Modelo X.pac\r\n"
                                                  "[ResourceState]\r\n"
                                                  "Count=2\r\n"
                                                  "ResourceSize=6442450944\r\n"
                                                  "[ResourceStateItem0]\r\n"
                                                  "ResourcePos=0\r\n"
                                                  "BytesToProceed=3221225472\r\n"
                                                  "BytesProceed=2147483648\r\n"
                                                  "[ResourceStateItem1]\r\n"
                                                  "ResourcePos=3221225472\r\n"
                                                  "BytesToProceed=3221225472\r\n"
                                                  "BytesProceed=5\r\n"_s);
    // The stored URL and file take precedence over the defaults passed in.
    const core::DownloadState read = core::readDownloadState(file, u"other"_s, u"other"_s);
    EXPECT_EQ(read.URL, written.URL);
    EXPECT_EQ(read.LocalFile, written.LocalFile);
    EXPECT_EQ(read.ResourceSize, written.ResourceSize);
    EXPECT_EQ(read.Items, written.Items);

    // Written again with fewer pieces: the same keys overwritten, none repeated.
    written.Items = {{0, 100, 7}};
    written.ResourceSize = 100;
    core::writeDownloadState(file, written);
    const QString again = QString::fromUtf8(fileBytes(file));
    // The earlier second item's section stays in the file, so two BytesProceed keys remain.
    // Count=1 makes the reader take only the first item.
    EXPECT_EQ(again.count(u"BytesProceed="_s), 2);
    EXPECT_EQ(again.count(u"[ResourceStateItem0]"_s), 1);
    EXPECT_TRUE(again.contains(u"Count=1\r\nResourceSize=100\r\n"_s));
    EXPECT_EQ(core::readDownloadState(file, {}, {}).Items, written.Items);
}

TEST(DownloadStateFile, MissingKeysReadAsTheirDefaults)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"DS.ini"_s);
    // The section is lowercase and the key is uppercase with spaces, yet Count reads as 3. Item 0
    // lacks ResourcePos, and item 1 has a non-numeric BytesProceed; both read as 0.
    writeFile(file, "[resourcestate]\nCOUNT = 3\n[ResourceStateItem0]\nBytesToProceed=40\n"
                    "[ResourceStateItem1]\nResourcePos=40\nBytesProceed=not a number\n");

    const core::DownloadState read = core::readDownloadState(file, u"given url"_s, u"given file"_s);

    // With no Download section, the URL and file passed to the reader are used.
    EXPECT_EQ(read.URL, u"given url"_s);
    EXPECT_EQ(read.LocalFile, u"given file"_s);
    EXPECT_EQ(read.ResourceSize, 0);
    // The third piece has no section: it could be nothing but zeros.
    EXPECT_EQ(read.Items, (QList<ResourceStateItem>{{0, 40, 0}, {40, 0, 0}, {0, 0, 0}}));
    // A missing file yields no items.
    EXPECT_TRUE(core::readDownloadState(dir.filePath(u"none.ini"_s), {}, {}).Items.isEmpty());
}

TEST_F(UMPDownloaderTest, AWholeDownloadPolledLikeTheScreenLeavesNoState)
{
    // 2 MiB + 3 bytes, so the total text rounds to 2,00 MB. Pacing at 256 KiB per 5 ms spreads the
    // transfer over several polls.
    const QByteArray data = rq::test::transferBytes(2 * 1024 * 1024 + 3);
    server.serve(Path, data);
    server.pace(Path, 256 * 1024, 5ms); // long enough for a few polls
    auto downloader = run();
    EXPECT_EQ(downloader->stateFile(), stateFile());
    // Before the size is known the total is 0 and its text is a bare "0".
    EXPECT_EQ(downloader->GetTotalDeBytesInt(), 0);
    EXPECT_EQ(downloader->GetTotalDeBytesStr(), u"0"_s);

    downloader->StarDownload(timer);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 200);
    bool sawTotal = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        done = downloader->GetStatusDownload();
        // SetTotalDeBytes is called only while the total is still 0. It is the screen's step that
        // loads the size once the transfer has learned it.
        if (!done && downloader->GetTotalDeBytesInt() == 0)
            downloader->SetTotalDeBytes();
        sawTotal |= downloader->GetTotalDeBytesStr() == u"2,00 MB"_s;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(done);
    downloader->StopDownload(timer);

    EXPECT_TRUE(sawTotal);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(downloader->GetTotalDeBytesInt(), data.size());
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    // A completed download deletes DS.ini.
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
    // The URL as given, its case included.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, Path);
}

TEST_F(UMPDownloaderTest, TheFiguresOfATransferThatGoesOn)
{
    rq::test::VirtualClock clock;
    const qint64 mib = 1024 * 1024;
    const QByteArray data = rq::test::transferBytes(3 * mib);
    server.serve(Path, data);
    writeFile(target, data.left(mib));
    // The state says 1 MiB of 3 MiB is done, and the file holds that MiB. The server pauses at 2
    // MiB, so this run fetches exactly 1 MiB.
    core::writeDownloadState(stateFile(), {server.url(Path), target, 3 * mib, {{0, 3 * mib, mib}}});
    server.holdAt(Path, 2 * mib);
    auto downloader = run(clock);

    downloader->StarDownload(timer);
    reach(*downloader, 2 * mib);
    // 1 MiB in 1 s is the speed shown as 8,90 MB. The 1 MiB left takes 00:00:01, and 2 of 3 MiB is
    // 66.7 %, which rounds to 67.
    clock.advance(1000); // one MiB in one second
    EXPECT_FALSE(downloader->GetStatusDownload());
    downloader->SetTotalDeBytes();

    EXPECT_EQ(downloader->GetBytesProcessadosInt(), 2 * mib);
    EXPECT_EQ(downloader->GetBytesProcessadorStr(), u"2,00 MB"_s);
    EXPECT_EQ(downloader->GetTotalDeBytesStr(), u"3,00 MB"_s);
    EXPECT_EQ(downloader->GetVelocidadeDeDownload(), u"8,90 MB"_s);
    EXPECT_EQ(downloader->GetTempoEstimado(), u"00:00:01"_s);
    EXPECT_EQ(core::progressPercent(downloader->GetTotalDeBytesInt(), downloader->GetBytesProcessadosInt()),
              67);
    server.release(Path);
    EXPECT_TRUE(poll(*downloader));
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
}

TEST_F(UMPDownloaderTest, StoppedBeforeTheResourceIsKnownNoStateIsWritten)
{
    // The handler blocks on the promise, so the transfer is stuck before any answer and the
    // resource stays unknown.
    auto answer = std::make_shared<std::promise<void>>();
    server.handle(Path, [gate = answer->get_future().share()](const TestServer::Request &) {
        gate.wait();
        return TestServer::Reply(200, rq::test::transferBytes(1000));
    });
    auto downloader = run();
    downloader->StarDownload(timer);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (server.requests().isEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(downloader->component().ResourceState().LastStatus(), dl::psUnknown);

    downloader->StopDownload(timer);
    // Set after the stop, so the blocked handler can return.
    answer->set_value();

    EXPECT_FALSE(timer.isActive());
    // With the resource never known there is nothing to resume, so no state file is written.
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(UMPDownloaderTest, AFailedTransferKeepsItsStateAndTheNextRunGoesOnFromIt)
{
    const qint64 size = 1500000;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);
    server.dropAfter(Path, 50000); // every answer breaks off: five tries, then failed

    auto first = run();
    first->StarDownload(timer);
    EXPECT_FALSE(poll(*first));
    EXPECT_EQ(first->component().ResourceState().LastStatus(), dl::psFailed);
    EXPECT_EQ(first->FailedForGood(), dl::Failure::Connection);
    // After a failure the screen calls StopFailed rather than StopDownload.
    first->StopFailed(timer);
    first.reset();

    EXPECT_EQ(state().URL, server.url(Path));
    EXPECT_EQ(state().LocalFile, target);
    EXPECT_EQ(state().ResourceSize, size);
    // Five answers of 50000 bytes each make 250000 bytes kept.
    EXPECT_EQ(state().Items, (QList<ResourceStateItem>{{0, size, 250000}}));

    // -1 lifts the cut for the second run.
    server.dropAfter(Path, -1);
    auto second = run();
    second->StarDownload(timer);
    EXPECT_EQ(second->FailedForGood(), std::nullopt) << "while it runs";
    EXPECT_TRUE(poll(*second));
    EXPECT_EQ(second->FailedForGood(), std::nullopt) << "after its success";
    second->StopDownload(timer);

    // The resume asks for the rest up to the last byte, 1499999. The 250000 + 1250000 bytes served
    // equal the size.
    EXPECT_EQ(server.requests().last().header("Range"), "bytes=250000-1499999");
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    EXPECT_EQ(servedBytes(server), size) << "no byte fetched twice";
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(UMPDownloaderTest, AFailureThatCannotBeResumedLeavesNeitherStateNorPartialFile)
{
    server.serve(Path, rq::test::transferBytes(300000));
    // The server's file is not the one the state describes, before and after a fresh
    // start: every answer gives it another size.
    auto answers = std::make_shared<std::atomic<int>>(0);
    // Each answer claims another total (5001, 5002, …), so neither the resume nor a fresh start
    // can match the state.
    server.handle(u"/liar.pac"_s, [answers](const TestServer::Request &) {
        const QByteArray total = QByteArray::number(5000 + ++*answers);
        return TestServer::Reply(206, rq::test::transferBytes(1000), "application/octet-stream",
                                 {{"Content-Range", "bytes 0-999/" + total}});
    });
    struct Case
    {
        const char *what;
        QString path;
        QString file;
        dl::Failure failure;
    };
    const Case cases[] = {
        {"a server whose file is not the one described", u"/liar.pac"_s, target, dl::Failure::Server},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(target, rq::test::transferBytes(300000).left(1000));
        core::writeDownloadState(stateFile(), {server.url(c.path), c.file, 300000, {{0, 300000, 1000}}});
        auto downloader = run();
        // Overrides what run() set with the case's URL and file.
        downloader->SetDownload(server.url(c.path), c.file);
        downloader->StarDownload(timer);
        EXPECT_FALSE(poll(*downloader));
        // Ends with psErrors and a Server failure. StopFailed then removes both the state and the
        // partial file.
        EXPECT_EQ(downloader->component().ResourceState().LastStatus(), dl::psErrors);
        EXPECT_EQ(downloader->FailedForGood(), c.failure);
        downloader->StopFailed(timer);
        EXPECT_FALSE(timer.isActive());
        EXPECT_FALSE(QFileInfo::exists(stateFile()));
        EXPECT_FALSE(QFileInfo::exists(c.file)) << "the partial file goes";
    }
}

TEST_F(UMPDownloaderTest, AServerFileShorterThanTheSavedPositionStartsAgainFromTheFirstByte)
{
    const QByteArray data = rq::test::transferBytes(300000);
    server.serve(Path, data);
    // The file holds 600000 bytes of different content and the state claims 900000 in all. The
    // server has only 300000.
    writeFile(target, rq::test::transferBytes(900000, 3).left(600000));
    core::writeDownloadState(stateFile(), {server.url(Path), target, 900000, {{0, 900000, 600000}}});

    auto downloader = run();
    downloader->StarDownload(timer);
    EXPECT_TRUE(poll(*downloader));

    ASSERT_EQ(server.requests().size(), 2);
    // The first request resumes at 600000. The second has no Range and starts from byte 0.
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=600000-899999");
    EXPECT_EQ(server.requests()[1].header("Range"), "");
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(UMPDownloaderTest, AStateOfAnotherFileIsDroppedAndThatFileIsNeverWritten)
{
    const QByteArray data = rq::test::transferBytes(200000);
    server.serve(Path, data);
    QTemporaryDir elsewhere;
    const QString usersFile = elsewhere.filePath(u"file"_s);
    writeFile(usersFile, "the user's own file");
    struct Case
    {
        const char *what;
        QString url;
        QString localFile;
    };
    // Each state names a file or URL other than this download: a path escaping the firmware folder
    // with "..", an unrelated file, and another URL.
    const Case cases[] = {
        {"a path that leaves the firmware folder", server.url(Path),
         firmwareDir.path() + u"/../"_s + QFileInfo(elsewhere.path()).fileName() + u"/file"_s},
        {"another file outright", server.url(Path), usersFile},
        {"another URL", server.url(u"/outro.pac"_s), target},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the target, so the result is checked to come from a fresh
        // start.
        QFile::remove(target);
        core::writeDownloadState(stateFile(), {c.url, c.localFile, 200000, {{0, 200000, 5}}});
        auto downloader = run();
        downloader->StarDownload(timer);
        EXPECT_TRUE(poll(*downloader));

        EXPECT_EQ(fileBytes(usersFile), "the user's own file");
        EXPECT_EQ(md5(fileBytes(target)), md5(data));
        EXPECT_EQ(server.requests().last().header("Range"), "") << "from the first byte";
        EXPECT_FALSE(QFileInfo::exists(stateFile()));
    }
}

TEST_F(UMPDownloaderTest, TwoInterruptionsInTwoRunsKeepOneStateThatTheThirdRunFinishes)
{
    const qint64 size = 1200000;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);

    // Two runs, each stopped at a held offset. The second run resumes from the first's state.
    for (const qint64 stopAt : {300000, 700000}) {
        SCOPED_TRACE(stopAt);
        server.holdAt(Path, stopAt);
        auto downloader = run();
        downloader->StarDownload(timer);
        reach(*downloader, stopAt);
        downloader->StopDownload(timer); // continue later
        server.release(Path);
        // Stopping with StopDownload leaves the status psTerminated, unlike the psFailed of a
        // failed transfer.
        EXPECT_EQ(downloader->component().ResourceState().LastStatus(), dl::psTerminated);
        EXPECT_EQ(state().Items, (QList<ResourceStateItem>{{0, size, stopAt}}));
        // One item section and one URL key: each run rewrites the state rather than adding to it.
        EXPECT_EQ(stateText().count(u"[ResourceStateItem0]"_s), 1);
        EXPECT_EQ(stateText().count(u"URL="_s), 1);
    }
    auto last = run();
    last->StarDownload(timer);
    EXPECT_TRUE(poll(*last));
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
    // 300000 + 400000 + 500000 bytes across three runs, each byte served once.
    EXPECT_EQ(servedBytes(server), size);
}

TEST_F(UMPDownloaderTest, AStateWithoutPiecesStartsFromTheFirstByte)
{
    const QByteArray data = rq::test::transferBytes(400000);
    server.serve(Path, data);
    // The stale 'x' file is longer than the 400000 served, and the state has Count=0, so the file
    // must be rewritten from byte 0 and cut to 400000.
    writeFile(target, QByteArray(500000, 'x'));
    writeFile(stateFile(),
              "[Download]\r\nURL=" + server.url(Path).toUtf8() + "\r\n[ResourceState]\r\nCount=0\r\n");

    auto downloader = run();
    downloader->StarDownload(timer);
    EXPECT_TRUE(poll(*downloader));

    EXPECT_EQ(server.requests()[0].header("Range"), "");
    EXPECT_EQ(md5(fileBytes(target)), md5(data));
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(UMPDownloaderTest, AStateBeyondTwoGibibytesLoadsExactly)
{
    // Values at 2^31 - 1, 2^31, 2^32 - 1 and 2^32.
    const QList<ResourceStateItem> items{{0, 2147483648, 2147483647}, {2147483648, 4294967296, 4294967295}};
    core::writeDownloadState(stateFile(), {server.url(Path), target, 6442450944, items});
    auto downloader = run();

    // Loads the saved state into the component without StarDownload.
    downloader->ResumeDownload();

    const dl::ResumableDownload &component = downloader->component();
    EXPECT_EQ(component.ResourceState().ResourceSize(), 6442450944);
    EXPECT_EQ(component.ResourceState().Items(), items);
    // The total done is the items' sum: 2147483647 + 4294967295 = 6442450942.
    EXPECT_EQ(component.ResourceState().BytesProceed(), 6442450942);
}
