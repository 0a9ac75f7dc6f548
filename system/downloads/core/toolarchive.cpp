/*
 * Decides which downloaded files are unpacked and where they go, and counts the steps of the
 * overall progress bar.
 */
#include "system/downloads/core/toolarchive.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

bool IsZipArchive(const QString &fileName)
{
    return fileName.endsWith(u".zip"_s, Qt::CaseInsensitive);
}

QString ExtractionFolder(const QString &folder, const QString &fileName, bool intoSubfolder)
{
    if (!intoSubfolder)
        return folder;
    // The names are joined directly, so `folder` needs its trailing separator. For example,
    // "C:/t/" with "Tool.ZIP" gives "C:/t/Tool".
    return folder + QString(fileName).remove(u".zip"_s, Qt::CaseInsensitive);
}

int OverallSteps(qsizetype files)
{
    // Three files give 6 steps; none gives 1.
    return int(qMax<qsizetype>(1, 2 * files));
}

QString UnzipProgressText(int progress)
{
    return u"Progresso: "_s + QString::number(progress) + u'%';
}

} // namespace rq::core
