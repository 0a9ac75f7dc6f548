// TDownloader against the test server: what reaches the disk, how many attempts are
// made, and the percentage and status texts that a screen reads while it waits.
#include "platform/errors.h"
#include "system/downloads/core/UDownloader.h"
#include "system/downloads/core/downloadfailure.h"
#include "tests/support/ownmounts.h"
#include "tests/support/rawserver.h"
#include "tests/support/testserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/mount.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::test::TestServer;

namespace {

// What the downloader announced, one entry per OnProgress.
struct Recorder
{
    // The handlers capture `this`, so a Recorder has to stay where it was built for as long as the
    // downloader can call them. A test that assigns OnProgress itself, as later tests do, replaces
    // this recording instead of adding to it.
    explicit Recorder(TDownloader &downloader)
    {
        // Both lists grow together on every announcement, so progress[i] and status[i] always come
        // from the same call, and status[0] is the first thing the downloader said.
        downloader.OnProgress = [this](TDownloader *sender) {
            progress << sender->Progress();
            status << sender->Status();
        };
        // Only the number of errors is kept. The tests expect exactly one per failed Download,
        // however many attempts the downloader made before giving up.
        downloader.OnError = [this](TDownloader *) { ++errors; };
    }
    QList<qint64> progress;
    QStringList status;
    int errors = 0;
};

// The size of the files that this process holds open in `folder`: a save file being
// written there has no name until it is committed.
qint64 bytesOpenIn(const QString &folder)
{
    // canonicalFilePath resolves links, so the prefix has the same form as the targets that /proc
    // reports. The trailing slash keeps a sibling folder whose name merely starts with the same
    // text from being counted.
    const QString prefix = QFileInfo(folder).canonicalFilePath() + u'/';
    qint64 total = 0;
    // Every entry in /proc/self/fd is a link to something this process holds open. QDir::System
    // also lists links whose target is not an ordinary path, such as sockets; those never match
    // the prefix.
    for (const QFileInfo &fd : QDir(u"/proc/self/fd"_s).entryInfoList(QDir::AllEntries | QDir::System)) {
        // size() is read through the /proc link, which reaches the open file even while it has no
        // name in the folder. That is what lets tests see bytes before the target exists.
        if (fd.symLinkTarget().startsWith(prefix))
            total += fd.size();
    }
    // The total covers every matching open file, and it is 0 when nothing is open under the
    // folder.
    return total;
}

// The maker's server as the test server stands in for it.
rq::core::Endpoints trusting(const QString &caFile, rq::core::ServerLimits limits = {})
{
    // Only the CA file and the limits are set; every other endpoint field keeps its default. An
    // empty caFile is how the failure test builds a server that is not trusted.
    rq::core::Endpoints endpoints;
    endpoints.trustedCa = caFile;
    // Tests that need failing attempts to end quickly pass shorter pairs here, such as {1000ms,
    // 200ms}; the others keep the defaults.
    endpoints.limits = limits;
    return endpoints;
}

class DownloaderTest : public ::testing::Test
{
  protected:
    // The temporary folder is new for each test, so the entryList checks see only what the
    // downloader left there.
    QString target(const QString &name = u"tool.zip"_s) const { return m_dir.path() + u'/' + name; }

    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        // The "<missing>" sentinel makes an absent file fail equality with any expected body,
        // including an empty one, and it shows up readably in the failure output.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // An older file sits at the target first, so success must replace it and failure must leave no
    // file at all. A failed ASSERT here returns only from this helper.
    void putOldFile() const
    {
        QFile old(target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older download");
    }

    QTemporaryDir m_dir;
    TestServer server;
};

} // namespace

// The old file must be fully replaced by the 300000 served bytes.
TEST_F(DownloaderTest, A200AnswerIsWrittenWholeWithTheAgentOfTheMakersServer)
{
    const QByteArray body(300000, 'z');
    server.serve(u"/quelmora/rewriter/tool.zip"_s, body);
    putOldFile();
    TDownloader downloader(trusting(server.caFile()));
    Recorder seen(downloader);

    EXPECT_TRUE(downloader.Download(server.url(u"/quelmora/rewriter/tool.zip"_s), target()));
    EXPECT_EQ(contents(target()), body);
    // Checks that the finished target does not keep the owner-only rights a temporary file is
    // usually created with.
    EXPECT_TRUE(
        QFile::permissions(target()).testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther))
        << "not left with a temporary file's rights";
    const auto requests = server.requests();
    // One request only: a successful answer is never retried.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("User-Agent"),
              "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/6.0)");
    EXPECT_EQ(downloader.Progress(), 100);
    EXPECT_EQ(downloader.Status(), u"Download concluído: "_s + target());
    // 300000 / 1024 = 292.97, which is shown as 293Kb.
    EXPECT_EQ(downloader.TamanhoArquivoBaixando(), u"293Kb"_s);
    // The first announcement carries only the target's name, before any size is known.
    EXPECT_EQ(seen.status.first(), u"Baixando "_s + target());
    EXPECT_EQ(seen.errors, 0);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{u"tool.zip"_s})
        << "no temporary file is left";
}

// Each case builds its own TestServer, so the request counts start at zero. putOldFile runs again
// each time, so every failure must also remove a file that was there before.
TEST_F(DownloaderTest, EveryFailedAnswerIsTriedTwiceAndLeavesNoFile)
{
    // `requests` is the number of attempts expected at the path, and 0 skips that count. `trusted`
    // false gives the downloader an empty CA path.
    struct Case
    {
        const char *what;
        std::function<void(TestServer &)> arrange;
        int requests;
        bool trusted = true;
    };
    const QString path = u"/quelmora/rewriter/tool.zip"_s;
    const Case cases[] = {
        {"404", [&](TestServer &s) { s.respond(path, 404, "no such tool"); }, 2},
        {"200 without a body", [&](TestServer &s) { s.respond(path, 200); }, 2},
        {"redirect", [&](TestServer &s) { s.redirect(path, s.url(u"/elsewhere.zip"_s)); }, 2},
        {"cut short",
         [&](TestServer &s) {
             // 200000 bytes are announced, but the connection drops after 70000 of them.
             s.serve(path, QByteArray(200000, 'c'));
             s.dropAfter(path, 70000);
         },
         2},
        {"server not trusted", [&](TestServer &s) { s.serve(path, "tool"); }, 0, false},
        {"server takes the connection and never answers", [&](TestServer &s) { s.stall(path); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestServer s;
        c.arrange(s);
        // The redirect's target is served in every case, so a followed redirect would show up in
        // the check below.
        s.serve(u"/elsewhere.zip"_s, "the redirect's target");
        putOldFile();
        // The shortened limits keep the stalled case to a bounded time for each of its two
        // attempts.
        TDownloader downloader(trusting(c.trusted ? s.caFile() : QString(), {1000ms, 200ms}));
        Recorder seen(downloader);

        // These server-side failures make Download return false; only a file that cannot be
        // written throws.
        EXPECT_FALSE(downloader.Download(s.url(path), target()));
        EXPECT_FALSE(QFile::exists(target()));
        if (c.requests > 0) {
            EXPECT_EQ(s.requests(path).size(), c.requests);
        }
        EXPECT_TRUE(s.requests(u"/elsewhere.zip"_s).isEmpty()) << "a redirect is not followed";
        // One error for each Download, not for each attempt.
        EXPECT_EQ(seen.errors, 1);
        EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
        if (!c.trusted) {
            // The untrusted case announces exactly twice, and both values are 0.
            EXPECT_EQ(seen.progress, (QList<qint64>{0, 0})) << "a request that fails says so with 0";
        }
    }
}

TEST_F(DownloaderTest, AnAnswerThatLiesAboutItsLengthIsAFailedAttempt)
{
    // The first length is larger than any qint64 can hold. The second promises 10 bytes but sends
    // only 3.
    const QByteArray lies[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc",
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
    };
    for (const QByteArray &answer : lies) {
        SCOPED_TRACE(answer.constData());
        rq::test::RawServer liar(answer);
        putOldFile();
        TDownloader downloader;
        Recorder seen(downloader);

        EXPECT_FALSE(downloader.Download(liar.url(u"/tool.zip"_s), target()));
        // Each lie counts as a failed attempt and gets the one retry, so each one is answered
        // twice.
        EXPECT_EQ(liar.answered(), 2);
        EXPECT_EQ(seen.errors, 1);
        EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(DownloaderTest, TheBodyReachesTheDiskAsItArrivesAndTheTargetOnlyOnceWhole)
{
    const QString path = u"/quelmora/updates/update.zip"_s;
    // The i/997 term shifts the pattern every 997 bytes, so a block written at the wrong offset
    // does not compare equal by chance.
    QByteArray body(600000, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 31 + i / 997);
    server.serve(path, body);
    // The server sends 400000 bytes and then stops until release() is called.
    server.holdAt(path, 400000);
    // Without the release below the server would hold for good: the silence limit ends
    // the attempt instead.
    TDownloader downloader(trusting(server.caFile(), {5000ms, 3000ms}));
    // -1 means "not yet seen". The handler acts once, then returns early on every later call.
    qint64 onDiskWhileHeld = -1;
    bool targetWhileHeld = true;
    downloader.OnProgress = [&](TDownloader *) {
        if (onDiskWhileHeld >= 0)
            return;
        const qint64 onDisk = bytesOpenIn(m_dir.path());
        // Progress can be announced before all 400000 held bytes are on the disk, so the handler
        // waits for a later call.
        if (onDisk < 400000)
            return;
        onDiskWhileHeld = onDisk;
        targetWhileHeld = QFile::exists(target());
        // Releasing the server from inside the handler lets the same Download carry on and finish
        // in a single request.
        server.release(path);
    };

    ASSERT_TRUE(downloader.Download(server.url(path), target()));
    // Exactly 400000 means that nothing received was still held in memory when the server paused.
    EXPECT_EQ(onDiskWhileHeld, 400000) << "every byte that came is on the disk, not in memory";
    EXPECT_FALSE(targetWhileHeld) << "the target appears only once the body is whole";
    EXPECT_EQ(contents(target()), body);
    EXPECT_EQ(server.requests(path).size(), 1);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{u"tool.zip"_s});
}

TEST_F(DownloaderTest, StatusCountsStartedKilobytesOfTheAnnouncedSize)
{
    server.serve(u"/a.zip"_s, QByteArray(5000, 'k'));
    // 1024 bytes every 150ms: 5000 bytes arrive in five slices, four of 1024 bytes and one of 904.
    server.pace(u"/a.zip"_s, 1024, 150ms);
    TDownloader downloader(trusting(server.caFile()));
    Recorder seen(downloader);

    ASSERT_TRUE(downloader.Download(server.url(u"/a.zip"_s), target()));
    const QString stem = u"Baixando "_s + target() + u' ';
    // At least three announcements: the name alone, the first one with sizes, and later ones.
    ASSERT_GE(seen.status.size(), 3);
    EXPECT_EQ(seen.status[0], u"Baixando "_s + target());
    // Even at 0 bytes the count already reads 1kb. 5000 bytes are announced as 5kb (4.88
    // kilobytes, started ones counted).
    EXPECT_EQ(seen.status[1], stem + u"1kb de 5kb"_s) << "before any byte";
    // On failure, every status seen is printed, one per line.
    EXPECT_TRUE(seen.status.contains(stem + u"2kb de 5kb"_s)) << seen.status.join(u'\n').toStdString();
    EXPECT_TRUE(seen.status.contains(stem + u"5kb de 5kb"_s));
    EXPECT_EQ(downloader.TamanhoArquivoBaixando(), u"5Kb"_s);
    // 2048 of 5000 bytes is 40.96 per cent: the whole part counts.
    EXPECT_TRUE(seen.progress.contains(40));
    // A 41 would mean the share was rounded rather than cut to its whole part.
    EXPECT_FALSE(seen.progress.contains(41));
    EXPECT_EQ(seen.progress.last(), 100);
}

TEST_F(DownloaderTest, AnUnknownSizeKeepsTheProgressAtZeroUntilTheEnd)
{
    server.serve(u"/a.zip"_s, QByteArray(5000, 'u'));
    // Chunked sending means no length is announced, so the downloader does not know the size.
    server.chunked(u"/a.zip"_s);
    server.pace(u"/a.zip"_s, 1024, 50ms);
    TDownloader downloader(trusting(server.caFile()));
    Recorder seen(downloader);

    ASSERT_TRUE(downloader.Download(server.url(u"/a.zip"_s), target()));
    EXPECT_EQ(contents(target()), QByteArray(5000, 'u'));
    ASSERT_GE(seen.progress.size(), 3);
    EXPECT_EQ(seen.progress.last(), 100);
    seen.progress.removeLast();
    // Every announcement before the final 100 has to be 0.
    EXPECT_EQ(seen.progress.count(0), seen.progress.size());
    // With no announced size, the second figure reads 1kb while the received count climbs to 5kb.
    EXPECT_TRUE(seen.status.contains(u"Baixando "_s + target() + u" 5kb de 1kb"_s));
}

// A target in a folder that does not exist throws rq::Error instead of returning false. The folder
// is not created for it.
TEST_F(DownloaderTest, AFileThatCannotBeWrittenRaisesAfterOneAttempt)
{
    server.serve(u"/a.zip"_s, "tool");
    TDownloader downloader(trusting(server.caFile()));
    const QString nowhere = m_dir.path() + u"/no such folder/a.zip"_s;
    EXPECT_THROW(downloader.Download(server.url(u"/a.zip"_s), nowhere), rq::Error);
    // The request still reaches the server once, and the write failure is not retried.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(QDir(m_dir.path() + u"/no such folder"_s).exists());
}

TEST_F(DownloaderTest, ADiskThatFillsPartWayIsAFullDiskNamedWithItsFolderAndLeavesNothing)
{
    // Without a private mount namespace, or a 1 MiB file system to mount, the test ends without
    // checking anything.
    if (!rq::test::inOwnMountNamespace())
        return;
    const QString small = target(u"small"_s);
    if (!rq::test::mountSmallFileSystem(small, 1024 * 1024))
        return;
    const QString path = u"/quelmora/updates/update.zip"_s;
    server.serve(path, QByteArray(3 * 1024 * 1024, 'u'));
    // Writes that are no whole number of pages, so that the one that meets the disk's
    // end takes part of its bytes: Qt then tells no error.
    server.pace(path, 10000, 0ms);
    // Each case sets whether a length is announced, whether another writer fills the disk partway,
    // and the DiskReserve to keep free.
    for (const rq::test::DiskFillCase &c : rq::test::DiskFillCases) {
        SCOPED_TRACE(c.what);
        if (!c.lengthTold)
            server.chunked(path);
        if (c.anotherFills)
            server.holdAt(path, 200000);
        TDownloader downloader(trusting(server.caFile()));
        downloader.DiskReserve = c.reserve;
        // The lowest free space seen at any announcement must never drop below the reserve.
        qint64 leastFree = rq::test::freeBytes(small);
        bool filled = false;
        downloader.OnProgress = [&](TDownloader *) {
            leastFree = std::min(leastFree, rq::test::freeBytes(small));
            // Once 200000 bytes of the save file are on the disk, the filler takes all but 4096
            // bytes of the room. The held server is then let go so the write meets a full disk.
            if (c.anotherFills && !filled && bytesOpenIn(small) >= 200000) {
                filled = rq::test::fillLeaving(small, 4096);
                server.release(path);
            }
        };
        // Counted before the attempt, so that exactly one new request is expected for this case.
        const qsizetype asked = server.requests(path).size();
        const QString file = small + u"/update.zip"_s;
        try {
            downloader.Download(server.url(path), file);
            ADD_FAILURE() << "no error";
        } catch (const rq::Error &error) {
            // The message must be the DiskFull text naming the file that was being saved.
            EXPECT_EQ(error.message(),
                      rq::core::DownloadFailureMessage(rq::core::DownloadFailure::DiskFull, file));
        }
        EXPECT_EQ(filled, c.anotherFills);
        EXPECT_GE(leastFree, c.reserve);
        // The filler goes first, so the emptiness check sees only what the downloader left behind.
        QFile::remove(small + u"/filler"_s);
        EXPECT_TRUE(QDir(small).entryList(QDir::Files).isEmpty()) << "the room goes back";
        EXPECT_EQ(server.requests(path).size(), asked + 1) << "a full disk is not tried again";
    }
    ::umount(QFile::encodeName(small).constData());
}

// The target is a link to another file of the user's. The download must replace the link itself
// and leave the linked file's contents untouched.
TEST_F(DownloaderTest, ALinkAtTheTargetIsReplacedNotWrittenThrough)
{
    server.serve(u"/a.zip"_s, "tool");
    const QString precious = target(u"precious.doc"_s);
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    }
    ASSERT_TRUE(QFile::link(precious, target()));
    TDownloader downloader(trusting(server.caFile()));

    ASSERT_TRUE(downloader.Download(server.url(u"/a.zip"_s), target()));
    EXPECT_EQ(contents(precious), "the user's own file");
    EXPECT_FALSE(QFileInfo(target()).isSymLink());
    EXPECT_EQ(contents(target()), "tool");
}
