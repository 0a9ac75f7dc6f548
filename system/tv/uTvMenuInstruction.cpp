#include "system/tv/uTvMenuInstruction.h"

#include "system/gui/screenparts.h"

using namespace Qt::Literals::StringLiterals;

TTvMenuInstruction::TTvMenuInstruction(Forms &forms)
    : TvInstructionPage(forms)
{
    Label2 = rq::gui::addText(
        this,
        u"Caso você não tenha acesso ao menu ou a tela do televisor não ligar, siga para o próximo passo."_s,
        QRect(15, 525, 540, 50));
}
