#pragma once

#include "system/controller/core/flashingend.h"
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>

// The rules of the MediaTek flashing screen: the batch line that starts the tool, the
// waits, the countdown text and the verdict on the flashing, which follows nothing but
// the device's presence on USB.
namespace rq::core {

// The batch file written beside the tool.
inline const QString MtkBatchName = QStringLiteral("mtk.bat");

// The one line of "mtk.bat": `rewriterName`, a blank, `rewriterParam`, a blank and the
// scatter file between double quotes (an empty one gives ""). With the main process's
// tool and parameter text, those of the MediaTek family's row, that is
// "<tool>  -d <agent> -c firmware-upgrade -s "<scatter>"".
//
// The names come out of a downloaded archive, so none of them may change what the
// line runs: a line break would start a second program of the batch file and stands
// as a blank instead, and a double quote (or the backslashes before one) inside the
// scatter path is escaped the way the tool's runtime reads its command line back, so
// that the path stays one argument. An ordinary path comes out as it was.
QString mtkCommandLine(const QString &rewriterName, const QString &rewriterParam, const QString &scatterFile);

// The waits of the flow. The device wait polls every half second for as long as at most
// 1200 whole seconds have passed.
inline constexpr quint32 MtkPollMs = 500;
inline constexpr quint32 MtkDeviceWaitSeconds = 1200;
// The countdown shown while flashing, and the bar's steps, one a second.
inline constexpr int MtkCountdownSeconds = 600;
inline constexpr int MtkProgressMaximum = 600;

// The verdict on the flashing, `elapsedSeconds` whole seconds after the timers started:
// a device gone before 40 seconds failed, anything past 720 seconds failed, a device gone
// in between was flashed, and one still there is looked at again. `connected` asks for
// the device's presence; it is asked once at most, so that one verdict rests on one
// answer.
inline constexpr quint32 MtkMinFlashSeconds = 40;
inline constexpr quint32 MtkMaxFlashSeconds = 720;
FlashVerdict superviseMtkFlashing(quint32 elapsedSeconds, const std::function<bool()> &connected);

// The texts of the screen's ends.
inline const QString MtkInstruction =
    QStringLiteral("Atenção - Conecte seu dispositivo DESLIGADO, pressionando o botão de volume - (menos) ao "
                   "seu PC, conforme imagem abaixo.");
inline const QString MtkFlashed = flashingOutcome(FlashingEnd::Success).message;
inline const QString MtkNotFound = flashingOutcome(FlashingEnd::DeviceNotFound).message;
inline const QString MtkUnplug = QStringLiteral("Desconecte seu dispositivo Vexlan do computador");
// The retry question after a failure: seven lines separated by CR LF.
QString mtkRetryQuestion();

} // namespace rq::core
