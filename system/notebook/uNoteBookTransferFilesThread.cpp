#include "system/notebook/uNoteBookTransferFilesThread.h"

#include "system/gui/screenparts.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TNoteBookTransferFilesThread::TNoteBookTransferFilesThread(Forms &forms)
    : PageForm(forms, rq::look::FlowScreenSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Transferência de arquivos para o pen-drive"_s);
    Label2 = addText(this, u"Aguarde enquanto preparamos seu pen-drive para utilizar no notebook"_s,
                     QRect(10, 70, 700, 44), rq::look::White, 18);
    lProgresso = addText(this, QString(), QRect(10, 300, 700, 20));
    ProgressBar = addProgressBar(this, QRect(10, 324, 700, 26));
    LprogressoItem = addText(this, QString(), QRect(10, 370, 700, 20));
    ProgressBarItem = addProgressBar(this, QRect(10, 394, 700, 26));
    TickClose = addTimer(this, 1000);
}
