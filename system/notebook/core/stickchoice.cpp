/*
 * Implements the stick-choice rules: a size test, a collection of a detection's removable volumes,
 * a verdict that fixes the order of the checks, and two small text helpers for the choice page.
 */
#include "system/notebook/core/stickchoice.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

bool StickSizeOk(quint64 bytes)
{
    // Integer division drops the fraction before the comparison, so a stick one byte short of 16
    // GiB counts as 15 and fails.
    return bytes / (quint64(1) << 30) > 15;
}

void StickVolumes::add(const QString &name, const QString &fileSystem)
{
    if (name.isEmpty())
        return;
    names.append(name);
    if (fileSystem.isEmpty())
        damaged = true;
    else
        formatted = true;
}

StickVerdict JudgeSticks(const StickVolumes &volumes, bool severalDisks, bool sizeOk)
{
    if (!volumes.formatted)
        return StickVerdict::NoneFormatted;
    if (severalDisks)
        return StickVerdict::SeveralSticks;
    return sizeOk ? StickVerdict::Offer : StickVerdict::TooSmall;
}

QString TermsNotAcceptedText(const QString &checkBoxText)
{
    return u"É necessário marcar a caixa \""_s + checkBoxText + u'"';
}

QString DriveNoPoint(const QString &drive)
{
    return QString(drive).remove(u':');
}

} // namespace rq::core
