/*
 * Tests Endpoints::fromBuild. Inside a test world, a valid port in the maker variable moves the
 * download server and the web service to the loopback on that port, and one in the geolocation
 * variable moves the geolocation host. Scheme, path, key and token stay as built. Any other port
 * text, or the test-world variable being unset, leaves the build's addresses.
 */
#include "platform/environment.h"
#include "rq_settings.h"
#include "system/controller/core/endpoints.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using rq::core::Endpoints;

namespace {

// Holds the settings as compiled in, with an empty trusted CA; each test compares what fromBuild
// returns against it.
const Endpoints Build{QString::fromUtf8(rq::settings::downloadServer),
                      QString::fromUtf8(rq::settings::webServiceUrl),
                      QString::fromUtf8(rq::settings::webServiceKey),
                      QString::fromUtf8(rq::settings::geolocationHost),
                      QString::fromUtf8(rq::settings::geolocationToken),
                      QString(),
                      {}};

// Only the three addresses are compared, since those are what the port variables move.
void expectBuild(const Endpoints &e)
{
    EXPECT_EQ(e.downloadServer, Build.downloadServer);
    EXPECT_EQ(e.webServiceUrl, Build.webServiceUrl);
    EXPECT_EQ(e.geolocationHost, Build.geolocationHost);
}

} // namespace

TEST(Endpoints, ATestWorldMovesTheServersToPortsOfTheLoopback)
{
    rq::test::TestWorld world;
    world.env().set(rq::core::MakerPortVariable, u"40123"_s);
    world.env().set(rq::core::GeolocationPortVariable, u"40124"_s);
    const Endpoints e = Endpoints::fromBuild();

    const QUrl download(e.downloadServer), service(e.webServiceUrl), build(Build.webServiceUrl);
    EXPECT_EQ(download.scheme(), QUrl(Build.downloadServer).scheme());
    EXPECT_EQ(download.host(), u"127.0.0.1"_s);
    EXPECT_EQ(download.port(), 40123);
    EXPECT_EQ(service.scheme(), build.scheme());
    EXPECT_EQ(service.host(), u"127.0.0.1"_s);
    // Both the download server and the web service take the maker port.
    EXPECT_EQ(service.port(), 40123);
    EXPECT_EQ(service.path(), build.path());
    EXPECT_EQ(e.geolocationHost, u"127.0.0.1:40124"_s);
    EXPECT_EQ(e.geolocationToken, Build.geolocationToken);
    EXPECT_EQ(e.webServiceKey, Build.webServiceKey) << "the key goes with the service, wherever it is";
    EXPECT_EQ(e.trustedCa, QString()); // still the build's CA
}

TEST(Endpoints, OnlyAPortAndOnlyInATestWorld)
{
    rq::test::TestWorld world;
    // Empty, zero, above 65535, negative, a host with a port, and trailing letters are each
    // rejected, so both variables are ignored.
    for (const QString &text : {u""_s, u"0"_s, u"65536"_s, u"-1"_s, u"evil.example:443"_s, u"443x"_s}) {
        SCOPED_TRACE(text.toStdString());
        world.env().set(rq::core::MakerPortVariable, text);
        world.env().set(rq::core::GeolocationPortVariable, text);
        expectBuild(Endpoints::fromBuild());
    }

    world.env().set(rq::core::MakerPortVariable, u"40123"_s);
    world.env().set(rq::core::GeolocationPortVariable, u"40124"_s);
    // Valid ports are still set, so this isolates the test-world variable as the condition.
    world.env().unset(rq::env::TestWorldVariable); // the real machine
    expectBuild(Endpoints::fromBuild());
}
