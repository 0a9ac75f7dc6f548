#include "system/controller/core/endpoints.h"

#include "rq_settings.h"

namespace rq::core {

Endpoints Endpoints::fromBuild()
{
    return {QString::fromUtf8(rq::settings::downloadServer), QString::fromUtf8(rq::settings::webServiceUrl),
            QString::fromUtf8(rq::settings::geolocationHost),
            QString::fromUtf8(rq::settings::geolocationToken), QString()};
}

} // namespace rq::core
