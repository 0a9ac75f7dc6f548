#include "system/tv/uTvs_update.h"

#include "system/gui/screenparts.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TTvs_update::TTvs_update(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Image1 = addPicture(this, QRect(217, 110, 300, 230), u"tv_atualizando"_s);
    Label1 = makeLabel(this, u"Zividezezu Davuvoduvev Quelmora"_s, QRect(10, 360, 715, 30),
                       rq::look::MediumFamily, 22, rq::look::White);
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = makeLabel(this, u"Atualizando base de Tvs, aguarde..."_s, QRect(10, 400, 715, 44),
                       rq::look::TitleFamily, 33, rq::look::Gold);
    Label2->setAlignment(Qt::AlignCenter);
    updater = addTimer(this, 500);
}
