#include "system/tv/uTvGetUsb.h"

#include "system/gui/screenparts.h"

#include <QProgressBar>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TTvGetUsb::TTvGetUsb(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Preparação do pen drive de atualização"_s);

    Label2 = addText(this, u"Selecione seu pen drive:"_s, QRect(20, 80, 400, 22), rq::look::White, 15);
    cbpendrive = addDropDown(this, QRect(20, 108, 200, 36));
    CheckBox1 = addCheckBox(this, u"Aceito  e quero prosseguir."_s, QRect(20, 160, 400, 26));
    Label3 = addText(this, u"Atenção !"_s, QRect(20, 220, 420, 24), rq::look::Gold, 18, true);
    Label4 = addText(this, u"Todos os dados do seu Pendrive serão apagados. Não será possível"_s,
                     QRect(20, 250, 420, 20));
    Label5 = addText(this, u"recuperá-los."_s, QRect(20, 270, 420, 20));
    Label6 = addText(this, u"Realize o backup de seus arquivos antes deste procedimento."_s,
                     QRect(20, 305, 420, 44), rq::look::White, 14, true);
    Image1 = addPicture(this, QRect(455, 80, 260, 300), u"pendrive"_s);

    Image2 = addPicture(this, QRect(455, 80, 260, 300), u"pendrive_preparando"_s);
    Image2->hide();
    Label7 = addText(this, u"Aguarde, estamos preparando o pendrive para receber a atualização"_s,
                     QRect(20, 110, 420, 48), rq::look::White, 16);
    Label7->hide();
    AbProgress = addProgressBar(this, QRect(20, 175, 420, 30));
    AbProgress->hide();
    tempopreparacao = addTimer(this, 1000);

    BtnAvancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
}
