/*
 * Sets the transport settings shared by every request to the maker's servers. KeepWithin adds the
 * size cap and the whole-call time cap for answers that are kept in memory.
 */
#include "system/webservice/core/makerrequest.h"

namespace rq::core {

http::Request MakerRequest(const QString &url, const QString &trustedCa, const ServerLimits &limits)
{
    http::Request request(url);
    request.caBundle = trustedCa;
    request.connectTimeout = limits.connect;
    request.readTimeout = limits.silence;
    request.followRedirects = false;
    return request;
}

void KeepWithin(http::Request &request, const AnswerBounds &bounds)
{
    request.keptLimit = bounds.bytes;
    request.totalTimeout = bounds.whole;
}

} // namespace rq::core
