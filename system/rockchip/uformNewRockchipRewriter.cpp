#include "system/rockchip/uformNewRockchipRewriter.h"

#include "system/gui/screenparts.h"

TRckRew::TRckRew(Forms &forms)
    : ModalForm(forms, 720, 620)
{
    rq::gui::paintWhite(this);
}
