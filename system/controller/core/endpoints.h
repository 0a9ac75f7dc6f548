#pragma once

#include <QString>

namespace rq::core {

// Where the assistant's outside services are: the build's settings, unless a test world
// points them at servers of its own.
struct Endpoints
{
    QString downloadServer;   // scheme, host and port of the maker's download server
    QString webServiceUrl;    // the SOAP endpoint
    QString geolocationHost;  // host[:port] of the IP-geolocation service (plain HTTP)
    QString geolocationToken; // a secret: never logged or shown
    QString trustedCa;        // CA bundle for TLS; empty: the build's

    // The build's settings. A program that runs in a test world (env::testWorld()) and
    // finds one of the variables below takes that service from a port of 127.0.0.1
    // instead, with the setting's scheme and path: that is how a test runs the real
    // programs against servers of its own on free ports, beside the demo server of an
    // open installation. Only the port is taken, so the key, the token and the reports
    // never go to another machine whatever the environment says, and TLS is verified as
    // always; the variables are the user's own environment, never a downloaded file.
    static Endpoints fromBuild();
};

// The port of the maker's servers (downloads and web service) and of the geolocation
// service in a test world.
inline constexpr char MakerPortVariable[] = "RQ_TEST_MAKER_PORT";
inline constexpr char GeolocationPortVariable[] = "RQ_TEST_GEOLOCATION_PORT";

} // namespace rq::core
