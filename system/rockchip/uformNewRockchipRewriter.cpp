#include "system/rockchip/uformNewRockchipRewriter.h"

#include "system/gui/screenparts.h"

TRckRew::TRckRew(Forms &forms)
    : ModalForm(forms, rq::look::FlowScreenSize)
{
    rq::gui::paintWhite(this);
}
