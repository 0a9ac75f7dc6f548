// The controller's part in choosing a model: which product pictures the cache still
// lacks, the serial-number suffix lookup and the TV models of the web service.

#include "system/controller/uVxUtil.h"

#include "system/catalogue/UformCacheImg.h"
#include "system/catalogue/core/modelchoice.h"
#include "system/catalogue/core/udm.h"
#include "system/startup/forms.h"
#include "system/tv/core/tvcatalogue.h"
#include "system/webservice/core/uIdmserver.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

bool TUAPI::PrecacheImgs()
{
    Tdm *dm = m_forms.dm;
    if (!dm->adoConnBase.Connected())
        dm->adoConnBase.Open();
    // Before the device-type page was used the query still has its start-up text: every
    // row of the catalogue, of every type.
    if (!dm->devices.Active())
        dm->devices.Open();
    dm->devices.First();
    QStringList &missing = m_forms.Img->aprodutosurl;
    missing.clear();
    for (; !dm->devices.Eof(); dm->devices.Next()) {
        const QString url = dm->devicesurl_picture.AsString();
        // A URL that several rows share is listed for each; the dialog finds the file
        // there at its second turn and fetches it once.
        if (!QFileInfo(FImgDir + ExtractFileNameFromURL(url)).isFile())
            missing.append(url);
    }
    return !missing.isEmpty();
}

QString TUAPI::ReturnIdFromRadical(const QString &Radical)
{
    Tdm *dm = m_forms.dm;
    if (!dm->radical.Locate(u"radical"_s, rq::core::radicalSuffix(Radical)))
        return {};
    return dm->radicalIddevice.AsString();
}

QString TUAPI::UpdateDataBaseTvs()
{
    try {
        rq::core::Idmserver service(m_forms.endpoints);
        return service.UpdateDbTvs(m_forms.endpoints.webServiceKey);
    } catch (...) {
        return rq::core::TvRefreshFailed;
    }
}
