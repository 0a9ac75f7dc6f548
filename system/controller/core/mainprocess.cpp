#include "system/controller/core/mainprocess.h"

#include "platform/environment.h"
#include "system/controller/core/rules.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

bool NeedsDriversAndTool(int burnMode)
{
    return burnMode != 4 && burnMode != 7;
}

QString ToolArchiveName(int family, const QString &current)
{
    switch (family) {
    case 1:
    case 5:
        return u"SpreadstrumTool.zip"_s;
    case 2:
    case 6:
        return u"MediaTekTools.zip"_s;
    case 3:
        return u"RockChipToolsNew.zip"_s;
    default:
        return current;
    }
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
    return isoDir + ExtractFileNameFromURL(url);
}

QString DownloadTitle(qsizetype index, qsizetype count)
{
    if (count == 1)
        return u"Baixando Imagem"_s;
    return u"Baixando Imagem "_s + QString::number(index + 1) + u'/' + QString::number(count);
}

QString ToolFolder(const QString &toolPath)
{
    if (toolPath.isEmpty())
        return {};
    return QFileInfo(toolPath).path() + rq::env::PathDelim;
}

QString FlashingToolOf(int family)
{
    switch (family) {
    case 1:
    case 5:
        return u"CmdDloader.exe"_s;
    case 3:
        return u"FactoryTool.exe"_s;
    case 6:
        return u"flash_tool.exe"_s;
    default:
        return {};
    }
}

QString FlashingToolParameters(int family, const QString &downloadAgent)
{
    switch (family) {
    case 1:
    case 5:
        return u" -C -pac"_s;
    case 6:
        return u" -d "_s + downloadAgent + u" -c firmware-upgrade -s"_s;
    default:
        return {};
    }
}

} // namespace rq::core
