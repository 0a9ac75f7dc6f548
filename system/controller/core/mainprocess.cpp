/*
 * Answers the main process's screen-free questions from the device families' table and plain
 * string joins: whether drivers and a tool are needed, which tool archive to use, where queue
 * entries and unpacked firmware go, and the download title.
 */
#include "system/controller/core/mainprocess.h"

#include "platform/environment.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/core/rules.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

bool NeedsDriversAndTool(int burnMode)
{
    // A number without a row of its own gets the default row, whose installsDrivers is true.
    return deviceFamily(burnMode).installsDrivers;
}

QString ToolArchiveName(int family, const QString &current)
{
    const QString &archive = deviceFamily(family).toolArchive;
    return archive.isEmpty() ? current : archive;
}

QString PartsQuery()
{
    return u"Select da.* from devices_aux as da\n"
           u"inner join devices as d\n"
           u"on da.deviceId=d.id\n"
           u"where d.id = ?"_s;
}

QString QueueFile(const QString &isoDir, const QString &url)
{
    // isoDir is joined without a separator, so it must already end in one.
    return isoDir + ExtractFileNameFromURL(url);
}

FirmwarePaths firmwarePaths(const QString &downloadFolder, const QString &url, const QString &model)
{
    return {QueueFile(downloadFolder, url), downloadFolder + model + rq::env::PathDelim};
}

QString DownloadTitle(qsizetype index, qsizetype count)
{
    if (count == 1)
        return u"Baixando Imagem"_s;
    // Index 0 of a queue of 3 gives "Baixando Imagem 1/3".
    return u"Baixando Imagem "_s + QString::number(index + 1) + u'/' + QString::number(count);
}

QString ToolFolder(const QString &toolPath)
{
    if (toolPath.isEmpty())
        return {};
    // Takes the path of the file actually found, so "C:/t/Tool.exe" gives "C:/t" followed by the
    // separator.
    return QFileInfo(toolPath).path() + rq::env::PathDelim;
}

} // namespace rq::core
