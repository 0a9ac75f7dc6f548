/*
 * Tests the demonstration server: a SOAP web service over HTTPS with its own CA, plain files
 * served from a www folder, and a geolocation endpoint. Received rows, certificates and the TV
 * records live in a state folder, and the update list lives in a file named by updateListFile().
 * The fixture builds the server on the first server() call, so a test can write files before it
 * starts. client() wraps the server's endpoints in the Idmserver SOAP client. Normal operations go
 * through that client, malformed calls through raw HTTP posts, and the command-line program
 * through a child process. SlowDrip holds many unfinished TLS handshakes to show they do not block
 * other clients.
 */
#include "tools/demoserver/demoserver.h"

#include "platform/http.h"
#include "rq_settings.h"
#include "system/controller/core/geolocation.h"
#include "system/webservice/core/uIdmserver.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::core::Idmserver;
using rq::core::RecebeSystemLogArgs;
using rq::demo::DemoServer;

namespace {

// The access key from the build settings. Tests append to it or leave it empty to get a wrong key.
const QString Key = QString::fromUtf8(rq::settings::webServiceKey);

// Parent folders are made first. An ASSERT in a void helper only returns from the helper, so the
// calling test goes on after a failed open.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty data, so the checks compare it instead of failing on
// an error.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clients that open connections and send the start of a TLS handshake a byte at a
// time, each byte well within the server's read time-out, and never finish it.
class SlowDrip
{
  public:
    // Connections are opened one by one. A failed connect closes its descriptor and is left out,
    // so connected() reports how many really connected.
    SlowDrip(int port, int connections)
    {
        for (int i = 0; i < connections; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(quint16(port));
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                m_sockets.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
            // httplib listens with a backlog of 5: a burst of connections would wait a
            // second for the kernel to retry the ones it dropped.
            std::this_thread::sleep_for(2ms);
        }
        // A handshake record that announces 512 bytes, of which only a few ever come.
        m_dripping = std::thread([this] {
            static const char record[] = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03";
            // sent cycles over the record's bytes without its terminating NUL, giving each socket
            // one byte about every 100 ms. MSG_NOSIGNAL keeps a peer that has closed from raising
            // SIGPIPE in the test process.
            for (size_t sent = 0; !m_stop; sent = (sent + 1) % (sizeof record - 1)) {
                for (const int fd : m_sockets)
                    ::send(fd, record + sent, 1, MSG_NOSIGNAL);
                // Waiting in 20 ms steps lets the destructor's stop flag end the thread within one
                // step instead of a full 100 ms.
                for (int wait = 0; wait < 5 && !m_stop; ++wait)
                    std::this_thread::sleep_for(20ms);
            }
        });
    }
    ~SlowDrip()
    {
        // The thread is stopped and joined before the sockets close, so it never sends on a closed
        // descriptor.
        m_stop = true;
        m_dripping.join();
        for (const int fd : m_sockets)
            ::close(fd);
    }
    size_t connected() const { return m_sockets.size(); }

  private:
    std::vector<int> m_sockets;
    // Atomic because the test thread writes it and the dripping thread reads it.
    std::atomic<bool> m_stop = false;
    std::thread m_dripping;
};

class DemoServerTest : public ::testing::Test
{
  protected:
    // The temporary folder is removed with the fixture, so each test starts with empty www and
    // state folders.
    QTemporaryDir dir;
    QString www() const { return dir.filePath(u"www"_s); }
    QString state() const { return dir.filePath(u"state"_s); }

    // Files written before the first call are present when the server starts; the www folder is
    // created before it is built.
    DemoServer &server()
    {
        if (!m_server) {
            QDir().mkpath(www());
            m_server.emplace(rq::demo::DemoServerOptions(www(), state()));
        }
        return *m_server;
    }
    // A new client on the current endpoints for each call.
    Idmserver client() { return Idmserver(server().endpoints()); }

    // Every field gets "<name>-valor" through the member pointers from rowFields(), so a swapped
    // field would show. Then come the real key and protocol, an empty download size, an accented
    // name and a user action ending in CRLF, so empty, non-ASCII and line-break values all make
    // the round trip.
    static RecebeSystemLogArgs row(const QString &protocol)
    {
        RecebeSystemLogArgs row;
        for (const auto &[name, field] : RecebeSystemLogArgs::rowFields())
            row.*field = QString::fromUtf16(name) + u"-valor"_s;
        row.Key = Key;
        row.protocol = protocol;
        row.downloadsize.clear();
        row.cd_nome = u"Conceição Brandão"_s;
        row.useractions = u"15/12/2024 10:00:00  -  Dispositivo Escolhido - Kotor 5\r\n"_s;
        return row;
    }

  private:
    // optional so the server is built once, on first use.
    std::optional<DemoServer> m_server;
};

void expectSameRow(const RecebeSystemLogArgs &stored, const RecebeSystemLogArgs &sent)
{
    // Field by field through the same member list, naming the field that differs.
    for (const auto &[name, field] : RecebeSystemLogArgs::rowFields())
        EXPECT_EQ(stored.*field, sent.*field) << QString::fromUtf16(name).toStdString();
}

} // namespace

// With neither file present both operations answer empty. Afterwards ReturnUpdate gives the list
// file as written, CRLF included, and UpdateDbTvs gives the records file copied into the state
// folder.
TEST_F(DemoServerTest, AnswersTheUpdateListAndTheTvRecordsItHoldsAndEmptyWithoutThem)
{
    EXPECT_EQ(client().ReturnUpdate(Key), QString());
    EXPECT_EQ(client().UpdateDbTvs(Key), QString());

    const QString list = u"renvolt.qelr,1002,0,\r\nfonts.qelr,1001,1,fonts\r\n"_s;
    writeFile(server().updateListFile(), list.toUtf8());
    // The TV records as the staging delivers them: accents, "$", "#" and line breaks.
    const QByteArray tvs = readFile(qEnvironmentVariable("RQ_BUILD_DIR") + u"/catalogue/UpdateDbTvs.txt"_s);
    // Guards against a build without the catalogue, so the later mismatch has an explanation.
    ASSERT_TRUE(tvs.contains('#')) << "the delivered TV records are not built";
    writeFile(state() + u"/UpdateDbTvs.txt"_s, tvs);
    EXPECT_EQ(client().ReturnUpdate(Key), list) << "read at every call, line ends kept";
    EXPECT_EQ(client().UpdateDbTvs(Key), QString::fromUtf8(tvs));
}

TEST_F(DemoServerTest, StoresEveryReceivedRowWholeAndWithoutTheKey)
{
    const RecebeSystemLogArgs first = row(u"241512345678-000-00"_s);
    const RecebeSystemLogArgs second = row(u"241512345999-012-01"_s);
    EXPECT_TRUE(client().RecebeSystemLog(first));
    EXPECT_TRUE(client().RecebeSystemLog(second));

    const QList<RecebeSystemLogArgs> stored = server().storedRows();
    ASSERT_EQ(stored.size(), 2);
    expectSameRow(stored[0], first);
    expectSameRow(stored[1], second);
    const QByteArray record = readFile(state() + u"/systemlog.jsonl"_s);
    EXPECT_EQ(record.count('\n'), 2);
    EXPECT_FALSE(record.contains(Key.toUtf8())) << "the key is a secret";
}

// A crash during a write is simulated by appending half a record with no line end.
TEST_F(DemoServerTest, ARowTornByACrashIsDroppedAndTheNextRowStartsALineOfItsOwn)
{
    EXPECT_TRUE(client().RecebeSystemLog(row(u"p1"_s)));
    const QString file = state() + u"/systemlog.jsonl"_s;
    {
        QFile record(file);
        ASSERT_TRUE(record.open(QIODevice::Append));
        record.write(R"({"received":"2024-12-15T10:00:00Z","row":{"macadress":"00:)");
    }
    // storedRows skips the torn line; the next stored row removes it and takes a line of its own.
    EXPECT_EQ(server().storedRows().size(), 1) << "half a record is never read";
    EXPECT_TRUE(client().RecebeSystemLog(row(u"p2"_s)));

    const QList<RecebeSystemLogArgs> stored = server().storedRows();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].protocol, u"p1"_s);
    EXPECT_EQ(stored[1].protocol, u"p2"_s);
    EXPECT_FALSE(readFile(file).contains("\"00:")) << "the torn line is gone";
}

// Each operation, given a key with an extra character or an empty one, must throw SoapError with
// the invalid-key message, and the message must not repeat the key.
TEST_F(DemoServerTest, AWrongKeyIsAFaultForEveryOperationAndStoresNothing)
{
    writeFile(server().updateListFile(), "renvolt.qelr,1002,0,\r\n");
    RecebeSystemLogArgs wrong = row(u"p"_s);
    wrong.Key = Key + u"x"_s;
    const std::function<void()> calls[] = {
        [&] { client().ReturnUpdate(wrong.Key); },
        [&] { client().UpdateDbTvs(QString()); },
        [&] { client().RecebeSystemLog(wrong); },
    };
    for (const auto &call : calls) {
        try {
            call();
            // Reached only when the call returned normally; the failure is non-fatal, so the other
            // calls are still tried.
            ADD_FAILURE() << "a wrong key was accepted";
        } catch (const rq::core::SoapError &e) {
            EXPECT_TRUE(e.message().contains(u"Chave de acesso inválida."_s)) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(wrong.Key)) << "the key given is not repeated";
        }
    }
    EXPECT_TRUE(server().storedRows().isEmpty());
}

TEST_F(DemoServerTest, MisbehavesOnDemandPerOperationForAsManyCallsAsAsked)
{
    // With a count of 1 the next call misbehaves once and the call after answers normally.
    server().setAnswer(u"RecebeSystemLog"_s, DemoServer::Answer::False, 1);
    EXPECT_FALSE(client().RecebeSystemLog(row(u"p1"_s)));
    EXPECT_TRUE(server().storedRows().isEmpty()) << "false means not stored";
    EXPECT_TRUE(client().RecebeSystemLog(row(u"p1"_s))) << "the next call answers normally";
    EXPECT_EQ(server().storedRows().size(), 1);

    // Without a count the misbehaviour lasts through both rounds of the loop, until it is set back
    // to Normal.
    server().setAnswer(u"ReturnUpdate"_s, DemoServer::Answer::SoapFault);
    server().setAnswer(u"UpdateDbTvs"_s, DemoServer::Answer::Http500);
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(client().ReturnUpdate(Key), rq::core::SoapError);
        // An HTTP 500 reaches the client as WebServiceError, and a SOAP fault as SoapError.
        EXPECT_THROW(client().UpdateDbTvs(Key), rq::core::WebServiceError);
    }
    EXPECT_TRUE(client().RecebeSystemLog(row(u"p2"_s))) << "only the operations named misbehave";
    server().setAnswer(u"ReturnUpdate"_s, DemoServer::Answer::Normal);
    EXPECT_EQ(client().ReturnUpdate(Key), QString());
}

// Raw posts send what the client never sends: a row missing a column, an unknown operation, a
// SOAPAction header naming another operation than the body, and a body that is not SOAP. Each gets
// status 500 with a client fault, and nothing is stored. A GET gets 405.
TEST_F(DemoServerTest, RefusesCallsThatAreNotThisServicesOwn)
{
    const QString url = server().endpoints().webServiceUrl;
    const auto post = [&](const QByteArray &body, const QByteArray &action) {
        rq::http::Request request(url);
        request.method = rq::http::Method::Post;
        request.body = body;
        request.headers = {{"SOAPAction", action}, {"Content-Type", "text/xml; charset=utf-8"}};
        request.caBundle = server().caFile();
        return rq::http::send(request);
    };
    RecebeSystemLogArgs full = row(u"p"_s);
    // The full row without cd_email, with the key first.
    rq::core::SoapArguments missingColumn{{u"Key"_s, Key}};
    for (const auto &[name, field] : RecebeSystemLogArgs::rowFields()) {
        if (QStringView(name) != u"cd_email")
            missingColumn.append({QString::fromUtf16(name), full.*field});
    }
    const struct
    {
        QByteArray body;
        QByteArray action;
        QString fault;
    } cases[] = {
        {rq::core::buildSoapRequest(u"RecebeSystemLog"_s, missingColumn),
         rq::core::soapAction(u"RecebeSystemLog"_s), u"Argumento ausente: cd_email."_s},
        {rq::core::buildSoapRequest(u"ApagaTudo"_s, {{u"Key"_s, Key}}), rq::core::soapAction(u"ApagaTudo"_s),
         u"Operação desconhecida: ApagaTudo."_s},
        {rq::core::buildSoapRequest(u"ReturnUpdate"_s, {{u"Key"_s, Key}}),
         rq::core::soapAction(u"UpdateDbTvs"_s), u"SOAPAction"_s},
        {"<html/>", rq::core::soapAction(u"ReturnUpdate"_s), u"Pedido ilegível"_s},
    };
    for (const auto &c : cases) {
        const rq::http::Response response = post(c.body, c.action);
        EXPECT_EQ(response.status, 500);
        const std::optional<rq::core::SoapFault> fault = rq::core::parseSoapFault(response.body);
        ASSERT_TRUE(fault.has_value()) << response.body.constData();
        EXPECT_EQ(fault->code, u"SOAP-ENV:Client"_s);
        EXPECT_TRUE(fault->text.contains(c.fault)) << fault->text.toStdString();
    }
    EXPECT_TRUE(server().storedRows().isEmpty());

    rq::http::Request get(url);
    get.caBundle = server().caFile();
    EXPECT_EQ(rq::http::send(get).status, 405);
}

// The CA is PEM, and the private key is not readable by group or others. A restart on the same
// state keeps the CA, so a client trusting a copy of it still works. A key that does not fit makes
// the server create new certificates, and the old CA is then refused.
TEST_F(DemoServerTest, KeepsItsCertificatesAndIsTrustedOnlyThroughItsOwnCa)
{
    const QString ca = server().caFile();
    const QByteArray firstCa = readFile(ca);
    ASSERT_TRUE(firstCa.startsWith("-----BEGIN CERTIFICATE-----"));
    EXPECT_EQ(QFile(state() + u"/server.key"_s).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    server().stop();

    // A restart keeps them: an installation that trusts the first CA goes on working.
    DemoServer again(rq::demo::DemoServerOptions(www(), state()));
    EXPECT_EQ(readFile(again.caFile()), firstCa);
    rq::core::Endpoints endpoints = again.endpoints();
    // A copy, so that trust does not depend on the file the server may replace.
    endpoints.trustedCa = dir.filePath(u"copy-of-ca.pem"_s);
    QFile::copy(ca, endpoints.trustedCa);
    EXPECT_EQ(Idmserver(endpoints).ReturnUpdate(Key), QString());

    // Certificates that do not belong together are made anew.
    writeFile(state() + u"/server.key"_s, "not a key");
    again.stop();
    DemoServer renewed(rq::demo::DemoServerOptions(www(), state()));
    EXPECT_NE(readFile(renewed.caFile()), firstCa);
    EXPECT_THROW(Idmserver(endpoints).ReturnUpdate(Key), rq::core::WebServiceError)
        << "the old CA does not vouch for the new certificate";
    EXPECT_EQ(Idmserver(renewed.endpoints()).ReturnUpdate(Key), QString());
}

TEST_F(DemoServerTest, GeolocationAnswersWithAndWithoutTheToken)
{
    // The lookup with a token must fill ip, city and region.
    const QString host = server().endpoints().geolocationHost;
    const rq::core::GeoLocation place = rq::core::locateExternalAddress(host, u"t0k3n"_s);
    EXPECT_FALSE(place.ip.isEmpty());
    EXPECT_FALSE(place.city.isEmpty());
    EXPECT_FALSE(place.region.isEmpty());

    // A plain HTTP request to /json with the same token gets 200, and its reply parses to the same
    // ip and a fixed region.
    const rq::http::Response retry =
        rq::http::send(rq::http::Request(u"http://"_s + host + u"/json?token=t0k3n"_s));
    ASSERT_EQ(retry.status, 200);
    rq::core::GeoLocation read;
    rq::core::readGeoReply(retry.body, read);
    EXPECT_EQ(read.ip, place.ip);
    EXPECT_EQ(read.region, u"São Paulo"_s);
}

TEST_F(DemoServerTest, SlowClientsDoNotKeepOthersWaiting)
{
    writeFile(www() + u"/quelmora/updates/renvolt.qelr"_s, "archive");
    // 32 connections stuck in their handshakes, connected one at a time.
    const SlowDrip slow(server().httpsPort(), 32);
    ASSERT_EQ(slow.connected(), 32u);

    rq::http::Request request(server().url(u"/quelmora/updates/renvolt.qelr"_s));
    request.caBundle = server().caFile();
    // 3 s limits, so a server busy with the slow clients fails the request instead of delaying it.
    request.connectTimeout = 3s;
    request.readTimeout = 3s;
    const rq::http::Response r = rq::http::send(request);

    EXPECT_EQ(r.outcome, rq::http::Outcome::Completed) << r.error.toStdString();
    EXPECT_EQ(r.body, "archive");
}

// A second server on the port already in use must throw rq::Error naming the port, and the first
// must go on answering.
TEST_F(DemoServerTest, ThePortsTakenRaiseAReadableError)
{
    const int taken = server().httpsPort();
    try {
        rq::demo::DemoServerOptions samePort(www(), state());
        samePort.httpsPort = taken;
        DemoServer second(samePort);
        ADD_FAILURE() << "two servers on one port";
    } catch (const rq::Error &e) {
        EXPECT_TRUE(e.message().contains(QString::number(taken))) << e.message().toStdString();
    }
    EXPECT_EQ(client().ReturnUpdate(Key), QString()) << "the first one goes on serving";
}

TEST_F(DemoServerTest, TheProgramPrintsOneLineServesAndStopsCleanlyOnSigterm)
{
    const rq::test::TestWorld world; // the program is the world's, like every program a test starts
    QDir().mkpath(www());
    writeFile(www() + u"/quelmora/updates/renvolt.qelr"_s, "archive");
    QProcess program;
    // Port 0 leaves both ports for the system to choose, so the program's first output line is the
    // only way to learn the HTTPS port.
    program.start(QStringLiteral(RQ_DEMOSERVER),
                  {u"--port"_s, u"0"_s, u"--geo-port"_s, u"0"_s, u"--www"_s, www(), u"--state"_s, state()});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForReadyRead(10000)) << program.readAllStandardError().constData();
    const QString line = QString::fromUtf8(program.readLine()).trimmed();
    const QRegularExpressionMatch port = QRegularExpression(u"https://127\\.0\\.0\\.1:(\\d+)"_s).match(line);
    ASSERT_TRUE(port.hasMatch()) << line.toStdString();

    rq::http::Request request(u"https://127.0.0.1:%1/quelmora/updates/renvolt.qelr"_s.arg(port.captured(1)));
    // The program writes its CA into the state folder, and the request trusts that file.
    request.caBundle = state() + u"/ca.pem"_s;
    EXPECT_EQ(rq::http::send(request).body, "archive");

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    // After SIGTERM the program must exit normally with code 0 and print nothing else on either
    // stream.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAll().isEmpty()) << "nothing but the start line";
    EXPECT_TRUE(program.readAllStandardError().isEmpty());
}
