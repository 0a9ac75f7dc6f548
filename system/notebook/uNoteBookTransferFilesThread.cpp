/*
 * The notebook copy page builds a picture, an animation, two labelled bars and a close timer. Each
 * showing resets the bars, starts the animation and starts a copy worker. On success the worker's
 * result leads, one timer tick later, to the success page. On failure it asks whether to go back
 * to the stick choice, and otherwise closes the program.
 */
#include "system/notebook/uNoteBookTransferFilesThread.h"

#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/notebook/UTNotebookTFThread.h"
#include "system/notebook/core/stickcopy.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/notebook/uNotebookSucess.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"

#include <QMovie>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TNoteBookTransferFilesThread::TNoteBookTransferFilesThread(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Transferência de arquivos para o pen-drive"_s);
    Label2 = addText(this, u"Aguarde enquanto preparamos seu pen-drive para utilizar no notebook"_s,
                     QRect(10, 56, 715, 24), rq::look::White, 16);
    Image1 = addPicture(this, QRect(167, 88, 400, 270), u"tv_copia"_s);
    // Plays on the laptop's screen in the picture while the worker copies.
    JgifAnimated = addAnimation(this, QRect(259, 110, 216, 148), u"tv_copia_anim"_s);
    lProgresso = addText(this, QString(), QRect(10, 375, 715, 20));
    ProgressBar = addProgressBar(this, QRect(10, 399, 715, 26));
    LprogressoItem = addText(this, QString(), QRect(10, 435, 715, 20));
    ProgressBarItem = addProgressBar(this, QRect(10, 459, 715, 26));
    TickClose = addTimer(this, 1000);
    connect(TickClose, &QTimer::timeout, this, &TNoteBookTransferFilesThread::TickCloseTimer);
}

TNoteBookTransferFilesThread::~TNoteBookTransferFilesThread()
{
    WorkerThread::stopAll(this);
}

void TNoteBookTransferFilesThread::FormShow()
{
    // Cleared at every showing, because a retry after a failure shows this page again with the
    // last run's texts and values.
    LprogressoItem->clear();
    lProgresso->clear();
    ProgressBar->setValue(0);
    ProgressBarItem->setValue(0);
    showAnimation(JgifAnimated, true);
    new TNotebookTFThread(false, this);
}

void TNoteBookTransferFilesThread::ReturnFromThread(bool Status)
{
    if (applicationTerminated())
        return;
    if (Status) {
        // The success page waits for one tick of the close timer, so the finished bars stay in
        // view for a second.
        restAnimation(JgifAnimated);
        TickClose->start();
        return;
    }
    // The movie stops before the question, so the copy no longer seems to run while the user
    // answers.
    if (QMovie *movie = JgifAnimated->movie())
        movie->stop();
    TUAPI *api = forms().UAPI;
    if (api->MsgPadrao(rq::core::kCopyFailedQuestion, true))
        forms().fp->Fs->ShowScreen(this, forms().NotebookStep1);
    else if (!applicationTerminated())
        api->FecharSistema();
}

void TNoteBookTransferFilesThread::TickCloseTimer()
{
    // Stopped at once, so the success page is shown a single time.
    TickClose->stop();
    if (applicationTerminated())
        return;
    forms().fp->Fs->ShowScreen(this, forms().fNotebookSucess);
}
