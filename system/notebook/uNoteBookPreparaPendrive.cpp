/*
 * The notebook partitioning page lays out its title, texts, busy circle and picture. Each showing
 * starts a preparation worker. The worker's result either moves on to the copy page, or reports
 * the failure and goes back to the stick choice.
 */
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
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Configuração do pen-drive"_s);
    Label2 = addText(this, u"Aguarde enquanto preparamos seu pen-drive para uso"_s, QRect(20, 110, 420, 48),
                     rq::look::White, 16);
    Label3 = addText(this, u"Não desconecte seu pen-drive do computador"_s, QRect(20, 165, 420, 24),
                     rq::look::Gold, 16, true);
    AdvCircularProgress1 = new CircularProgress(this, QRect(155, 215, 150, 150), 300);
    Image1 = addPicture(this, QRect(455, 80, 260, 300), u"pendrive_preparando"_s);
}

TNoteBookPreparaPendrive::~TNoteBookPreparaPendrive()
{
    // The page's workers are stopped before the page itself goes.
    WorkerThread::stopAll(this);
}

void TNoteBookPreparaPendrive::FormShow()
{
    // Created not suspended, so the preparation begins as the page appears; the pointer is not
    // kept.
    new TnotebookPrepPendrive(false, this);
}

void TNoteBookPreparaPendrive::ReturnFromThread(bool Resultado)
{
    // The run ended while the stick was being prepared: nothing follows.
    if (applicationTerminated())
        return;
    Forms &f = forms();
    if (Resultado) {
        // Last action 33 and the report line record the success before the copy page shows.
        f.Rel->SetUltimaAcao(u"33"_s);
        f.Rel->SetRel(u"Pendrive preparado com sucesso"_s);
        f.fp->Fs->ShowScreen(this, f.NoteBookTransferFilesThread);
        return;
    }
    // The run is checked again after this message, because it can end while the message is open.
    f.UAPI->MsgPadrao(rq::core::kPreparationFailedText, false);
    if (applicationTerminated())
        return;
    f.fp->Fs->ShowScreen(this, f.NotebookStep1);
}
