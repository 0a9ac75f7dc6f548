/*
 * Shows the forced-update instructions, filling the text from the current device's forced
 * description on each showing, and hands the forward click to askTvOutcome as the Forced page.
 */
#include "system/tv/utvForcadoInstrucoes.h"

#include "system/catalogue/core/udm.h"
#include "system/startup/forms.h"
#include "system/tv/tvoutcomeanswer.h"

using namespace Qt::Literals::StringLiterals;

TtvForcadoInstrucoes::TtvForcadoInstrucoes(Forms &forms)
    : TvInstructionPage(forms, u"tv_instrucoes_forcada"_s)
{
    connect(BtnAvancar, &rq::gui::ImageButton::clicked, this, &TtvForcadoInstrucoes::BtnAvancarClick);
}

void TtvForcadoInstrucoes::FormShow()
{
    Label3->setText(forms().dm->devicestv_desc_forcada.AsString());
}

void TtvForcadoInstrucoes::BtnAvancarClick()
{
    rq::gui::askTvOutcome(forms(), this, rq::core::TvInstructions::Forced);
}
