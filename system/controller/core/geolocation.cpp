/*
 * Asks the plain-HTTP geolocation service for the PC's external address, city and region.
 * locateExternalAddress makes up to two attempts through ask, which sends one bounded GET and
 * hands its body to readGeoReply. Both attempts fill the same GeoLocation, so whatever one attempt
 * read survives a later failure, and a second attempt overwrites only the members it reaches.
 */
#include "system/controller/core/geolocation.h"

#include "platform/errors.h"
#include "platform/http.h"
#include "system/webservice/core/makerrequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

void readGeoReply(const QByteArray &json, GeoLocation &place)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw rq::Error(u"The geolocation reply is not a JSON object."_s);
    const QJsonObject object = doc.object();
    // Pointers to members let one loop read the three keys in the fixed order ip, city, region.
    // The loop stops at the first key that is missing or is not a JSON string.
    const std::pair<const char16_t *, QString GeoLocation::*> members[] = {
        {u"ip", &GeoLocation::ip}, {u"city", &GeoLocation::city}, {u"region", &GeoLocation::region}};
    for (const auto &[name, field] : members) {
        const QJsonValue value = object.value(QString::fromUtf16(name));
        if (!value.isString())
            throw rq::Error(u"The geolocation reply has no text \"%1\"."_s.arg(QString::fromUtf16(name)));
        place.*field = value.toString();
    }
}

namespace {

void ask(const QString &url, const GeolocationLimits &limits, GeoLocation &place)
{
    rq::http::Request request(url);
    request.connectTimeout = limits.connect;
    request.readTimeout = limits.silence;
    // Puts the answer's byte and total-time bounds on the request, on top of the connect and
    // silence timeouts above.
    KeepWithin(request, limits.answer);
    const rq::http::Response response = rq::http::send(request);
    // An incomplete transfer, or any status other than 200, raises with the transport's error
    // text.
    if (!response.completed() || response.status != 200)
        throw rq::Error(u"The geolocation service did not answer: %1"_s.arg(response.error));
    readGeoReply(response.body, place);
}

} // namespace

GeoLocation locateExternalAddress(const QString &host, const QString &token, const GeolocationLimits &limits)
{
    GeoLocation place;
    const QString url = u"http://"_s + host + u"/json"_s;
    // The first attempt carries no token; if it succeeds, the function returns at once and the
    // token is never sent.
    try {
        ask(url, limits, place);
        return place;
    } catch (const std::exception &) {
    }
    try {
        QUrlQuery query;
        query.addQueryItem(u"token"_s, token);
        // QUrlQuery percent-encodes the token, so an & or = inside it cannot split the query.
        ask(url + u'?' + query.toString(QUrl::FullyEncoded), limits, place);
    } catch (const std::exception &) {
        // what either attempt read stands
    }
    return place;
}

} // namespace rq::core
