// Sending the unsent report rows at the end of a run: one `RecebeSystemLog` call per
// row, as the service expects, against curl sending the same envelopes over one
// connection (a `--next` per row), to a loopback HTTPS server of our own that keeps its
// connections and stores nothing. Prints the milliseconds per row of each, and those of
// the web-service client as it was before, with a connection of its own per call.
//
//   rq-bench-systemlog [--rows 1000] [--rounds 3] [--folder DIR]
//   rq-bench-systemlog --client URL CA ROWS [--a-connection-each]
//       sends ROWS rows with the web-service client (what the comparison runs in its
//       child); prints its seconds.
//   rq-bench-systemlog --upload URL CA ROWS FOLDER
//       the end of a run itself: a report database in FOLDER with ROWS unsent rows,
//       sent by the report's upload; prints its seconds and how much its resident size
//       grew while it ran, in KiB.
//
// Each round times curl, the client alone, the client with a connection a call and the
// assistant's upload (the report database, its marks and the calls). The clients are
// whole processes against curl's whole process; the upload, timed inside its process
// after its database is made, goes against the sum of curl's own transfer times.
#include "bench/benchsupport.h"
#include "bench/runca.h"
#include "system/catalogue/core/udm.h"
#include "system/report/ulog.h"
#include "system/startup/forms.h"
#include "system/webservice/core/soapmessage.h"
#include "system/webservice/core/uIdmserver.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

using rq::bench::median;
using rq::bench::Run;
using rq::bench::runOrDie;
using rq::core::RecebeSystemLogArgs;

namespace {

constexpr int EachOwnUpTo = 10'000;

const QString SoapPath = u"/quelmora/webservers/SoapServerQel.dll/soap/Idmserver"_s;

// A row as a run leaves it: every column filled, a log of some lines.
RecebeSystemLogArgs sampleRow()
{
    RecebeSystemLogArgs row;
    for (const auto &[name, field] : RecebeSystemLogArgs::rowFields())
        row.*field = QString::fromUtf16(name) + u"-valor"_s;
    row.Key = u"chave"_s;
    for (int i = 0; i < 12; ++i)
        row.useractions += u"15/12/2024 10:00:%1  -  Fazendo download do firmware do produto\r\n"_s.arg(
            i, 2, 10, QChar(u'0'));
    return row;
}

// --client URL CA ROWS [--a-connection-each]: prints "<seconds>" (its own view; the
// comparison times whole processes, as it does curl).
int client(const QStringList &args)
{
    if (args.size() < 3) {
        std::fprintf(stderr, "--client URL CA ROWS [--a-connection-each]\n");
        return 2;
    }
    rq::core::Endpoints endpoints;
    endpoints.webServiceUrl = args[0];
    endpoints.trustedCa = args[1];
    const int rows = args[2].toInt();
    const bool eachOwn = args.contains(u"--a-connection-each"_s);
    const RecebeSystemLogArgs row = sampleRow();
    const auto start = std::chrono::steady_clock::now();
    std::optional<rq::core::Idmserver> shared;
    if (!eachOwn)
        shared.emplace(endpoints);
    for (int i = 0; i < rows; ++i) {
        // A client per call is a connection per call, as every call had before.
        const bool stored =
            eachOwn ? rq::core::Idmserver(endpoints).RecebeSystemLog(row) : shared->RecebeSystemLog(row);
        if (!stored)
            qFatal("row %d not stored", i);
    }
    std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

// --upload URL CA ROWS FOLDER: prints "<seconds> <KiB the resident size grew>".
int upload(const QStringList &args)
{
    if (args.size() < 4) {
        std::fprintf(stderr, "--upload URL CA ROWS FOLDER\n");
        return 2;
    }
    const int rows = args[2].toInt();
    const QString folder = args[3] + u'/';
    QFile::remove(folder + Tdm::ReportFileName);
    if (!QFile::copy(QStringLiteral(RQ_DELIVERED_REPORT), folder + Tdm::ReportFileName))
        qFatal("cannot copy the delivered report database");
    Forms forms;
    forms.endpoints.webServiceUrl = args[0];
    forms.endpoints.trustedCa = args[1];
    forms.endpoints.webServiceKey = sampleRow().Key;
    Tdm dm;
    forms.dm = &dm;
    dm.adoLogConn.SetConnectionString(Tdm::ConnectionString(folder, Tdm::ReportFileName));
    dm.adoLogConn.Open();
    {
        const RecebeSystemLogArgs row = sampleRow();
        QStringList columns;
        QVariantList values;
        for (const auto &[name, field] : RecebeSystemLogArgs::rowFields()) {
            columns << QString::fromUtf16(name);
            values << row.*field;
        }
        const QString insert = u"insert into systemlog (%1) values (%2)"_s.arg(
            columns.join(u", "_s), QStringList(columns.size(), u"?"_s).join(u", "_s));
        dm.adoLogConn.Execute(u"begin"_s);
        for (int i = 0; i < rows; ++i)
            dm.adoLogConn.Execute(insert, values);
        dm.adoLogConn.Execute(u"commit"_s);
    }
    TRel report(forms);
    // The peak from here on is the upload's alone.
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = rq::bench::residentKib();
    const auto start = std::chrono::steady_clock::now();
    report.EnviaSystemLog();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const qint64 grew = rq::bench::peakRssKib() - before;
    rq::db::Query unsent(dm.adoLogConn);
    unsent.SetSQL(u"select count(*) as n from systemlog where LogEnviadoServer = 'N'"_s);
    unsent.Open();
    if (unsent.FieldByName(u"n"_s).AsInteger() != 0)
        qFatal("rows were left unsent");
    std::printf("%.6f %lld\n", seconds, static_cast<long long>(grew));
    return 0;
}

// The curl configuration that sends `rows` copies of the envelope in `body`.
QByteArray curlConfig(const QString &url, const QString &caFile, const QString &body, int rows)
{
    QByteArray block =
        "cacert = \"" + caFile.toUtf8() + "\"\nurl = \"" + url.toUtf8() +
        "\"\nheader = \"Content-Type: text/xml; charset=utf-8\"\n"
        "header = \"SOAPAction: \\\"urn:udmserver-Idmserver#RecebeSystemLog\\\"\"\n"
        "data-binary = \"@" +
        body.toUtf8() +
        "\"\noutput = \"/dev/null\"\nwrite-out = \"%{time_total}\\n\"\nsilent\nshow-error\nfail\n";
    QByteArray config;
    for (int i = 0; i < rows; ++i)
        config += (i > 0 ? "next\n" : "") + block;
    return config;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == u"--client"_s)
        return client(args.mid(1));
    if (!args.isEmpty() && args[0] == u"--upload"_s)
        return upload(args.mid(1));

    const rq::bench::Flags flags(args);
    const int rows = int(flags.count(u"--rows"_s, 1000));
    const int rounds = int(flags.count(u"--rounds"_s, 3));
    const QString folder = flags.text(u"--folder"_s, QDir::tempPath());

    std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<QTemporaryDir> dir = rq::bench::runFolder(folder);
    const rq::bench::RunCa ca = rq::bench::makeRunCa(dir->path());
    const QString &caFile = ca.file;
    auto server = rq::serving::makeTlsServer(ca.certs);
    // A connection serves as many rows as its client sends over it, and each answer
    // leaves at once: with Nagle's wait on the server's side every answer's second
    // segment waits for the client's delayed ACK, some 40 ms, whatever the client does.
    server->set_keep_alive_max_count(size_t(rows) + 1);
    server->set_tcp_nodelay(true);
    std::atomic<int> received = 0;
    const std::string answer = rq::core::buildSoapResponse(u"RecebeSystemLog"_s, true).toStdString();
    server->Post(".*", [&](const httplib::Request &in, httplib::Response &out) {
        const rq::core::SoapCall call = rq::core::parseSoapRequest(QByteArray::fromStdString(in.body));
        if (call.operation != u"RecebeSystemLog"_s) {
            out.status = 400;
            return;
        }
        ++received;
        out.set_content(answer, "text/xml; charset=utf-8");
    });
    const int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        qFatal("no port");
    std::thread serving([&server] { server->listen_after_bind(); });
    while (!server->is_running())
        std::this_thread::sleep_for(1ms);
    const QString url = u"https://127.0.0.1:%1%2"_s.arg(port).arg(SoapPath);

    RecebeSystemLogArgs row = sampleRow();
    rq::core::SoapArguments arguments{{u"Key"_s, row.Key}};
    for (const auto &[name, field] : RecebeSystemLogArgs::rowFields())
        arguments.append({QString::fromUtf16(name), row.*field});
    const QString body = dir->filePath(u"row.xml"_s);
    const QString config = dir->filePath(u"curl.conf"_s);
    {
        QFile envelope(body);
        QFile conf(config);
        const QByteArray xml = rq::core::buildSoapRequest(u"RecebeSystemLog"_s, arguments);
        const QByteArray text = curlConfig(url, caFile, body, rows);
        if (!envelope.open(QIODevice::WriteOnly) || envelope.write(xml) != xml.size() ||
            !conf.open(QIODevice::WriteOnly) || conf.write(text) != text.size())
            qFatal("cannot write curl's input");
    }

    const auto perRow = [rows](double seconds) { return seconds * 1000.0 / double(rows); };
    std::vector<double> session, eachOwn, curl, curlTransfers, ratios, uploads, uploadRatios, grown;
    for (int round = 0; round < rounds; ++round) {
        const int before = received;
        const Run peer = runOrDie(u"curl"_s, {u"-K"_s, config});
        const Run ours = runOrDie(QCoreApplication::applicationFilePath(),
                                  {u"--client"_s, url, caFile, QString::number(rows)});
        // The client as it was, a connection a call, costs minutes past some thousand rows.
        const bool old = rows <= EachOwnUpTo;
        if (old)
            eachOwn.push_back(
                perRow(runOrDie(QCoreApplication::applicationFilePath(),
                                {u"--client"_s, url, caFile, QString::number(rows), u"--a-connection-each"_s})
                           .wall));
        const Run sent = runOrDie(QCoreApplication::applicationFilePath(),
                                  {u"--upload"_s, url, caFile, QString::number(rows), dir->path()});
        const int expected = (old ? 4 : 3) * rows;
        if (received - before != expected)
            qFatal("the server received %d rows of %d", received - before, expected);
        const QList<QByteArray> figures = sent.output.trimmed().split(' ');
        uploads.push_back(perRow(figures.value(0).toDouble()));
        // The upload is timed inside its process, so it goes against curl's own time of
        // its transfers, not against curl's whole process.
        double curlOwn = 0;
        for (const QByteArray &line : peer.output.split('\n'))
            curlOwn += line.toDouble();
        curlTransfers.push_back(perRow(curlOwn));
        uploadRatios.push_back(uploads.back() / curlTransfers.back());
        grown.push_back(figures.value(1).toDouble() / 1024.0);
        curl.push_back(perRow(peer.wall));
        session.push_back(perRow(ours.wall));
        ratios.push_back(session.back() / curl.back());
    }
    std::printf("%-6s %-26s %10s %8s\n", "rows", "client", "ms a row", "x curl");
    std::printf("%-6d %-26s %10.3f %8.3f\n", rows, "one connection (ours)", median(session), median(ratios));
    std::printf("%-6s %-26s %10.3f %8.3f  (resident size +%.1f MiB)\n", "", "the report's upload",
                median(uploads), median(uploadRatios), median(grown));
    if (!eachOwn.empty())
        std::printf("%-6s %-26s %10.3f\n", "", "a connection a call", median(eachOwn));
    std::printf("%-6s %-26s %10.3f\n", "", "curl, one connection", median(curl));
    std::printf("%-6s %-26s %10.3f\n", "", "curl, its transfers alone", median(curlTransfers));
    server->stop();
    serving.join();
    return 0;
}
