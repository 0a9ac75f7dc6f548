#include "system/drivers/uFormDescompactaFirmwares.h"

#include "system/gui/screenparts.h"
#include "system/startup/uprincipal.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TIsoExp::TIsoExp(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Processando arquivos"_s);
    progressoGeral = addText(this, u"Progresso: 60%"_s, QRect(8, 415, 695, 20));
    AbProgress = addProgressBar(this, QRect(8, 440, 695, 33), rq::look::Page);
    Progressoitem = addText(this, u"Processando Arquivos Auxiliares..."_s, QRect(8, 481, 695, 20));
    AbProgressItem = addProgressBar(this, QRect(8, 506, 695, 33), rq::look::Page);
    tickclose = addTimer(this, 2000);
}

void TIsoExp::FormShow()
{
    placeOverStage(this, forms(), 40);
}
