/*
 * Builds the two disk-tool scripts, the proof that gates the second one, and the check that both
 * partitions came out with a file system.
 */
#include "system/notebook/core/stickpreparation.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

QString FirstPassScript(const QString &driveNoPoint)
{
    // The new 2000 MB partition gets the letter P here, which is how the second script finds it
    // again.
    return QStringList{u"SELECT VOLUME "_s + driveNoPoint, u"clean"_s,
                       u"create partition primary size=2000"_s, u"assign letter=P"_s}
        .join(u'\n');
}

QString SecondPassScript()
{
    return QStringList{u"SELECT VOLUME P "_s,
                       u"clean"_s,
                       u"create partition primary size=2000"_s,
                       u"format quick fs=fat32 label=\"WinPE\""_s,
                       u"assign letter=P"_s,
                       u"active"_s,
                       u"create partition primary"_s,
                       u"format fs=ntfs quick label=\"USB-B\""_s,
                       u"assign letter=O"_s}
        .join(u'\n');
}

bool FirstPassProven(quint32 exitCode, const QString &chosenDisk, const QString &diskOfP)
{
    return exitCode == 0 && !chosenDisk.isEmpty() && chosenDisk == diskOfP;
}

void PartitionCheck::add(const QString &name, const QString &fileSystem)
{
    // An unformatted volume leaves its flag false, so a partition that exists but did not format
    // still fails the check.
    if (fileSystem.isEmpty())
        return;
    if (name == u"P:"_s)
        PIntegrit = true;
    else if (name == u"O:"_s)
        OIntegrit = true;
}

} // namespace rq::core
