/*
 * Tests the demo server's static file serving over HTTPS from a temporary www folder: whole files,
 * byte ranges, HEAD, lower-case lookups for update and tool archives, refusal of paths that leave
 * the folder, and paced firmware delivery. The StaticFiles fixture fills the folder in SetUp,
 * plants a symbolic link to a file outside it, then starts one DemoServer. fetch builds each
 * request against that server's URL and CA file. The pacing test rebuilds the server with a fake
 * clock whose sleeps only advance a counter, so the time a transfer waited can be read back
 * exactly.
 */
#include "tools/demoserver/demoserver.h"

#include "platform/http.h"
#include "tools/serving/staticfiles.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using rq::demo::DemoServer;

namespace {

// 1000 bytes, so the last byte is at offset 999 and a range starting at 1000 lies past the end.
const QByteArray Firmware = QByteArray("0123456789").repeated(100);
// Content of the file outside www; the traversal test checks that no answer body contains it.
const QByteArray Secret = "the user's own file";

// The server's own time: its threads sleep on it, and a sleep only moves it on.
class ServerClock final : public rq::Clock
{
  public:
    quint32 tickCount() override { return m_tick; }
    QDateTime now() override { return {}; }
    void sleep(quint32 ms) override { m_tick += ms; }
    // A wait counts the same as a sleep, so either kind of pause by the server shows in tickCount.
    void wait(quint32 ms) override { sleep(ms); }

  private:
    // Atomic because the server's threads advance it while the test thread reads it.
    std::atomic<quint32> m_tick{0};
};

class StaticFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Mixed-case names matter: one test looks the archives up in lower case, and the image
        // name has blanks that travel percent-encoded.
        put(u"quelmora/firmwares/Kotor5_SPD_V3.8.zip"_s, Firmware);
        put(u"quelmora/images/TV 43 Smart.jpg"_s, "jpeg");
        put(u"quelmora/rewriter/SpreadstrumTool.zip"_s, "tool");
        put(u"quelmora/updates/Renvolt.qelr"_s, "update");
        // secret.txt sits beside www, not in it; the link at www/quelmora/outside.txt points at
        // it, so following that link would expose Secret.
        QFile secret(dir.filePath(u"secret.txt"_s));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write(Secret);
        secret.close();
        ASSERT_TRUE(QFile::link(secret.fileName(), www() + u"/quelmora/outside.txt"_s));
        // Built last, once every file and the link exist; its state folder is a sibling of www,
        // not inside it.
        server.emplace(rq::demo::DemoServerOptions(www(), dir.filePath(u"state"_s)));
    }

    QString www() const { return dir.filePath(u"www"_s); }

    // Creates any missing parent folders, so a path of any depth works; QFile's WriteOnly
    // truncates, so an existing file is replaced.
    void put(const QString &relative, const QByteArray &content)
    {
        const QString path = www() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // rangeEnd -1 leaves the range open to the end of the file: start 995 with end -1 gives bytes
    // 995-999 of the 1000.
    rq::http::Response fetch(const QString &path, rq::http::Method method = rq::http::Method::Get,
                             qint64 rangeStart = 0, qint64 rangeEnd = -1)
    {
        rq::http::Request request(server->url(path));
        request.method = method;
        request.rangeStart = rangeStart;
        request.rangeEnd = rangeEnd;
        // The client verifies the server against the server's own CA file, so TLS succeeds without
        // a system-wide trust entry.
        request.caBundle = server->caFile();
        return rq::http::send(request);
    }

    QTemporaryDir dir;
    // Optional so the pacing test can destroy this server and build another with its own options.
    std::optional<DemoServer> server;
};

} // namespace

TEST_F(StaticFiles, ServesWholeFilesRangesAndHeads)
{
    const QString firmware = u"/quelmora/firmwares/Kotor5_SPD_V3.8.zip"_s;
    const QByteArray size = QByteArray::number(Firmware.size());
    const struct
    {
        const char *what;
        rq::http::Method method;
        qint64 start, end;
        int status;
        QByteArray body;
        QByteArray contentRange;
    } cases[] = {
        {"whole", rq::http::Method::Get, 0, -1, 200, Firmware, {}},
        {"one range", rq::http::Method::Get, 4, 7, 206, "4567", "bytes 4-7/" + size},
        {"resume to the end", rq::http::Method::Get, 995, -1, 206, "56789", "bytes 995-999/" + size},
        {"range past the end", rq::http::Method::Get, Firmware.size(), -1, 416, {}, "bytes */" + size},
        {"head", rq::http::Method::Head, 0, -1, 200, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const rq::http::Response response = fetch(firmware, c.method, c.start, c.end);
        ASSERT_TRUE(response.completed()) << response.error.toStdString();
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.header("Content-Range"), c.contentRange);
        // Full answers must also announce the file's length and range support; for HEAD the length
        // is the file's although the body is empty.
        if (c.status == 200) {
            EXPECT_EQ(response.header("Content-Length"), size);
            EXPECT_EQ(response.header("Accept-Ranges"), "bytes");
        }
    }
    // The %20 escapes must decode to the blanks in the file's name.
    EXPECT_EQ(fetch(u"/quelmora/images/TV%2043%20Smart.jpg"_s).body, "jpeg") << "a catalogue URL with blanks";
    EXPECT_EQ(fetch(u"/quelmora/firmwares/missing.zip"_s).status, 404);
    // An existing folder answers 404 rather than a listing.
    EXPECT_EQ(fetch(u"/quelmora/firmwares"_s).status, 404) << "a folder is no file";
}

TEST_F(StaticFiles, UpdateAndToolArchivesAreFoundByTheirLowerCaseNames)
{
    // Only the rewriter and updates folders match names case-insensitively; the firmware folder
    // matches exactly, so the lower-cased firmware name gives 404.
    EXPECT_EQ(fetch(u"/quelmora/rewriter/spreadstrumtool.zip"_s).body, "tool");
    EXPECT_EQ(fetch(u"/quelmora/updates/renvolt.qelr"_s).body, "update");
    EXPECT_EQ(fetch(u"/quelmora/rewriter/SpreadstrumTool.zip"_s).body, "tool");
    EXPECT_EQ(fetch(u"/quelmora/firmwares/kotor5_spd_v3.8.zip"_s).status, 404)
        << "the catalogue's URLs keep their case";
}

TEST_F(StaticFiles, NoPathLeavesTheWwwFolder)
{
    // Sent exactly as written: a client library would fold the plain dot segments.
    httplib::SSLClient client("127.0.0.1", server->httpsPort());
    client.set_ca_cert_path(server->caFile().toStdString());
    client.enable_server_certificate_verification(true);
    // Without this, httplib would encode the % and backslash characters, so the server would not
    // receive the paths as written.
    client.set_url_encode(false);
    // Plain dots, encoded dots in either case, encoded slashes and backslashes, more ".." than the
    // path has depth, and the symlink out of www: each must be 403, not 404 or the file.
    for (const char *path :
         {"/../secret.txt", "/quelmora/../../secret.txt", "/quelmora/%2e%2e/%2E%2E/secret.txt",
          "/quelmora/..%2f..%2fsecret.txt", "/quelmora/..%5c..%5csecret.txt",
          "/quelmora/rewriter/%2e%2e/%2e%2e/%2e%2e/secret.txt", "/quelmora/outside.txt"}) {
        const httplib::Result result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 403) << path;
        // Checked on every answer, so an error page that echoed the file's content would still
        // fail.
        EXPECT_EQ(result->body.find(Secret.toStdString()), std::string::npos) << path;
    }
    // A single dot resolves inside www and is served, and the lower-case archive lookup still
    // applies after it.
    EXPECT_EQ(fetch(u"/quelmora/./rewriter/spreadstrumtool.zip"_s).body, "tool")
        << "a harmless dot is no escape";
}

TEST(PacedAnswers, WaitUntilTheBytesSentWereDue)
{
    // Worked: at 2097152 B/s, 1048576 bytes are due at 500 ms, so 200 ms elapsed leaves 300. 6 GiB
    // at 2 MiB/s is 3072 s, or 3072000 ms, which needs 64-bit arithmetic. One byte at 1000 B/s
    // waits 1 ms.
    const struct
    {
        qint64 rate, sent, elapsed, wait;
    } cases[] = {
        {2097152, 0, 0, 0},         // the first bytes go at once
        {2097152, 1048576, 0, 500}, // half a second's worth, sent at once
        {2097152, 1048576, 200, 300},
        {2097152, 1048576, 700, 0}, // late already: no wait
        {1000, 1, 0, 1},
        {0, 1048576, 0, 0},               // no rate
        {2097152, 6ll << 30, 0, 3072000}, // beyond 32 bits of bytes
    };
    for (const auto &c : cases)
        EXPECT_EQ(rq::serving::paceWaitMs(c.rate, c.sent, c.elapsed), c.wait)
            << c.rate << " " << c.sent << " " << c.elapsed;
}

TEST_F(StaticFiles, FirmwareFilesGoOutAtTheRateAskedForAndTheOthersAtOnce)
{
    const QByteArray image = QByteArray("firmware").repeated(128 * 1024); // 1 MiB
    put(u"quelmora/firmwares/Kotor7_SPD_V4.1.zip"_s, image);
    put(u"quelmora/images/kotor7.jpg"_s, image);
    ServerClock clock;
    rq::demo::DemoServerOptions options(www(), dir.filePath(u"state"_s));
    options.firmwareBytesPerSecond = 320 * 1024; // 3.2 s for the file
    options.clock = &clock;
    server.reset();
    server.emplace(options);

    // Each write is a twentieth of a second's worth: the last one is due at its start.
    const struct
    {
        const char *what;
        QString path;
        qint64 start;
        // Worked: 320 KiB/s over 1 MiB is 3200 ms; each 16 KiB write is 50 ms' worth and the last
        // starts at 3150. The second half is 512 KiB, 1600 ms less 50. The picture is not paced,
        // so 0.
        quint32 ms;
    } cases[] = {
        {"the whole file", u"/quelmora/firmwares/Kotor7_SPD_V4.1.zip"_s, 0, 3200 - 50},
        {"its second half", u"/quelmora/firmwares/Kotor7_SPD_V4.1.zip"_s, 512 * 1024, 1600 - 50},
        {"a picture", u"/quelmora/images/kotor7.jpg"_s, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const quint32 before = clock.tickCount();
        const rq::http::Response response = fetch(c.path, rq::http::Method::Get, c.start);
        ASSERT_TRUE(response.completed()) << response.error.toStdString();
        EXPECT_EQ(response.body, image.mid(c.start));
        // Unsigned subtraction keeps the difference right even if the counter wraps between
        // readings.
        EXPECT_EQ(clock.tickCount() - before, c.ms);
    }
}
