#include "system/catalogue/core/modelchoice.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

QString devicesSqlOfType(int systemType)
{
    const QString hidden = systemType == 0 || systemType == 1 ? u" and mastermodelid<>999"_s : QString();
    return u"Select * from Devices where systemtype=%1%2 order by description"_s.arg(systemType).arg(hidden);
}

QString chipsetText(int chipsetId, const QString &current)
{
    switch (chipsetId) {
    case 1:
        return u"spreadtrum"_s;
    case 2:
    case 6:
        return u"mtk"_s;
    case 3:
        return u"Rockchip"_s;
    case 4:
        return u"Tvs"_s;
    case 7:
        return u"Notebook"_s;
    default:
        return current;
    }
}

QString firmwareFolder(const QString &isoDir, const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return isoDir + fileName;
    const QString extension = fileName.mid(dot);
    return isoDir + QString(fileName).remove(extension);
}

QString radicalSuffix(const QString &typed)
{
    return typed.right(5);
}

} // namespace rq::core
