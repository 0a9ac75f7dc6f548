#pragma once

#include "system/controller/core/flashingend.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The rules of the Spreadtrum flashing screen: the tool's command line, the animation
// that fits the model, the waits, the countdowns and the verdict on the tool.
namespace rq::core {

// The parameter text the tool is started with: `rewriterParam` (" -C -pac"), a blank,
// the ".pac" file in double quotes, " -port " and the port. An empty `pacFile` is
// handed on as "". The path is quoted the way the tool's runtime reads its command
// line back, so that whatever its name holds, it stays one argument.
QString rewriterArguments(const QString &rewriterParam, const QString &pacFile, const QString &port);

// One model plays the instruction with the volume-up key: its code is exactly "KTR07".
bool usesVolumeUpAnimation(const QString &itemCodigo);

// The waits of the flow, in whole seconds: each ends once more than these have passed.
inline constexpr quint32 PreparationSeconds = 300;
inline constexpr quint32 DeviceWaitSeconds = 1200;
// The countdowns as the screen shows them.
inline const QString PreparationLength = QStringLiteral("00:05:00");
inline const QString FlashingLength = QStringLiteral("00:12");

// A length written as a time of day, hours and minutes with optional seconds ("00:12"
// is twelve minutes, "00:05:00" five), in seconds; -1 for a text that is no time.
int timeLengthSeconds(const QString &text);

// The verdict on the flashing, `elapsedSeconds` whole seconds after the device was
// seen, with the tool's processes running or not: a tool gone before 90 seconds failed;
// past 720 seconds the flashing failed whether it still runs or not; a tool that ended
// in between succeeded; one that still runs is looked at again.
inline constexpr quint32 MinFlashSeconds = 90;
inline constexpr quint32 MaxFlashSeconds = 720;
FlashVerdict superviseFlashing(quint32 elapsedSeconds, bool toolAlive);

} // namespace rq::core
