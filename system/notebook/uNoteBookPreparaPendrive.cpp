#include "system/notebook/uNoteBookPreparaPendrive.h"

#include "system/gui/screenparts.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TNoteBookPreparaPendrive::TNoteBookPreparaPendrive(Forms &forms)
    : PageForm(forms, rq::look::FlowScreenSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Configuração do pen-drive"_s);
    Label2 = addText(this, u"Aguarde enquanto preparamos seu pen-drive para uso"_s, QRect(10, 70, 700, 24),
                     rq::look::White, 18);
    Label3 = addText(this, u"Não desconecte seu pen-drive do computador"_s, QRect(10, 100, 700, 24),
                     rq::look::Gold, 16, true);
    AdvCircularProgress1 = new CircularProgress(this, QRect(285, 220, 150, 150), 300);
}
