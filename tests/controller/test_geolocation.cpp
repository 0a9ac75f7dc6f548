/*
 * Exercises locateExternalAddress against a local HTTP TestServer that answers on /json. A
 * complete JSON object is read in one request, and a first answer that lacks a field brings one
 * retry that carries the token in the query. Unreachable, non-object, endless or trickling answers
 * leave every field empty. Each test builds its own server and points the lookup at it through
 * hostOf. It then checks both the returned GeoLocation and the requests the server recorded, so
 * the request count shows how many attempts the lookup made.
 */
#include "system/controller/core/geolocation.h"
#include "tests/support/testserver.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using rq::core::GeoLocation;
using rq::core::locateExternalAddress;
using rq::test::TestServer;

namespace {

QString hostOf(const TestServer &server)
{
    return u"127.0.0.1:%1"_s.arg(server.port());
}

} // namespace

TEST(Geolocation, ReadsIpCityAndRegionOnTheFirstAttempt)
{
    TestServer server(TestServer::Http);
    server.serve(u"/json"_s, R"({"ip":"200.1.2.3","city":"São Paulo","region":"SP","org":"x"})",
                 "application/json");
    const GeoLocation place = locateExternalAddress(hostOf(server), u"t0k3n"_s);
    EXPECT_EQ(place.ip, u"200.1.2.3"_s);
    EXPECT_EQ(place.city, u"São Paulo"_s);
    EXPECT_EQ(place.region, u"SP"_s);
    // One request only: with ip, city and region all in the first answer, the lookup makes no
    // retry with the token.
    EXPECT_EQ(server.requests(u"/json"_s).size(), 1);
}

TEST(Geolocation, RetriesOnceWithTheTokenAndKeepsWhatWasRead)
{
    TestServer server(TestServer::Http);
    // The first answer lacks "region"; the retry fails before it reads anything, so
    // whatever stands afterwards is what the first attempt read.
    server.handle(u"/json"_s, [](const TestServer::Request &request) {
        // An empty query marks the first, tokenless attempt. Any other query is the retry, which
        // gets a 503, so it can add nothing to what the first attempt read.
        return request.query.isEmpty()
                   ? TestServer::Reply(200, R"({"ip":"200.1.2.3","city":"Recife"})", "application/json")
                   : TestServer::Reply(503, "try later", "text/plain");
    });
    const GeoLocation place = locateExternalAddress(hostOf(server), u"t0k3n"_s);
    EXPECT_EQ(place.ip, u"200.1.2.3"_s);
    EXPECT_EQ(place.city, u"Recife"_s);
    EXPECT_EQ(place.region, QString());
    const auto requests = server.requests(u"/json"_s);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].query, QString());
    // The token travels only on the retry, as token=<token> in the query string.
    EXPECT_EQ(requests[1].query, u"token=t0k3n"_s);
}

TEST(Geolocation, NoServiceLeavesEverythingEmpty)
{
    // The port comes from a server destroyed at the end of the inner block, so by the time of the
    // lookup nothing listens there.
    quint16 closedPort = 0;
    {
        TestServer gone(TestServer::Http);
        closedPort = gone.port();
    }
    const GeoLocation place = locateExternalAddress(u"127.0.0.1:%1"_s.arg(closedPort), u"t"_s);
    EXPECT_TRUE(place.ip.isEmpty() && place.city.isEmpty() && place.region.isEmpty());

    TestServer broken(TestServer::Http);
    // An array is valid JSON but not an object, so there are no fields to read from it.
    broken.serve(u"/json"_s, "[1,2,3]", "application/json");
    broken.respond(u"/other"_s, 500);
    const GeoLocation notAnObject = locateExternalAddress(hostOf(broken), u"t"_s);
    EXPECT_TRUE(notAnObject.ip.isEmpty());
    // Two requests: a non-object answer counts like an incomplete one, so the token retry is still
    // made.
    EXPECT_EQ(broken.requests(u"/json"_s).size(), 2);
}

TEST(Geolocation, AnAnswerWithoutEndInSizeOrTimeIsAFailedAttempt)
{
    using namespace std::chrono_literals;
    const rq::core::GeolocationLimits limits{1000ms, 1000ms, {64 * 1024, 300ms}};
    // A whole answer, but at two bytes every 20 ms: about two seconds, never silent.
    QByteArray slow = R"({"ip":"200.1.2.3","city":"Recife","region":"PE"})";
    // Pads the JSON with spaces to 150 bytes. Paced below at two bytes per piece, that is 75
    // pieces 20 ms apart.
    slow += QByteArray(150 - slow.size(), ' ');
    struct Case
    {
        const char *what;
        QByteArray body;
        bool endless;
        qsizetype piece;
    };
    // The first case sends a cut-off object and then keeps the connection open. The second sends a
    // whole object slowly.
    const Case cases[] = {
        {"an answer without end", R"({"ip":"200.1.2.3",)", true, 0},
        {"an answer that trickles", slow, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server(TestServer::Http);
        server.serve(u"/json"_s, c.body, "application/json");
        if (c.endless)
            server.endless(u"/json"_s);
        if (c.piece > 0)
            server.pace(u"/json"_s, c.piece, 20ms);

        const GeoLocation place = locateExternalAddress(hostOf(server), u"t0k3n"_s, limits);

        EXPECT_TRUE(place.ip.isEmpty() && place.city.isEmpty() && place.region.isEmpty());
        // Two requests in both cases: each cut-off attempt fails, so the token retry follows and
        // fails the same way.
        EXPECT_EQ(server.requests(u"/json"_s).size(), 2);
        // Sums the bytes the server wrote across both attempts, so the bound below holds for the
        // whole lookup.
        qint64 sent = 0;
        for (const TestServer::Served &answer : server.served(u"/json"_s))
            sent += answer.bytes;
        // What the socket buffers take in before the client stops; without the bound on
        // its size, the time limit alone would let hundreds of megabytes through.
        EXPECT_LT(sent, 32 * 1024 * 1024);
    }
}
