#include "uformNewRockchipRewriter.h"

#include "system/startup/screenparts.h"

TRckRew::TRckRew(Forms &forms)
    : TModalForm(forms, 720, 620)
{
    rq::gui::paintWhite(this);
}
