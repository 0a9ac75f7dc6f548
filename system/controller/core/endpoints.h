#pragma once

#include <QString>

#include <chrono>

namespace rq::core {

// How long each try of a client of the maker's servers waits for them, the same for the
// downloads, the URL check and the web service: a server that takes the connection and
// says nothing costs a try a minute and a half at most, never for ever; the tries are
// each downloader's own. A slow server that still sends something is waited for.
struct ServerLimits
{
    // Name lookup, TCP connect and the TLS handshake together.
    std::chrono::milliseconds connect{std::chrono::seconds(30)};
    // The longest silence of the server once the request is sent.
    std::chrono::milliseconds silence{std::chrono::seconds(60)};
};

// Where the assistant's outside services are: the build's settings, unless a test world
// points them at servers of its own.
struct Endpoints
{
    QString downloadServer;   // scheme, host and port of the maker's download server
    QString webServiceUrl;    // the SOAP endpoint
    QString webServiceKey;    // sent first to every operation; a secret: never logged or shown
    QString geolocationHost;  // host[:port] of the IP-geolocation service (plain HTTP)
    QString geolocationToken; // a secret: never logged or shown
    QString trustedCa;        // CA bundle for TLS; empty: the build's
    ServerLimits limits;      // for the download server and the web service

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
