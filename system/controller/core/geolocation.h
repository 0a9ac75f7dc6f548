#pragma once

#include "system/controller/core/endpoints.h"

#include <QString>

namespace rq::core {

// Where the PC's external address is, as the IP-geolocation service answers it.
struct GeoLocation
{
    QString ip;
    QString city;
    QString region;
};

// Asks the geolocation service at `host` (host[:port]) (plain HTTP, GET "/json", within `limits`) for the
// external address and its place; after any failure, once more with the build's token. Never raises: what
// neither attempt obtained stays empty, and each value stands as soon as it was read, so a reply without
// "region" still gives ip and city. Plain HTTP lets anyone on the way answer: an answer past the limits' size
// or time is a failed attempt.
GeoLocation locateExternalAddress(const QString &host, const QString &token,
                                  const GeolocationLimits &limits = {});

// Reads one reply into `place`, member by member in the order ip, city, region; raises
// rq::Error at the first thing it cannot read, keeping what it read before.
void readGeoReply(const QByteArray &json, GeoLocation &place);

} // namespace rq::core
