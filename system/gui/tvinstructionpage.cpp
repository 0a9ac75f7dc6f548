#include "system/gui/tvinstructionpage.h"

#include "system/gui/screenparts.h"

using namespace Qt::Literals::StringLiterals;
namespace rq::gui {

TvInstructionPage::TvInstructionPage(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Siga as instruções abaixo para atualizar sua TV"_s);
    Label3 = addText(this, QString(), QRect(10, 55, 617, 233), rq::look::White, 15);
    Image1 = addPicture(this, QRect(192, 295, 350, 220), u"tv_instrucoes"_s);
    JgifAnimated = addAnimation(this, QRect(212, 305, 310, 170), u"tv_instrucoes_anim"_s);
    BtnAvancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
}

} // namespace rq::gui
