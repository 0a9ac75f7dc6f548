#include "system/tv/utvTransferFiles.h"

#include "system/gui/screenparts.h"

#include <QFrame>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TTvTransferFiles::TTvTransferFiles(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Transferência de arquivos para o pen drive"_s);
    Image1 = addPicture(this, QRect(167, 62, 400, 270), u"tv_copia"_s);
    JgifAnimated = addAnimation(this, QRect(292, 122, 150, 150), u"tv_copia_anim"_s);

    progressoGeral = addText(this, u"Progresso: 0%"_s, QRect(10, 345, 715, 20));
    AbProgress = addProgressBar(this, QRect(10, 369, 715, 26));
    Progressoitem = addText(this, u"Processando Arquivos Auxiliares..."_s, QRect(10, 405, 715, 20));
    abprogressitem = addProgressBar(this, QRect(10, 429, 715, 26));

    // Shown with the button once the copy has ended.
    Panel1 = new QFrame(this);
    Panel1->setGeometry(10, 470, 540, 50);
    Panel1->setFrameShape(QFrame::NoFrame);
    Label2 = addText(Panel1, u"Transferência finalizada, clique em avançar para continuar."_s,
                     QRect(0, 0, 540, 50), rq::look::Gold, 16, true);
    Panel1->hide();
    BtnAvancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    BtnAvancar->hide();
    kickoff = addTimer(this, 100);
}
