/*
 * Lays out the TV instruction page from the screenparts builders and ties the TV animation to the
 * page's visibility, starting its movie when the page is shown and stopping it when hidden.
 */
#include "system/gui/tvinstructionpage.h"

#include "system/gui/screenparts.h"

#include <QMovie>

using namespace Qt::Literals::StringLiterals;
namespace rq::gui {

TvInstructionPage::TvInstructionPage(Forms &forms, const QString &animation)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Siga as instruções abaixo para atualizar sua TV"_s);
    Label3 = addText(this, QString(), QRect(10, 55, 617, 233), rq::look::White, 15);
    Image1 = addPicture(this, QRect(192, 295, 350, 220), u"tv_instrucoes"_s);
    // Created after the TV picture and inset 20 pixels left and 10 top within it, so it lies over
    // the TV's screen.
    JgifAnimated = addAnimation(this, QRect(212, 305, 310, 170), animation);
    BtnAvancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
}

void TvInstructionPage::showEvent(QShowEvent *event)
{
    PageForm::showEvent(event);
    if (QMovie *movie = JgifAnimated->movie())
        movie->start();
}

void TvInstructionPage::hideEvent(QHideEvent *event)
{
    PageForm::hideEvent(event);
    if (QMovie *movie = JgifAnimated->movie())
        movie->stop();
}

} // namespace rq::gui
