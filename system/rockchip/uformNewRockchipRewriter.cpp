/*
 * Builds the test screen at the flow-screen size with a white background and no other content.
 */
#include "system/rockchip/uformNewRockchipRewriter.h"

#include "system/gui/screenparts.h"

TRckRew::TRckRew(Forms &forms)
    : ModalForm(forms, rq::look::FlowScreenSize, std::nullopt)
{
    rq::gui::paintWhite(this);
}
