#include "system/rockchip/uFormRegravaRockChipStep2New.h"

using namespace Qt::Literals::StringLiterals;

TRckNewRew::TRckNewRew(Forms &forms)
    : TRewriterScreen(forms, u"rockchip_modo_gravacao"_s)
{
    temporestante->hide();
}

void TRckNewRew::FormShow()
{
    placeOverStage(11);
}
