#include "tools/demoserver/demoserver.h"

#include "platform/http.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using rq::demo::DemoServer;

namespace {

const QByteArray Firmware = QByteArray("0123456789").repeated(100);
const QByteArray Secret = "the user's own file";

class StaticFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        put(u"quelmora/firmwares/Kotor5_SPD_V3.8.zip"_s, Firmware);
        put(u"quelmora/images/TV 43 Smart.jpg"_s, "jpeg");
        put(u"quelmora/rewriter/SpreadstrumTool.zip"_s, "tool");
        put(u"quelmora/updates/Renvolt.qelr"_s, "update");
        QFile secret(dir.filePath(u"secret.txt"_s));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write(Secret);
        secret.close();
        ASSERT_TRUE(QFile::link(secret.fileName(), www() + u"/quelmora/outside.txt"_s));
        server.emplace(rq::demo::DemoServerOptions(www(), dir.filePath(u"state"_s)));
    }

    QString www() const { return dir.filePath(u"www"_s); }

    void put(const QString &relative, const QByteArray &content)
    {
        const QString path = www() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    rq::http::Response fetch(const QString &path, rq::http::Method method = rq::http::Method::Get,
                             qint64 rangeStart = 0, qint64 rangeEnd = -1)
    {
        rq::http::Request request(server->url(path));
        request.method = method;
        request.rangeStart = rangeStart;
        request.rangeEnd = rangeEnd;
        request.caBundle = server->caFile();
        return rq::http::send(request);
    }

    QTemporaryDir dir;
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
        if (c.status == 200) {
            EXPECT_EQ(response.header("Content-Length"), size);
            EXPECT_EQ(response.header("Accept-Ranges"), "bytes");
        }
    }
    EXPECT_EQ(fetch(u"/quelmora/images/TV%2043%20Smart.jpg"_s).body, "jpeg") << "a catalogue URL with blanks";
    EXPECT_EQ(fetch(u"/quelmora/firmwares/missing.zip"_s).status, 404);
    EXPECT_EQ(fetch(u"/quelmora/firmwares"_s).status, 404) << "a folder is no file";
}

TEST_F(StaticFiles, UpdateAndToolArchivesAreFoundByTheirLowerCaseNames)
{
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
    client.set_url_encode(false);
    for (const char *path :
         {"/../secret.txt", "/quelmora/../../secret.txt", "/quelmora/%2e%2e/%2E%2E/secret.txt",
          "/quelmora/..%2f..%2fsecret.txt", "/quelmora/..%5c..%5csecret.txt",
          "/quelmora/rewriter/%2e%2e/%2e%2e/%2e%2e/secret.txt", "/quelmora/outside.txt"}) {
        const httplib::Result result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 403) << path;
        EXPECT_EQ(result->body.find(Secret.toStdString()), std::string::npos) << path;
    }
    EXPECT_EQ(fetch(u"/quelmora/./rewriter/spreadstrumtool.zip"_s).body, "tool")
        << "a harmless dot is no escape";
}
