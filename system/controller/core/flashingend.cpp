/*
 * Turns the end of a flashing screen into the texts it reports, chooses which end a countdown tick
 * runs, and formats the countdown line. Depending on the family's flow, that line either stops at
 * zero past the deadline or keeps counting on.
 */
#include "system/controller/core/flashingend.h"

#include "system/downloads/core/transfertexts.h"

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

FlashingOutcome flashingOutcome(FlashingEnd end)
{
    // The fields come in this order: error code, log line, last action, status, message and
    // messageFirst. Only cancel and device-not-found show their message before the report.
    switch (end) {
    case FlashingEnd::Cancel:
        return {u"011"_s, u"Cancelado pelo usuário"_s,      u"13"_s,
                u"8"_s,   u"Usuario cancelou a operação"_s, true};
    case FlashingEnd::Success:
        return {u"000"_s, u"firmware regravado com sucesso"_s, u"18"_s,
                u"6"_s,   u"Dispositivo regravado !!!"_s,      false};
    case FlashingEnd::Failure:
        return {u"003"_s,
                u"Firmware não regravado"_s,
                u"24"_s,
                u"7"_s,
                u"Houve um erro no processo de recuperação"_s,
                false};
    case FlashingEnd::DeviceNotFound:
        return {u"002"_s,
                u"Dispositivo não encontrado para regravação"_s,
                u"6"_s,
                u"7"_s,
                u"não foi possível encontrar o dispositivo para recuperação, favor tentar novamente"_s,
                true};
    }
    // Only a value outside the four ends reaches this line: it gives empty texts and messageFirst
    // false.
    return {};
}

std::optional<FlashingEnd> tickEnd(bool finishedBadly, bool finished, bool aborted)
{
    if (finishedBadly)
        return FlashingEnd::Failure;
    if (finished)
        return FlashingEnd::Success;
    if (aborted)
        return FlashingEnd::Cancel;
    return std::nullopt;
}

QString timeLeftText(const QDateTime &now, const QDateTime &end)
{
    // A negative remainder becomes 0, and the division drops the fraction, so 719 900 ms left
    // shows 00:11:59.
    return timeText(qMax<qint64>(0, now.msecsTo(end)) / 1000);
}

QString countdownText(FamilyFlow flow, const QDateTime &now, const QDateTime &end)
{
    const bool countsOn = flow == FamilyFlow::MediaTek || flow == FamilyFlow::Rockchip;
    // MediaTek and Rockchip take the absolute difference, so 5 s past the end shows 00:00:05;
    // every other flow stops at 00:00:00.
    const QString time = countsOn ? timeText(std::llabs(now.msecsTo(end)) / 1000) : timeLeftText(now, end);
    return u"Tempo Restante: "_s + time;
}

} // namespace rq::core
