#include "system/controller/core/endpoints.h"

#include "platform/environment.h"
#include "rq_settings.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

const QString Loopback = u"127.0.0.1"_s;

// The port that the test world asks for in `variable`; 0 when it asks for none, names
// no port, or the program runs on the real machine.
int worldPort(const char *variable)
{
    if (rq::env::testWorld().isEmpty())
        return 0;
    bool ok = false;
    const int port = qEnvironmentVariable(variable).toInt(&ok);
    // Text that is not a whole number, zero, or anything above 65535 gives 0, which fromBuild
    // reads as no move; "8080x", for example, fails toInt.
    return ok && port > 0 && port <= 65535 ? port : 0;
}

QString onLoopback(const QString &url, int port)
{
    QUrl moved(url);
    moved.setHost(Loopback);
    moved.setPort(port);
    return moved.toString();
}

} // namespace

Endpoints Endpoints::fromBuild()
{
    Endpoints endpoints{QString::fromUtf8(rq::settings::downloadServer),
                        QString::fromUtf8(rq::settings::webServiceUrl),
                        QString::fromUtf8(rq::settings::webServiceKey),
                        QString::fromUtf8(rq::settings::geolocationHost),
                        QString::fromUtf8(rq::settings::geolocationToken),
                        QString(),
                        ServerLimits()};
    if (const int maker = worldPort(MakerPortVariable)) {
        endpoints.downloadServer = onLoopback(endpoints.downloadServer, maker);
        endpoints.webServiceUrl = onLoopback(endpoints.webServiceUrl, maker);
    }
    // The geolocation setting is host[:port] rather than a URL, so it is rebuilt as text instead
    // of going through onLoopback.
    if (const int geolocation = worldPort(GeolocationPortVariable))
        endpoints.geolocationHost = u"%1:%2"_s.arg(Loopback).arg(geolocation);
    return endpoints;
}

} // namespace rq::core
