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

    static Endpoints fromBuild();
};

} // namespace rq::core
