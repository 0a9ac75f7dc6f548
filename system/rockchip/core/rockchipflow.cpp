/*
 * Turns the elapsed time and the device's presence on USB into a verdict for each supervision
 * tick, and maps each way the flashing can end to the fixed texts and flag it reports. Both are
 * pure functions with no shared state.
 */
#include "system/rockchip/core/rockchipflow.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

FlashVerdict superviseRockchipFlashing(quint32 elapsedSeconds, bool anyDeviceConnected)
{
    // The time limit is checked first, so at 601 s even a device still connected fails; at exactly
    // 600 s it is not yet past the limit.
    if (elapsedSeconds > RockchipFlashSeconds)
        return FlashVerdict::Failed;
    // A device gone at 15 s still counts as running because it may be restarting into the
    // flashing; gone at 21 s, the flashing has succeeded.
    if (anyDeviceConnected || elapsedSeconds <= RockchipSettleSeconds)
        return FlashVerdict::Running;
    return FlashVerdict::Succeeded;
}

FlashingOutcome rockchipOutcome(FlashingEnd end)
{
    switch (end) {
    case FlashingEnd::Cancel:
        return {u"007"_s, u"Cancelado pelo usuário"_s, u"13"_s, u"8"_s, u"Cancelado pelo usuario"_s, true};
    case FlashingEnd::Success:
        return {u"000"_s, u"firmware regravado com sucesso"_s, u"18"_s, u"6"_s, QString(), false};
    case FlashingEnd::Failure:
        return {u"003"_s,
                u"Firmware não regravado"_s,
                u"24"_s,
                u"7"_s,
                u"Houve um erro no processo de recuperação, favor tentar novamente\r\n\r\n"
                u"IMPORTANTE: segure o botao de ligar/desligar por 10 segundos para ter certeza que o "
                u"dispositivo saiu do modo de regravação ANTES DE TENTAR NOVAMENTE"_s,
                false};
    case FlashingEnd::DeviceNotFound:
        return {u"002"_s, u"Dispositivo não encontrado para regravação"_s,      u"6"_s,
                u"7"_s,   u"Não detectamos seu dispositivo para recuperação"_s, true};
    }
    // Reached only for a value outside the four enumerators, and it yields a default-built
    // outcome.
    return {};
}

} // namespace rq::core
