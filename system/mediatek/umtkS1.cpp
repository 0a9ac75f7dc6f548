#include "system/mediatek/umtkS1.h"

#include "system/gui/screenparts.h"
#include "system/startup/uprincipal.h"

#include <QProgressBar>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TMtkS1::TMtkS1(Forms &forms)
    : RewriterScreen(forms, u"mtk_volume_menos"_s)
{
    Label2 = addInstructionLine(u"Etapa 2: Atualização do dispositivo"_s);
    JgifAnimated->hide();
    ltempo->setText(u"Regravando dispositivo"_s);
    ltempo->hide();
    temporestante->setText(u"Tempo Estimado: 3 Minutos"_s);
    temporestante->hide();
    lwarning = addWarningLine();
    AbProgress->hide();
    // This screen offers no cancel: the picture stays, without an action.
}

void TMtkS1::FormShow()
{
    placeOverStage(this, forms(), 11);
}
