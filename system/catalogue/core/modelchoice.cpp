/*
 * Turns catalogue values into query text, report text, folder names and lookup keys; only
 * chipsetText reads anything, the device-family table.
 */
#include "system/catalogue/core/modelchoice.h"

#include "system/controller/core/devicefamilies.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

QString devicesSqlOfType(int systemType)
{
    // Type 2 gives "…systemtype=2 order by description"; type 0 gives "…systemtype=0 and
    // mastermodelid<>999 order by description".
    const QString hidden = systemType == 0 || systemType == 1 ? u" and mastermodelid<>999"_s : QString();
    return u"Select * from Devices where systemtype=%1%2 order by description"_s.arg(systemType).arg(hidden);
}

QString chipsetText(int chipsetId, const QString &current)
{
    const QString &text = deviceFamily(chipsetId).chipset;
    return text.isEmpty() ? current : text;
}

QString firmwareFolder(const QString &isoDir, const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return isoDir + fileName;
    const QString extension = fileName.mid(dot);
    // "iso/" and "fw.zip": the extension is ".zip", giving "iso/fw".
    return isoDir + QString(fileName).remove(extension);
}

QString radicalSuffix(const QString &typed)
{
    // "ABCDEFG" gives "CDEFG"; "ABC" stays "ABC".
    return typed.right(5);
}

} // namespace rq::core
