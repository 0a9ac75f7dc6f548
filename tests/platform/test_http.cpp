/*
 * Tests rq::http::send and http::Session against local servers: TestServer speaks HTTPS or plain
 * HTTP with a CA of its own, records each request it gets, and can delay, pace, drop, redirect or
 * endlessly extend its answers, while RawServer sends one fixed byte string. Each test builds a
 * Request, sends it, and checks the Response's outcome, status, body, headers and byte counts,
 * often against what the server saw. The onHeaders, sink and onProgress callbacks run during the
 * transfer, and a false from any of them ends it as Outcome::Aborted. Trust in a CA, time-outs,
 * size bounds, connection reuse and sends from several threads at once each get tests of their
 * own.
 */
#include "platform/http.h"
#include "rq_settings.h"
#include "tests/support/rawserver.h"
#include "tests/support/testserver.h"
#include "tests/support/testworld.h"
#include "tests/support/transferfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::test::TestServer;
namespace http = rq::http;
using http::Outcome;

namespace rq::http {
// gtest finds PrintTo by argument-dependent lookup in Outcome's namespace, so a failed comparison
// of outcomes prints the name from toString instead of a number.
void PrintTo(Outcome outcome, std::ostream *os)
{
    *os << toString(outcome).toStdString();
}
} // namespace rq::http

namespace {

// Bytes that differ from one position to the next, so a piece out of place shows.
http::Request get(const TestServer &server, const QString &path)
{
    // Each request to a TestServer carries that server's own CA file as caBundle; without one,
    // send trusts only the build's CA, and the handshake fails, as a later test shows.
    http::Request request(server.url(path));
    request.caBundle = server.caFile();
    return request;
}

// Milliseconds since start on the monotonic clock, used for the upper bounds on how long a
// time-out takes.
qint64 msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

TEST(Http, GetsABodyIntoMemoryOverTlsTrustedThroughTheGivenCa)
{
    TestServer server;
    const QByteArray data = rq::test::transferBytes(300 * 1024);
    server.serve(u"/a/b.bin"_s, data, "application/x-test");

    // With no sink set, send keeps the whole body in r.body and returns once the transfer has
    // ended.
    const http::Response r = http::send(get(server, u"/a/b.bin"_s));

    ASSERT_EQ(r.outcome, Outcome::Completed) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, data);
    EXPECT_EQ(r.received, data.size());
    // bodyOffset 0: the body starts at the resource's first byte, since no range was asked for.
    EXPECT_EQ(r.bodyOffset, 0);
    EXPECT_EQ(r.header("content-type"), "application/x-test");
    EXPECT_TRUE(r.error.isEmpty());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, u"/a/b.bin"_s);
    // Nothing was asked for that the caller did not set.
    EXPECT_TRUE(requests[0].header("Range").isEmpty());
    EXPECT_TRUE(requests[0].header("Cache-Control").isEmpty());
    EXPECT_TRUE(requests[0].header("User-Agent").isEmpty());
}

TEST(Http, GivesTheBodyToASinkAtItsPlaceInTheResource)
{
    TestServer server;
    // 3 * 1024 * 1024 + 17 = 3145745 bytes, enough for the body to arrive in more than one piece,
    // as checked below.
    const QByteArray data = rq::test::transferBytes(3 * 1024 * 1024 + 17);
    server.serve(u"/big.bin"_s, data);

    QByteArray collected;
    int pieces = 0;
    int headerCalls = 0;
    http::Request request = get(server, u"/big.bin"_s);
    // onHeaders returning true lets the body follow; it must be called once, and before any call
    // to the sink.
    request.onHeaders = [&](const http::Response &head) {
        ++headerCalls;
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(pieces, 0) << "headers come before the body";
        return true;
    };
    request.sink = [&](QByteArrayView piece, qint64 offset) {
        // Each offset must equal the bytes already collected, so a lost, repeated or misplaced
        // piece fails here.
        EXPECT_EQ(offset, collected.size());
        collected.append(piece);
        ++pieces;
        return true;
    };
    const http::Response r = http::send(request);

    ASSERT_EQ(r.outcome, Outcome::Completed) << r.error.toStdString();
    EXPECT_EQ(collected, data);
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(headerCalls, 1);
    // With a sink nothing is kept in r.body, yet received still counts every byte.
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_EQ(r.received, data.size());
}

TEST(Http, TheCallerCanRefuseAnAnswerBeforeItsBodyOrStopTheSink)
{
    TestServer server;
    server.respond(u"/missing"_s, 404, "an error page");
    server.serve(u"/file"_s, rq::test::transferBytes(200 * 1024));

    bool sinkCalled = false;
    http::Request refuse = get(server, u"/missing"_s);
    // Refusing by status: onHeaders returns false for the 404, so send ends as Aborted, keeps the
    // status, and never calls the sink.
    refuse.onHeaders = [](const http::Response &head) { return head.status == 200; };
    refuse.sink = [&](QByteArrayView, qint64) { return sinkCalled = true; };
    const http::Response refused = http::send(refuse);
    EXPECT_EQ(refused.outcome, Outcome::Aborted);
    EXPECT_EQ(refused.status, 404);
    EXPECT_FALSE(sinkCalled);

    http::Request full = get(server, u"/file"_s);
    // A sink returning false on its first piece aborts too, and received stays 0, so a refused
    // piece is not counted.
    full.sink = [](QByteArrayView, qint64) { return false; }; // the disk is full
    const http::Response stopped = http::send(full);
    EXPECT_EQ(stopped.outcome, Outcome::Aborted);
    EXPECT_EQ(stopped.received, 0);
}

TEST(Http, AServerThatIsNotTrustedIsATlsFailureAndHearsNoRequest)
{
    TestServer other;
    struct Case
    {
        const char *name;
        QStringList certificateNames;
        bool useOtherCa;
        QString caBundle;
    };
    // Three ways trust can fail: the server's CA is not the one given, the certificate names
    // another host, or the CA file does not exist.
    const Case cases[] = {
        {"signed by a CA the client was not given", {u"127.0.0.1"_s}, true, {}},
        {"certificate for another host", {u"other.invalid"_s}, false, {}},
        {"CA bundle missing", {u"127.0.0.1"_s}, false, u"/nonexistent/ca.pem"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(TestServer::Https, c.certificateNames);
        server.serve(u"/x"_s, "secret");
        http::Request request = get(server, u"/x"_s);
        // The caBundle set by get is replaced in the first and third cases only.
        if (c.useOtherCa)
            request.caBundle = other.caFile();
        if (!c.caBundle.isEmpty())
            request.caBundle = c.caBundle;

        const http::Response r = http::send(request);

        EXPECT_EQ(r.outcome, Outcome::TlsFailed) << r.error.toStdString();
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_FALSE(r.error.isEmpty());
        // A fresh server per case has recorded no request, so the failure came in the handshake,
        // before any HTTP was sent.
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

TEST(Http, TrustsTheBuildsCaFromTheProgramFolderByDefault)
{
    // Without caBundle, send trusts the file named by rq::settings::trustedCa; a relative name is
    // looked for in the program's folder below programFiles, where the copy below puts it.
    if (!QDir::isRelativePath(QString::fromUtf8(rq::settings::trustedCa)))
        GTEST_SKIP() << "this build trusts an absolute CA path";
    rq::test::TestWorld world;
    TestServer server;
    server.serve(u"/x"_s, "ok");
    // Built directly rather than through get, so caBundle stays empty.
    const http::Request request(server.url(u"/x"_s));

    EXPECT_EQ(http::send(request).outcome, Outcome::TlsFailed) << "no CA in the program folder yet";

    const QString installed =
        world.programFiles() + u"/RaverizivaQuelmora/"_s + QString::fromUtf8(rq::settings::trustedCa);
    QDir().mkpath(QFileInfo(installed).path());
    // Copying the test server's CA to that place makes the same request succeed.
    ASSERT_TRUE(QFile::copy(server.caFile(), installed));
    const http::Response r = http::send(request);
    EXPECT_EQ(r.outcome, Outcome::Completed) << r.error.toStdString();
    EXPECT_EQ(r.body, "ok");
}

TEST(Http, StatusesComeBackAsTheServerSentThemAndRedirectsAreNotFollowed)
{
    TestServer server;
    server.serve(u"/new"_s, "moved here");
    server.redirect(u"/old"_s, server.url(u"/new"_s));
    server.respond(u"/missing"_s, 404, "no such file");
    server.respond(u"/broken"_s, 500);

    // By default a 302 comes back as it is, with its Location header, and /new is never asked for.
    const http::Response redirected = http::send(get(server, u"/old"_s));
    ASSERT_EQ(redirected.outcome, Outcome::Completed) << redirected.error.toStdString();
    EXPECT_EQ(redirected.status, 302);
    EXPECT_EQ(redirected.header("Location"), server.url(u"/new"_s).toUtf8());
    EXPECT_TRUE(server.requests(u"/new"_s).isEmpty());

    http::Request follow = get(server, u"/old"_s);
    // followRedirects makes send ask for the Location and return its 200 answer.
    follow.followRedirects = true;
    const http::Response followed = http::send(follow);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "moved here");

    const http::Response missing = http::send(get(server, u"/missing"_s));
    // An error status is still Completed: outcome says the transfer finished, status what the
    // server answered; an unserved path gives 404.
    EXPECT_EQ(missing.outcome, Outcome::Completed);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "no such file");
    EXPECT_EQ(http::send(get(server, u"/broken"_s)).status, 500);
    EXPECT_EQ(http::send(get(server, u"/nowhere"_s)).status, 404);
}

TEST(Http, HeadGivesTheSizeWithoutTheBody)
{
    TestServer server;
    server.serve(u"/file.bin"_s, rq::test::transferBytes(5000));
    http::Request request = get(server, u"/file.bin"_s);
    request.method = http::Method::Head;

    const http::Response r = http::send(request);

    ASSERT_EQ(r.outcome, Outcome::Completed) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Length"), "5000");
    EXPECT_TRUE(r.body.isEmpty());
    // received stays 0 though Content-Length says 5000: no body bytes come with HEAD.
    EXPECT_EQ(r.received, 0);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
}

TEST(Http, AResumedTransferGivesTheRestAndCountsProgressFromTheFilesStart)
{
    TestServer server;
    const QByteArray data = rq::test::transferBytes(10000);
    server.serve(u"/fw.pac"_s, data);
    // Slow enough for the progress callback to see the body arrive.
    server.pace(u"/fw.pac"_s, 2000, 60ms);

    struct Tick
    {
        qint64 done, total;
    };
    std::vector<Tick> ticks;
    QByteArray rest;
    qint64 firstOffset = -1;
    http::Request request = get(server, u"/fw.pac"_s);
    // rangeStart 4000 without rangeEnd sends "bytes=4000-", and the 206 answer carries bytes 4000
    // to 9999.
    request.rangeStart = 4000;
    request.onProgress = [&](qint64 done, qint64 total) {
        ticks.push_back({done, total});
        return true;
    };
    request.sink = [&](QByteArrayView piece, qint64 offset) {
        if (firstOffset < 0)
            firstOffset = offset;
        rest.append(piece);
        return true;
    };
    const http::Response r = http::send(request);

    ASSERT_EQ(r.outcome, Outcome::Completed) << r.error.toStdString();
    EXPECT_EQ(r.status, 206);
    // bodyOffset and the sink's first offset are 4000, the place in the file, while received
    // counts only the 6000 bytes sent.
    EXPECT_EQ(r.bodyOffset, 4000);
    EXPECT_EQ(firstOffset, 4000);
    EXPECT_EQ(rest, data.mid(4000));
    EXPECT_EQ(r.received, 6000);
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=4000-");

    // Progress counts from the file's start: done already includes the 4000 bytes held, and total
    // is the whole 10000, not the answer's 6000.
    int known = 0;
    qint64 previous = 0;
    for (const Tick &tick : ticks) {
        if (tick.total == 0)
            continue; // before the answer's headers
        ++known;
        EXPECT_EQ(tick.total, 10000);
        EXPECT_GE(tick.done, 4000);
        EXPECT_GE(tick.done, previous);
        previous = tick.done;
    }
    // At least two ticks with a known total, the last beyond 4000, show progress moving while the
    // body arrived.
    EXPECT_GE(known, 2);
    EXPECT_GT(previous, 4000);
}

TEST(Http, ARangeGivesJustThoseBytesOrSaysItCannot)
{
    TestServer server;
    const QByteArray data = rq::test::transferBytes(1000);
    server.serve(u"/f"_s, data);
    struct Case
    {
        const char *name;
        qint64 start, end;
        QByteArray range;
        int status;
        qint64 offset;
        QByteArray body;
    };
    // Traced: 100-199 gives 100 bytes from 100; 900-5000 runs past the 1000-byte resource, so the
    // last 100 come from 900; a start of 1000 is past the last byte, giving 416 with offset 0 and
    // no body, still Completed.
    const Case cases[] = {
        {"bounded", 100, 199, "bytes=100-199", 206, 100, data.mid(100, 100)},
        {"ending past the resource", 900, 5000, "bytes=900-5000", 206, 900, data.mid(900)},
        {"starting at its end (a complete file resumed)", 1000, -1, "bytes=1000-", 416, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        http::Request request = get(server, u"/f"_s);
        request.rangeStart = c.start;
        // rangeEnd -1 leaves the range open, as the "bytes=1000-" header shows.
        request.rangeEnd = c.end;

        const http::Response r = http::send(request);

        ASSERT_EQ(r.outcome, Outcome::Completed) << r.error.toStdString();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.bodyOffset, c.offset);
        EXPECT_EQ(r.body, c.body);
        // last(), because one server takes the requests of all three cases.
        EXPECT_EQ(server.requests().last().header("Range"), c.range);
    }
}

TEST(Http, TheTestServerServesAFolderWithRanges)
{
    QTemporaryDir folder;
    const QByteArray data = rq::test::transferBytes(150 * 1024); // more than one read of the file
    rq::test::TestWorld::writeFile(folder.filePath(u"tools/SPD.zip"_s), data);
    TestServer server;
    // serveFolder maps /dl onto the folder's files; a whole read, a range from 70000 and a missing
    // file are checked.
    server.serveFolder(u"/dl"_s, folder.path());

    EXPECT_EQ(http::send(get(server, u"/dl/tools/SPD.zip"_s)).body, data);
    http::Request rest = get(server, u"/dl/tools/SPD.zip"_s);
    rest.rangeStart = 70000;
    EXPECT_EQ(http::send(rest).body, data.mid(70000));
    EXPECT_EQ(http::send(get(server, u"/dl/tools/missing.zip"_s)).status, 404);
}

TEST(Http, AConnectionDroppedMidBodyIsAFailureNotASuccess)
{
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "https" : "http");
        TestServer server(tls ? TestServer::Https : TestServer::Http);
        server.serve(u"/f"_s, rq::test::transferBytes(100000));
        // The connection is closed after 30000 of the 100000 body bytes.
        server.dropAfter(u"/f"_s, 30000);

        const http::Response r = http::send(get(server, u"/f"_s));

        // Interrupted, not Completed, even though the 200 status arrived; received is at most the
        // 30000 bytes sent.
        EXPECT_EQ(r.outcome, Outcome::Interrupted) << r.error.toStdString();
        EXPECT_FALSE(r.completed());
        EXPECT_EQ(r.status, 200);
        EXPECT_LE(r.received, 30000);
        EXPECT_FALSE(r.error.isEmpty());
    }
}

TEST(Http, AnAnswerShorterThanItsLengthOrWithALengthThatIsNoNumberIsNoSuccess)
{
    struct Case
    {
        const char *what;
        http::Method method;
        QByteArray answer;
        Outcome expected;
    };
    const Case cases[] = {
        // libcurl takes a length past 63 bits for none and reads to the connection's end
        {"a length past 63 bits", http::Method::Get,
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", Outcome::Failed},
        {"three of ten bytes", http::Method::Get, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
         Outcome::Interrupted},
        {"as long as it says", http::Method::Get, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc",
         Outcome::Completed},
        {"HEAD names a length and sends no body", http::Method::Head,
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", Outcome::Completed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // RawServer answers with exactly these bytes, whatever is asked.
        rq::test::RawServer server(c.answer);
        http::Request request(server.url(u"/f"_s));
        request.method = c.method;
        // Bounds how long any case can wait for bytes that never come.
        request.readTimeout = 5s;

        const http::Response r = http::send(request);

        // Three of ten bytes is Interrupted, like a dropped connection; HEAD naming a length of 10
        // with no body is Completed, since its answer has no body.
        EXPECT_EQ(r.outcome, c.expected) << r.error.toStdString();
        EXPECT_EQ(r.status, 200);
        // Every case keeps the rule that error is empty exactly when the response completed.
        EXPECT_EQ(r.completed(), r.error.isEmpty());
    }
}

TEST(Http, TheReadTimeOutIsTheLongestSilenceNotTheWholeTransfer)
{
    struct Case
    {
        const char *name;
        std::function<void(TestServer &)> misbehave;
        Outcome expected;
    };
    // Traced against the 250 ms read time-out: an 800 ms delay before the answer, or an 800 ms gap
    // inside the body, is a silence past 250 ms, so TimedOut; pieces 100 ms apart never reach it,
    // so Completed.
    const Case cases[] = {
        {"silent before the answer", [](TestServer &s) { s.delay(u"/f"_s, 800ms); }, Outcome::TimedOut},
        {"silent in the middle of the body", [](TestServer &s) { s.pace(u"/f"_s, 5000, 800ms); },
         Outcome::TimedOut},
        // 900 ms in all, never more than 100 ms without a byte
        {"slow but never silent for long", [](TestServer &s) { s.pace(u"/f"_s, 1000, 100ms); },
         Outcome::Completed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.serve(u"/f"_s, rq::test::transferBytes(10000));
        c.misbehave(server);
        http::Request request = get(server, u"/f"_s);
        request.readTimeout = 250ms;

        const auto start = std::chrono::steady_clock::now();
        const http::Response r = http::send(request);

        EXPECT_EQ(r.outcome, c.expected) << r.error.toStdString();
        // Under 700 ms shows send gave up at the time-out instead of waiting out the 800 ms
        // silence.
        if (c.expected == Outcome::TimedOut) {
            EXPECT_LT(msSince(start), 700) << "gave up before the server spoke again";
        }
    }
}

TEST(Http, AnAnswerKeptInMemoryEndsAtItsBoundAndATrickleAtItsWholeTime)
{
    // Guards that only keep a broken bound from eating the machine's memory or running
    // for ever: either ends the request as Aborted instead.
    const auto start = std::chrono::steady_clock::now();
    // The limits are 64 MiB counted as done and 20 s since the test began; when either is passed
    // the outcome differs from every expected one.
    const auto guard = [start](qint64 done, qint64) {
        return done < 64 * 1024 * 1024 && std::chrono::steady_clock::now() - start < 20s;
    };
    // At least 2 MiB of 212-byte filler lines come before the 2-byte body, far past the 64 KiB
    // limit of the case that uses them.
    QByteArray headers = "HTTP/1.1 200 OK\r\n";
    while (headers.size() < 2 * 1024 * 1024)
        headers += "X-Filler: " + QByteArray(200, 'h') + "\r\n";
    rq::test::RawServer manyHeaders(headers + "Content-Length: 2\r\n\r\nok");
    struct Case
    {
        const char *what;
        std::function<void(TestServer &)> misbehave;
        bool raw;
        qint64 keptLimit;
        bool sink;
        std::chrono::milliseconds whole;
        Outcome expected;
    };
    // Traced: an endless body kept in memory stops at the 1 MiB keptLimit as TooLarge; the header
    // case has a sink, so only headers are kept and they hit 64 KiB; the trickle is ended only by
    // the 300 ms whole time; 1000 bytes under a 2000 limit completes. A whole time of 0 ms does
    // not end the first two at once, since TooLarge is expected.
    const Case cases[] = {
        {"a body without end", [](TestServer &s) { s.endless(u"/f"_s); }, false, 1024 * 1024, false, 0ms,
         Outcome::TooLarge},
        {"header lines without end, for a caller that keeps only them",
         {},
         true,
         64 * 1024,
         true,
         0ms,
         Outcome::TooLarge},
        // Never silent for 20 ms, so the read time-out never comes.
        {"a trickle without end",
         [](TestServer &s) {
             s.pace(u"/f"_s, 10, 20ms);
             s.endless(u"/f"_s);
         },
         false, 1024 * 1024, false, 300ms, Outcome::TimedOut},
        {"an answer within its bounds", [](TestServer &s) { s.serve(u"/f"_s, QByteArray(1000, 'x')); }, false,
         2000, false, 10s, Outcome::Completed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server(TestServer::Http);
        // Every server first serves an empty /f, which each misbehave step then changes.
        server.serve(u"/f"_s, {});
        if (c.misbehave)
            c.misbehave(server);
        http::Request request(c.raw ? manyHeaders.url(u"/f"_s) : server.url(u"/f"_s));
        request.readTimeout = 5s;
        request.totalTimeout = c.whole;
        request.keptLimit = c.keptLimit;
        request.onProgress = guard;
        if (c.sink)
            request.sink = [](QByteArrayView, qint64) { return true; };

        const http::Response r = http::send(request);

        EXPECT_EQ(r.outcome, c.expected) << r.error.toStdString();
        EXPECT_EQ(r.completed(), r.error.isEmpty());
        // Neither the kept body nor the header names and values summed may exceed keptLimit,
        // whatever the outcome.
        EXPECT_LE(r.body.size(), c.keptLimit);
        qsizetype headerBytes = 0;
        for (const auto &[name, value] : r.headers)
            headerBytes += name.size() + value.size();
        EXPECT_LE(headerBytes, c.keptLimit);
    }
}

TEST(Http, TheConnectTimeOutCoversTheTlsHandshake)
{
    // A port that takes connections (the kernel's backlog) but never speaks.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // A zeroed address asks bind for any free loopback port; getsockname reads the chosen one back
    // for the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    http::Request request(u"https://127.0.0.1:%1/x"_s.arg(ntohs(address.sin_port)));
    // A TestServer made only for its CA file, so the request does not fail for want of a CA.
    const TestServer ca;
    request.caBundle = ca.caFile();
    request.connectTimeout = 200ms;

    const auto start = std::chrono::steady_clock::now();
    const http::Response r = http::send(request);
    ::close(listener);

    // TimedOut in under 1500 ms with a 200 ms connect time-out shows the time-out kept running
    // through the silent handshake.
    EXPECT_EQ(r.outcome, Outcome::TimedOut) << r.error.toStdString();
    EXPECT_LT(msSince(start), 1500);
}

TEST(Http, ProgressRunsRegularlyWhileTheServerIsSilent)
{
    TestServer server;
    server.serve(u"/slow"_s, "late");
    // No byte comes for 400 ms, and onProgress must still run at least four times, about once
    // every 100 ms.
    server.delay(u"/slow"_s, 400ms);
    int calls = 0;
    http::Request request = get(server, u"/slow"_s);
    request.onProgress = [&](qint64, qint64) {
        ++calls;
        return true;
    };

    const http::Response r = http::send(request);

    EXPECT_EQ(r.body, "late");
    EXPECT_GE(calls, 4); // the user-interface thread handles its events there
}

TEST(Http, TheProgressCallbackCanStopTheTransfer)
{
    TestServer server;
    const QByteArray data = rq::test::transferBytes(200 * 1000);
    server.serve(u"/f"_s, data);
    server.pace(u"/f"_s, 1000, 20ms);
    int callsAfterStop = 0;
    bool stopped = false;
    http::Request request = get(server, u"/f"_s);
    request.onProgress = [&](qint64 done, qint64) {
        if (stopped)
            ++callsAfterStop;
        // stopped turns true at the first call with body bytes done; from then on the callback
        // returns false, and callsAfterStop checks it is never called again.
        stopped = stopped || done > 0;
        return !stopped;
    };

    const auto start = std::chrono::steady_clock::now();
    const http::Response r = http::send(request);

    EXPECT_EQ(r.outcome, Outcome::Aborted);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_LT(r.received, data.size());
    EXPECT_EQ(callsAfterStop, 0);
    // 200000 bytes in 1000-byte pieces 20 ms apart take about four seconds, so under two shows the
    // stop took effect.
    EXPECT_LT(msSince(start), 2000) << "the whole body would take four seconds";
}

TEST(Http, PlainHttpNeedsNoCa)
{
    TestServer server(TestServer::Http);
    server.serve(u"/json"_s, R"({"ip":"203.0.113.9"})", "application/json");

    // The query is part of the URL; the server records it apart from the path.
    const http::Response r = http::send(http::Request(server.url(u"/json?token=abc"_s)));

    ASSERT_EQ(r.outcome, Outcome::Completed) << r.error.toStdString();
    EXPECT_EQ(r.body, R"({"ip":"203.0.113.9"})");
    EXPECT_TRUE(server.url().startsWith(u"http://"_s));
    EXPECT_EQ(server.requests()[0].path, u"/json"_s);
    EXPECT_EQ(server.requests()[0].query, u"token=abc"_s);
}

TEST(Http, APostCarriesItsHeadersAndBody)
{
    TestServer server;
    server.handle(u"/soap/Idmserver"_s, [](const TestServer::Request &request) {
        // The handler answers 405 to anything but POST, so a 200 shows the request went out as
        // POST.
        return TestServer::Reply(request.method == "POST" ? 200 : 405, "<ok/>", "text/xml");
    });
    // Non-ASCII text and an empty element, sent as UTF-8, must reach the server byte for byte.
    const QByteArray envelope = u"<e><cd_nome>João Conceição</cd_nome><empty></empty></e>"_s.toUtf8();

    http::Request request = get(server, u"/soap/Idmserver"_s);
    request.method = http::Method::Post;
    request.body = envelope;
    request.headers = {{"Content-Type", "text/xml; charset=utf-8"},
                       {"SOAPAction", "\"urn:udmserver-Idmserver#ReturnUpdate\""}};
    request.userAgent = u"RaverizivaQuelmora/1.0"_s;
    request.allowCached = false;
    const http::Response r = http::send(request);

    ASSERT_EQ(r.outcome, Outcome::Completed) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "<ok/>");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const TestServer::Request &seen = requests[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, envelope);
    EXPECT_EQ(seen.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(seen.header("SOAPAction"), "\"urn:udmserver-Idmserver#ReturnUpdate\"");
    EXPECT_EQ(seen.header("User-Agent"), "RaverizivaQuelmora/1.0");
    EXPECT_EQ(seen.header("Cache-Control"), "no-cache");
    EXPECT_EQ(seen.header("Pragma"), "no-cache");
}

TEST(Http, FailuresBeforeAnyAnswer)
{
    QString url;
    {
        TestServer gone(TestServer::Http);
        // The server is destroyed at the end of this block, so its port has no listener and the
        // connect fails.
        url = gone.url(u"/x"_s);
    }
    http::Request request(url);
    request.connectTimeout = 2000ms;
    const http::Response r = http::send(request);
    EXPECT_EQ(r.outcome, Outcome::ConnectFailed) << r.error.toStdString();
    EXPECT_EQ(r.status, 0);

    // Only http and https are spoken.
    const http::Response file = http::send(http::Request(u"file:///etc/hostname"_s));
    // Any scheme other than http and https fails outright, with no body.
    EXPECT_EQ(file.outcome, Outcome::Failed);
    EXPECT_TRUE(file.body.isEmpty());
}

TEST(Http, ASessionAsksOverOneConnectionWhileTheServerKeepsItOpen)
{
    const QByteArray data = rq::test::transferBytes(100000);
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "the server keeps its connections" : "the server closes each one");
        TestServer server;
        if (kept)
            server.keepConnections();
        server.serve(u"/f"_s, data);
        // Each recorded request carries the client's port; equal ports mean the same connection.
        QList<int> ports;
        {
            http::Session session;
            for (int i = 0; i < 3; ++i) {
                // All requests go through one session, unlike the free send, so it may reuse its
                // connection.
                const http::Response r = session.send(get(server, u"/f"_s));
                EXPECT_TRUE(r.completed() && r.body == data) << r.error.toStdString();
            }
            // An answer refused half-way closes its connection: the next one starts clean.
            http::Request refused = get(server, u"/f"_s);
            refused.onHeaders = [](const http::Response &) { return false; };
            EXPECT_EQ(session.send(refused).outcome, Outcome::Aborted);
            const http::Response after = session.send(get(server, u"/f"_s));
            EXPECT_TRUE(after.completed() && after.body == data);
        }
        for (const TestServer::Request &request : server.requests(u"/f"_s))
            ports << request.clientPort;
        ASSERT_EQ(ports.size(), 5);
        // Traced: of the five requests, the first four share a port only when the server keeps
        // connections, and the fifth always gets a new one, since the refused fourth answer closed
        // its connection.
        EXPECT_EQ(ports[1] == ports[0] && ports[2] == ports[0] && ports[3] == ports[0], kept);
        EXPECT_NE(ports[4], ports[3]);
    }
}

TEST(Http, WorkerThreadsTransferAtTheSameTime)
{
    TestServer server;
    const QByteArray data = rq::test::transferBytes(64 * 1024);
    server.serve(u"/f"_s, data);
    // Each 64 KiB answer is paced in 16 KiB pieces, so the six threads' transfers overlap.
    server.pace(u"/f"_s, 16 * 1024, 10ms);
    std::atomic<int> good = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 6; ++i) {
        workers.emplace_back([&] {
            for (int n = 0; n < 3; ++n) {
                const http::Response r = http::send(get(server, u"/f"_s));
                good += r.completed() && r.body == data;
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    // 6 threads times 3 requests give 18, and each request that completed with the right body adds
    // one.
    EXPECT_EQ(good, 18);
}
