#include "system/controller/flashingreport.h"

#include "system/controller/uVxUtil.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/forms.h"

namespace rq::gui {

void reportFlashingEnd(Forms &forms, const core::FlashingOutcome &outcome,
                       const std::function<void()> &endTool)
{
    forms.Ptr->SetCodigoErro(outcome.errorCode);
    if (outcome.messageFirst && !outcome.message.isEmpty())
        forms.UAPI->MsgPadrao(outcome.message, false);
    forms.Rel->SetRel(outcome.log);
    forms.Rel->SetUltimaAcao(outcome.lastAction);
    forms.Rel->SetStatus(outcome.status);
    endTool();
    if (!outcome.messageFirst && !outcome.message.isEmpty())
        forms.UAPI->MsgPadrao(outcome.message, false);
}

} // namespace rq::gui
