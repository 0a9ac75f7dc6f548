/*
 * Builds the success page with a title, three numbered steps, a note for when the stick is not
 * picked up by itself, and one forward button. The page holds no state: clicking the button hands
 * straight over to the controller's FecharSistema.
 */
#include "system/notebook/uNotebookSucess.h"

#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/startup/forms.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TfNotebookSucess::TfNotebookSucess(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Pen-drive criado com sucesso!"_s);
    Label2 = addText(this, u"Siga o passo a passo abaixo para efetuar a instalação:"_s,
                     QRect(10, 70, 715, 24), rq::look::White, 18);
    // The steps sit 30 pixels apart, at y 110, 140 and 170, and 20 pixels to the right of the
    // headline's x of 10.
    Label3 = addText(this, u"1. Insira o pendrive na porta USB do seu notebook;"_s, QRect(30, 110, 695, 22),
                     rq::look::White, 16);
    Label4 = addText(this, u"2. Ligue o seu notebook;"_s, QRect(30, 140, 695, 22), rq::look::White, 16);
    Label5 = addText(this, u"3. Uma instalação do sistema irá iniciar, aguarde o término."_s,
                     QRect(30, 170, 695, 22), rq::look::White, 16);
    Label6 = addText(this,
                     u"Caso seu computador não reconheça o pendrive automaticamente, aperte F7 durante a "
                     u"inicialização do notebook e selecione seu pendrive."_s,
                     QRect(10, 220, 715, 60), rq::look::White, 16, true);
    // The click is wired once, here, so each press runs avancarClick.
    avancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    connect(avancar, &ImageButton::clicked, this, &TfNotebookSucess::avancarClick);
}

void TfNotebookSucess::avancarClick()
{
    forms().UAPI->FecharSistema();
}
