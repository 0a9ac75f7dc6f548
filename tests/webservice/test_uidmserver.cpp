/*
 * Runs the Idmserver client against a local TestServer registered at the service path, then checks
 * both what reached the server and what the client returned or threw. Each test builds Endpoints
 * from its own server's URL and CA file and installs a handler that answers with messages from the
 * SOAP builders. It then makes calls and reads back the recorded requests. Together the tests
 * cover the RecebeSystemLog argument list and headers, reuse of one connection across calls, the
 * two text operations, the mapping of faults, HTTP errors and foreign replies to SoapError or
 * WebServiceError, certificate trust, a server that cannot be reached, and the size and time
 * bounds of each operation.
 */
#include "system/webservice/core/uIdmserver.h"

#include "tests/support/testserver.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using rq::core::Idmserver;
using rq::core::RecebeSystemLogArgs;
using rq::test::TestServer;

namespace {

// The path the client must post to. Every handler and every request lookup uses it, so a client
// posting anywhere else would leave these tests with no recorded requests.
const QString Path = u"/quelmora/webservers/SoapServerQel.dll/soap/Idmserver"_s;

// Endpoints that point at the given test server and trust its CA file. Every other field keeps its
// default, and the bounds test overrides the limits afterwards.
rq::core::Endpoints endpointsOf(const TestServer &server)
{
    rq::core::Endpoints endpoints;
    endpoints.webServiceUrl = server.url(Path);
    endpoints.trustedCa = server.caFile();
    return endpoints;
}

// Two log lines ending in CR LF. They are used both in the row and in the expected arguments, so
// any change to the line ends shows in the comparison.
const QString Log = u"15/12/2024 10:00:00  -  Dispositivo Escolhido - Kotor 5\r\n"
                    u"15/12/2024 10:00:05  -  Verificando Status do Driverspreadtrum\r\n"_s;

// A row as the report sends it, each column filled by its own name: some columns empty,
// accents, markup characters, and a log of CR LF lines. Every value differs from the
// others, so a column sent in another's place shows.
RecebeSystemLogArgs sampleRow()
{
    RecebeSystemLogArgs row;
    row.Key = u"chave-de-teste"_s;
    row.macadress = u"00:1A:2B:3C:4D:5E"_s;
    row.pcname = u"PC-LOJA-03"_s;
    row.windowsuser = u"ana.souza"_s;
    row.externalipv4 = u"189.6.32.10"_s;
    row.operationsystem = u"Windows 10 Pro"_s;
    row.cpu = u"Intel(R) Core(TM) i5-8250U"_s;
    row.memory_capacity = u"8072"_s;
    row.memory_free = u"3120"_s;
    row.disk_capacity = u"237"_s;
    row.disk_free = u"118"_s;
    row.city = u"São José dos Campos"_s;
    row.state = u"São Paulo"_s;
    row.systemversion = u"1.0.0.42"_s;
    row.protocol = u"24151210000-000-01"_s;
    row.idlastuserinteraction = u"21"_s;
    row.idsystemstatus = u"4"_s;
    row.systemtotaltime = u"95"_s;
    row.firmwaredownloadtime = u"0"_s;
    // The log goes in as it is; its CR LF ends are compared byte for byte in the first test.
    row.useractions = Log;
    row.cd_cpf = u"52998224725"_s;
    row.cd_nome = u"João D'Ávila & Filhos <ME>"_s;
    row.cd_telefone = u"(12) 3941-0000"_s;
    row.cd_email = u"joao@davila.com.br"_s;
    return row; // productid, chipset and downloadsize stay empty
}

// What the service must receive for that row: its own order of elements, each with its
// column's value, written out rather than taken from the table the call is made from.
const rq::core::SoapArguments SentRow{
    {u"Key"_s, u"chave-de-teste"_s},
    {u"macadress"_s, u"00:1A:2B:3C:4D:5E"_s},
    {u"pcname"_s, u"PC-LOJA-03"_s},
    {u"windowsuser"_s, u"ana.souza"_s},
    {u"externalipv4"_s, u"189.6.32.10"_s},
    {u"operationsystem"_s, u"Windows 10 Pro"_s},
    {u"cpu"_s, u"Intel(R) Core(TM) i5-8250U"_s},
    {u"memory_capacity"_s, u"8072"_s},
    {u"memory_free"_s, u"3120"_s},
    {u"disk_capacity"_s, u"237"_s},
    {u"disk_free"_s, u"118"_s},
    {u"city"_s, u"São José dos Campos"_s},
    {u"state"_s, u"São Paulo"_s},
    {u"systemversion"_s, u"1.0.0.42"_s},
    {u"protocol"_s, u"24151210000-000-01"_s},
    {u"productid"_s, QString()},
    {u"chipset"_s, QString()},
    {u"idlastuserinteraction"_s, u"21"_s},
    {u"idsystemstatus"_s, u"4"_s},
    {u"systemtotaltime"_s, u"95"_s},
    {u"firmwaredownloadtime"_s, u"0"_s},
    {u"downloadsize"_s, QString()},
    {u"useractions"_s, Log},
    {u"cd_cpf"_s, u"52998224725"_s},
    {u"cd_nome"_s, u"João D'Ávila & Filhos <ME>"_s},
    {u"cd_telefone"_s, u"(12) 3941-0000"_s},
    {u"cd_email"_s, u"joao@davila.com.br"_s},
};

} // namespace

TEST(Idmserver, RecebeSystemLogSendsTheKeyAndEveryColumnInOrderAsStringElements)
{
    TestServer server;
    // Every request gets a successful RecebeSystemLog response of true, so the call's result
    // depends only on how the client sends and parses.
    server.handle(Path, [](const TestServer::Request &) {
        return TestServer::Reply(200, rq::core::buildSoapResponse(u"RecebeSystemLog"_s, true), "text/xml");
    });
    const RecebeSystemLogArgs row = sampleRow();
    EXPECT_TRUE(Idmserver(endpointsOf(server)).RecebeSystemLog(row));

    // Exactly one recorded request means the client sent the whole row in a single call.
    const auto requests = server.requests(Path);
    ASSERT_EQ(requests.size(), 1);
    const TestServer::Request &sent = requests.front();
    EXPECT_EQ(sent.method, "POST");
    // The header is quoted and names the service namespace and the operation, the same form
    // soapAction produces.
    EXPECT_EQ(sent.header("SOAPAction"), "\"urn:udmserver-Idmserver#RecebeSystemLog\"");
    EXPECT_EQ(sent.header("Content-Type"), "text/xml; charset=utf-8");

    // The wire itself: one string element per argument, none left out when empty.
    QStringList names;
    // This reader looks at the raw XML, independently of parseSoapRequest further down, and
    // collects every element typed as a string.
    QXmlStreamReader xml(sent.body);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The operation element is checked for the service namespace but not counted. Every other
        // xsd:string element adds its name in document order.
        if (xml.name() == u"RecebeSystemLog")
            EXPECT_EQ(xml.namespaceUri(), u"urn:udmserver-Idmserver"_s);
        else if (xml.attributes().value(u"http://www.w3.org/2001/XMLSchema-instance"_s, u"type"_s) ==
                 u"xsd:string")
            names << xml.name().toString();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    QStringList expected;
    // The expected names include productid, chipset and downloadsize, which the row leaves empty,
    // so each of them must still appear in its place.
    for (const auto &[name, value] : SentRow)
        expected << name;
    EXPECT_EQ(names, expected);
    // The declaration is compared byte for byte, including the upper-case spelling of UTF-8.
    EXPECT_TRUE(sent.body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(sent.body.contains("Jo\xc3\xa3o D'\xc3\x81vila")) << "accents travel as UTF-8";

    // What a server reads back is the row to the letter, line ends included.
    const rq::core::SoapCall call = rq::core::parseSoapRequest(sent.body);
    EXPECT_EQ(call.operation, u"RecebeSystemLog"_s);
    ASSERT_EQ(call.arguments.size(), SentRow.size());
    // Each argument is compared pair by pair so that a failure names the column. Converting to
    // std::string gives readable test output.
    for (qsizetype i = 0; i < SentRow.size(); ++i) {
        const auto &[name, value] = SentRow[i];
        EXPECT_EQ(call.arguments[i].first.toStdString(), name.toStdString());
        EXPECT_EQ(call.arguments[i].second.toStdString(), value.toStdString()) << name.toStdString();
    }
}

TEST(Idmserver, TheCallsOfOneClientShareItsConnection)
{
    // The end of a run sends each unsent row in a call of its own.
    TestServer server;
    server.keepConnections();
    server.handle(Path, [](const TestServer::Request &) {
        return TestServer::Reply(200, rq::core::buildSoapResponse(u"RecebeSystemLog"_s, true), "text/xml");
    });
    {
        // The client lives in its own block so that all three calls go through one instance, which
        // is destroyed before the requests are inspected.
        Idmserver service(endpointsOf(server));
        for (int row = 0; row < 3; ++row)
            EXPECT_TRUE(service.RecebeSystemLog(sampleRow()));
    }
    const auto requests = server.requests(Path);
    ASSERT_EQ(requests.size(), 3);
    // An equal client port on all three requests means they came over the same TCP connection as
    // the first.
    EXPECT_EQ(requests[1].clientPort, requests[0].clientPort);
    EXPECT_EQ(requests[2].clientPort, requests[0].clientPort);
}

TEST(Idmserver, TextOperationsSendOnlyTheKeyAndReturnTheTextAsSent)
{
    TestServer server;
    // An update list of two CR LF lines, which ReturnUpdate must return unchanged.
    const QString list = u"renvolt.qelr,1002,0,\r\nfonts.qelr,1001,1,fonts\r\n"_s;
    // A catalogue text with dollar-sign separators, an accent and a CR LF in the middle, which
    // UpdateDbTvs must return unchanged.
    const QString tvs = u"T43UH$TV 43 Açaí$x$$$04$P$u$$1.\r\n2.$$m$AD73$1001#"_s;
    // One handler serves both operations and picks the text from the operation name it parses out
    // of the request body.
    server.handle(Path, [&](const TestServer::Request &request) {
        const QString operation = rq::core::parseSoapRequest(request.body).operation;
        const QString text = operation == u"ReturnUpdate" ? list : tvs;
        return TestServer::Reply(200, rq::core::buildSoapResponse(operation, text), "text/xml");
    });
    Idmserver client(endpointsOf(server));
    EXPECT_EQ(client.ReturnUpdate(u"k1"_s), list);
    EXPECT_EQ(client.UpdateDbTvs(u"k2"_s), tvs);

    const auto requests = server.requests(Path);
    ASSERT_EQ(requests.size(), 2);
    const rq::core::SoapCall first = rq::core::parseSoapRequest(requests[0].body);
    // ReturnUpdate sends only the Key argument, holding the key it was given.
    EXPECT_EQ(first.arguments, (rq::core::SoapArguments{{u"Key"_s, u"k1"_s}}));
    EXPECT_EQ(requests[0].header("SOAPAction"), "\"urn:udmserver-Idmserver#ReturnUpdate\"");
    EXPECT_EQ(requests[1].header("SOAPAction"), "\"urn:udmserver-Idmserver#UpdateDbTvs\"");
}

TEST(Idmserver, EveryFailureReachesTheCallerAsAnErrorWithAReadableMessage)
{
    using Reply = TestServer::Reply;
    // Each case pairs a server answer with the exception type expected and a fragment that the
    // exception's message must contain.
    const struct
    {
        const char *what;
        std::function<Reply()> answer;
        bool soapError; // SoapError, else WebServiceError
        QString inMessage;
    } cases[] = {
        {"SOAP fault",
         [] {
             return Reply(
                 500,
                 rq::core::buildSoapFault(rq::core::SoapFaultCode::Client, u"Chave de acesso inválida."_s),
                 "text/xml");
         },
         true, u"Chave de acesso inválida."_s},
        {"fault with status 200",
         [] {
             return Reply(200, rq::core::buildSoapFault(rq::core::SoapFaultCode::Server, u"Falha"_s),
                          "text/xml");
         },
         true, u"Falha"_s},
        {"HTTP 500 without an envelope", [] { return Reply(500, "Internal Server Error", "text/plain"); },
         false, u"HTTP 500"_s},
        {"HTTP 404", [] { return Reply(404, "not found", "text/plain"); }, false, u"HTTP 404"_s},
        {"a page that is no SOAP",
         [] { return Reply(200, "<html><body>Manutenção</body></html>", "text/html"); }, true,
         u"Resposta ilegível"_s},
        {"answer of another operation",
         [] { return Reply(200, rq::core::buildSoapResponse(u"UpdateDbTvs"_s, u"x"_s), "text/xml"); }, true,
         u"resposta de outra operação"_s},
    };
    // A fresh server is made for each case, so handlers and recorded requests never carry over
    // from one case to the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server;
        server.handle(Path, [&](const TestServer::Request &) { return c.answer(); });
        try {
            // Every case calls ReturnUpdate. A fault must give SoapError whether it comes with
            // status 500 or 200, while a 500 or 404 without an envelope gives WebServiceError
            // naming the status.
            Idmserver(endpointsOf(server)).ReturnUpdate(u"k"_s);
            ADD_FAILURE() << "no error";
        } catch (const rq::core::SoapError &e) {
            EXPECT_TRUE(c.soapError) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.inMessage)) << e.message().toStdString();
        } catch (const rq::core::WebServiceError &e) {
            EXPECT_FALSE(c.soapError) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.inMessage)) << e.message().toStdString();
        }
    }
}

TEST(Idmserver, AServerOutsideTheTrustedCaOrNoServerIsAnError)
{
    TestServer server;
    server.handle(Path, [](const TestServer::Request &) {
        return TestServer::Reply(200, rq::core::buildSoapResponse(u"RecebeSystemLog"_s, true), "text/xml");
    });
    // A second server whose only use here is its CA file, which does not vouch for the first
    // server.
    TestServer other;
    rq::core::Endpoints untrusted = endpointsOf(server);
    untrusted.trustedCa = other.caFile();
    // The client trusts only the other server's CA, so the secure connection to the first server
    // must fail with the message checked below.
    try {
        Idmserver(untrusted).RecebeSystemLog(sampleRow());
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const rq::core::WebServiceError &e) {
        EXPECT_TRUE(e.message().startsWith(u"A conexão segura com o serviço web falhou"_s))
            << e.message().toStdString();
    }
    EXPECT_TRUE(server.requests(Path).isEmpty()) << "nothing reaches a server that is not trusted";

    // A server that is created and destroyed inside this block leaves behind a port that was just
    // in use and now has nothing listening on it.
    int closedPort = 0;
    {
        TestServer gone;
        closedPort = gone.port();
    }
    rq::core::Endpoints nowhere = endpointsOf(server);
    // The URL keeps the service path but points at the closed port on the loopback address, so
    // UpdateDbTvs cannot connect.
    nowhere.webServiceUrl = u"https://127.0.0.1:%1%2"_s.arg(closedPort).arg(Path);
    EXPECT_THROW(Idmserver(nowhere).UpdateDbTvs(u"k"_s), rq::core::WebServiceError);
}

TEST(Idmserver, AnAnswerPastItsOperationsSizeOrTimeIsAnError)
{
    using namespace std::chrono_literals;
    using rq::core::AnswerBounds;
    using rq::core::ServerLimits;
    // Each operation is paired with a pointer to its own member of ServerLimits, so one table of
    // cases can set the bound of just the operation being called.
    const struct
    {
        QString operation;
        AnswerBounds ServerLimits::*bounds;
        std::function<void(Idmserver &)> call;
    } operations[] = {
        {u"ReturnUpdate"_s, &ServerLimits::updateList, [](Idmserver &s) { s.ReturnUpdate(u"k"_s); }},
        {u"RecebeSystemLog"_s, &ServerLimits::reportStored,
         [](Idmserver &s) { s.RecebeSystemLog(sampleRow()); }},
        {u"UpdateDbTvs"_s, &ServerLimits::tvCatalogue, [](Idmserver &s) { s.UpdateDbTvs(u"k"_s); }},
    };
    const struct
    {
        const char *what;
        AnswerBounds bounds;
        qsizetype piece; // 0: at once; else that many bytes every 20 ms
        QString inMessage;
    } cases[] = {
        {"larger than its operation's size", {2048, 10s}, 0, u"maior do que a esperada"_s},
        // some three seconds, never silent for long
        {"a trickle past its operation's time", {64 * 1024, 300ms}, 2, u"não respondeu a tempo"_s},
    };
    // Every case runs against every operation, which shows that each operation reads its own
    // bounds.
    for (const auto &op : operations) {
        for (const auto &c : cases) {
            SCOPED_TRACE(op.operation.toStdString() + ": " + c.what);
            TestServer server;
            // A good answer; the one at once 4 KiB long (blanks after an envelope change
            // nothing).
            QByteArray answer = op.operation == u"RecebeSystemLog"
                                    ? rq::core::buildSoapResponse(op.operation, true)
                                    : rq::core::buildSoapResponse(op.operation, u"x"_s);
            // For the trickle, the server sends 2 bytes every 20 ms, which is 100 bytes a second,
            // so the 300 ms bound is passed after about 30 bytes. For the size case, 4096 trailing
            // spaces push the answer well past its 2048-byte bound.
            if (c.piece > 0)
                server.pace(Path, c.piece, 20ms);
            else
                answer += QByteArray(4096, ' ');
            server.handle(Path, [answer](const TestServer::Request &) {
                return TestServer::Reply(200, answer, "text/xml");
            });
            rq::core::Endpoints endpoints = endpointsOf(server);
            // Only the called operation's bound is replaced; the other operations keep their
            // default limits.
            endpoints.limits.*op.bounds = c.bounds;
            Idmserver service(endpoints);
            // Only WebServiceError is caught here, and its message must name the bound that was
            // passed.
            try {
                op.call(service);
                ADD_FAILURE() << "no error";
            } catch (const rq::core::WebServiceError &e) {
                EXPECT_TRUE(e.message().contains(c.inMessage)) << e.message().toStdString();
            }
        }
    }
}
