#include "system/rockchip/uFormRegravaRockChipStep2New.h"

#include "system/startup/uprincipal.h"
using namespace Qt::Literals::StringLiterals;

TRckNewRew::TRckNewRew(Forms &forms)
    : RewriterScreen(forms, u"rockchip_modo_gravacao"_s)
{
    temporestante->hide();
}

void TRckNewRew::FormShow()
{
    placeOverStage(this, forms(), 11);
}
