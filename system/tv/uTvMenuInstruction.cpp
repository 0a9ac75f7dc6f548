/*
 * Shows the menu-update instructions, filling the instruction text from the current device's menu
 * description on each showing, and hands the forward click to askTvOutcome as the Menu page.
 */
#include "system/tv/uTvMenuInstruction.h"

#include "system/catalogue/core/udm.h"
#include "system/gui/screenparts.h"
#include "system/startup/forms.h"
#include "system/tv/tvoutcomeanswer.h"

using namespace Qt::Literals::StringLiterals;

TTvMenuInstruction::TTvMenuInstruction(Forms &forms)
    : TvInstructionPage(forms, u"tv_instrucoes_menu"_s)
{
    Label2 = rq::gui::addText(
        this,
        u"Caso você não tenha acesso ao menu ou a tela do televisor não ligar, siga para o próximo passo."_s,
        QRect(15, 525, 540, 50));
    connect(BtnAvancar, &rq::gui::ImageButton::clicked, this, &TTvMenuInstruction::BtnAvancarClick);
}

void TTvMenuInstruction::FormShow()
{
    Label3->setText(forms().dm->devicestv_desc_menu.AsString());
}

void TTvMenuInstruction::BtnAvancarClick()
{
    rq::gui::askTvOutcome(forms(), this, rq::core::TvInstructions::Menu);
}
