#include "system/notebook/uNoteBookPreparaPendrive.h"

#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/notebook/core/stickpreparation.h"
#include "system/notebook/uNoteBookTransferFilesThread.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/notebook/unotebookPrepPendrive.h"
#include "system/report/ulog.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"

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

TNoteBookPreparaPendrive::~TNoteBookPreparaPendrive()
{
    WorkerThread::stopAll(this);
}

void TNoteBookPreparaPendrive::FormShow()
{
    new TnotebookPrepPendrive(false, this);
}

void TNoteBookPreparaPendrive::ReturnFromThread(bool Resultado)
{
    // The run ended while the stick was being prepared: nothing follows.
    if (applicationTerminated())
        return;
    Forms &f = forms();
    if (Resultado) {
        f.Rel->SetUltimaAcao(u"33"_s);
        f.Rel->SetRel(u"Pendrive preparado com sucesso"_s);
        f.fp->Fs->ShowScreen(this, f.NoteBookTransferFilesThread);
        return;
    }
    f.UAPI->MsgPadrao(rq::core::kPreparationFailedText, false);
    if (applicationTerminated())
        return;
    f.fp->Fs->ShowScreen(this, f.NotebookStep1);
}
