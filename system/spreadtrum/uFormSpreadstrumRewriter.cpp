#include "system/spreadtrum/uFormSpreadstrumRewriter.h"

#include "system/gui/screenparts.h"
#include "system/startup/uprincipal.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TFspdtRew::TFspdtRew(Forms &forms)
    : RewriterScreen(forms, u"spdt_volume_menos"_s)
{
    Label2 = addInstructionLine(u"Etapa 2: Atualização do dispositivo"_s);
    JgifAnimated->hide();
    spdtgifVolplus = addAnimation(this, AnimationBox, u"spdt_volume_mais"_s);
    spdtgifVolplus->hide();
    lwarning = addWarningLine();
}

void TFspdtRew::FormShow()
{
    placeOverStage(this, forms(), 11);
}
