/*
 * Builds the request address and target path for one file of a list, and the progress text shown
 * for it.
 */
#include "system/downloads/core/downloadplan.h"

#include "system/controller/core/rules.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

PlannedDownload PlanDownload(const QString &url, const QString &folder)
{
    return {RequestUrl(url).toLower(), folder + ExtractFileNameFromURL(url)};
}

QString DownloadProgressText(qint64 progress)
{
    // A progress of 42 gives "Progresso: 42% " with a trailing space, while 0 and 100 both give
    // "Progresso: 100%".
    if (progress == 0 || progress == 100)
        return u"Progresso: 100%"_s;
    return u"Progresso: "_s + QString::number(progress) + u"% "_s;
}

} // namespace rq::core
