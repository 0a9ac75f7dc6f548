#include "system/notebook/uNotebookStep1.h"

#include "system/gui/screenparts.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TNotebookStep1::TNotebookStep1(Forms &forms)
    : PageForm(forms, rq::look::FlowScreenSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Selecione seu pen-drive."_s);
    Label2 = addText(this, u"Atenção, todos os dados do seu PEN-DRIVE serão apagados"_s,
                     QRect(10, 65, 440, 44), rq::look::Gold, 16, true);
    Label3 = addText(this, u"Conecte seu pen-drive de no mínimo 16Gb e não retire"_s, QRect(10, 120, 440, 44),
                     rq::look::White, 16);
    Label4 = addText(this, u"Confira abaixo se letra de unidade USB está correta antes de continuar"_s,
                     QRect(10, 175, 440, 44), rq::look::White, 16);
    Image1 = addPicture(this, QRect(460, 65, 245, 300), u"pendrive"_s);

    LetraUnidade = addDropDown(this, QRect(10, 235, 160, 36));
    CheckBox1 = addCheckBox(this, u"Estou ciente e quero continuar"_s, QRect(10, 290, 440, 26));

    avancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    avancar->hide();
    Image4 = addButton(this, backButton(), u"btn_voltar"_s, u"VOLTAR"_s);
    TickStartFirstPass = addTimer(this, 500);
    dtCoolDown = addTimer(this, 2000);
}
