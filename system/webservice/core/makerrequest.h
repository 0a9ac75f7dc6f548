#pragma once

#include "platform/http.h"
#include "system/controller/core/endpoints.h"

#include <QString>

namespace rq::core {

// Every request to the maker's servers starts here, whoever makes it (the downloaders,
// the URL check, the web service): `url`, the CA that the TLS server must chain to and
// how long the server may take to connect and may stay silent (the endpoints'
// trustedCa and limits). The caller adds what is its own: method, body, headers, agent,
// range and callbacks. No redirect is followed.
http::Request MakerRequest(const QString &url, const QString &trustedCa, const ServerLimits &limits);

inline http::Request MakerRequest(const Endpoints &endpoints, const QString &url)
{
    return MakerRequest(url, endpoints.trustedCa, endpoints.limits);
}

// An answer kept in memory, as a web-service call or the URL check keeps it: no more
// than its bounds' bytes, no longer than their time in all.
void KeepWithin(http::Request &request, const AnswerBounds &bounds);

} // namespace rq::core
