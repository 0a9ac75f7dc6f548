/*
 * Rules of the flashing step: the tool's argument line, the model that gets the volume-up
 * animation, reading a clock-style length as seconds, and the verdict on each tick from the
 * elapsed time and the tool's state.
 */
#include "system/spreadtrum/core/flashing.h"

#include "platform/process.h"
#include "system/downloads/core/transfertexts.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

QString rewriterArguments(const QString &rewriterParam, const QString &pacFile, const QString &port)
{
    return rewriterParam + u' ' + rq::quoteArgument(pacFile) + u" -port "_s + port;
}

bool usesVolumeUpAnimation(const QString &itemCodigo)
{
    return itemCodigo == u"KTR07"_s;
}

int timeLengthSeconds(const QString &text)
{
    const QStringList parts = text.trimmed().split(u':');
    // Any malformed, negative or out-of-range part yields -1.
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    int seconds = 0;
    const int limits[] = {24, 60, 60};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok);
        if (!ok || value < 0 || value >= limits[i])
            return -1;
        seconds = seconds * 60 + value;
    }
    // Two parts are hours and minutes, so "01:30" gives 90 × 60 = 5400 s; with three parts,
    // "00:01:30" gives 90 s.
    return parts.size() == 2 ? seconds * 60 : seconds;
}

FlashVerdict superviseFlashing(quint32 elapsedSeconds, bool toolAlive)
{
    // A tool that has already exited before MinFlashSeconds counts as a failure, not as a quick
    // success.
    if (elapsedSeconds < MinFlashSeconds && !toolAlive)
        return FlashVerdict::Failed;
    if (elapsedSeconds > MaxFlashSeconds)
        return FlashVerdict::Failed;
    return toolAlive ? FlashVerdict::Running : FlashVerdict::Succeeded;
}

} // namespace rq::core
