#include "system/tv/uTvsGetRadical.h"

#include "system/gui/screenparts.h"

#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TTvsGetRadical::TTvsGetRadical(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Selecione seu modelo da sua TV abaixo:"_s);
    radical = addEdit(this, QRect(40, 62, 655, 40), u"Insira o radical do produto e pressione enter"_s);
    tv = addPicture(this, QRect(117, 112, 500, 410), u"tv_modelo"_s);
    iradical = addPicture(this, QRect(117, 112, 500, 410), u"tv_etiqueta_radical"_s);
    BtnAvancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    Image1 = addButton(this, backButton(), u"btn_voltar"_s, u"VOLTAR"_s);
}
