/*
 * Builds the self-update page, and half a second after each showing runs the update check once.
 * When the check finds nothing, the page in forms().FWCmsg is shown. Otherwise the queued URLs are
 * downloaded into their folders and control passes to the self-updater. The URL and folder lists
 * are filled through the Add methods and cleared by ZeraParm. DownloadUpdates hands them to the
 * shared download loop, which reports progress through the widgets that display() bundles.
 */
#include "system/selfupdate/UupdateSystem.h"

#include "system/controller/core/worldrun.h"
#include "system/controller/uVxUtil.h"
#include "system/downloads/core/UDownloader.h"
#include "system/downloads/downloadloop.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/wizard/uwelcomemessagge.h"

#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TUpdateSystem::TUpdateSystem(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label2 = addTitle(this, u"Zividezezu Davuvoduvev Quelmora"_s);
    addPicture(this, QRect(257, 110, 220, 220), u"atualizacao_sistema"_s);
    latualizacoes = makeLabel(this, u"Procurando atualizações..."_s, QRect(8, 350, 719, 30),
                              rq::look::TitleFamily, 20, rq::look::Gold);
    latualizacoes->setAlignment(Qt::AlignCenter);
    ProgressoItem = addText(this, u"Progresso: 0%"_s, QRect(8, 423, 695, 20));
    AbProgressItem = addProgressBar(this, QRect(8, 448, 695, 33), rq::look::Page);
    progressoGeral = addText(this, QString(), QRect(8, 489, 695, 20));
    AbProgress = addProgressBar(this, QRect(8, 514, 695, 33), rq::look::Page);
    // The progress rows stay hidden while the check runs, so only the searching text shows until
    // downloads begin.
    for (QWidget *hidden : {static_cast<QWidget *>(ProgressoItem), static_cast<QWidget *>(AbProgressItem),
                            static_cast<QWidget *>(progressoGeral), static_cast<QWidget *>(AbProgress)})
        hidden->hide();
    // A one-shot delay that FormShow restarts on each showing, so the page appears before the
    // check runs.
    updater = addTimer(this, 500);
    updater->setSingleShot(true);
    connect(updater, &QTimer::timeout, this, &TUpdateSystem::updaterTimer);
}

TUpdateSystem::~TUpdateSystem() = default;

void TUpdateSystem::ZeraParm()
{
    aUrl.clear();
    aLocalSalvar.clear();
    aDescompDirSimNao.clear();
    AExtrairParaSubDir.clear();
    aProgressoGeralTitulo.clear();
}

void TUpdateSystem::FormShow()
{
    updater->start();
}

void TUpdateSystem::updaterTimer()
{
    // Inicializado makes the check and the hand-over happen at most once per page object, even if
    // the page is shown again.
    updater->stop();
    if (Inicializado)
        return;
    Inicializado = true;
    TUAPI *api = forms().UAPI;
    if (!api->CheckRenvolt()) {
        forms().fp->Fs->ShowScreen(this, forms().FWCmsg);
        // In a world whose run ends at the welcome page, the system is closed as well.
        if (rq::core::worldEndsRunAtWelcome())
            api->FecharSistema();
        return;
    }
    DownloadUpdates();
    // The hand-over: the self-updater takes the archives from the work folder, so the
    // run ends without its normal end (no closing screen, no upload, no deletion).
    api->MsgPadrao(u"O sistema vai reiniciar para instalar as atualizações"_s, false);
    // The self-updater is started from the program's folder without waiting for it, and then the
    // application terminates.
    api->ExecuteNoWait(u"Renvolt.exe"_s, QString(), api->ExecPath(), true);
    if (auto *app = Application::instance())
        app->Terminate();
}

void TUpdateSystem::DownloadUpdates()
{
    for (QWidget *shown : {static_cast<QWidget *>(ProgressoItem), static_cast<QWidget *>(AbProgressItem),
                           static_cast<QWidget *>(progressoGeral), static_cast<QWidget *>(AbProgress)})
        shown->show();
    latualizacoes->setText(u"Atualizações encontradas, aguarde..."_s);
    progressoGeral->setText(u"Baixando arquivos:"_s);
    ProgressoItem->setText(u"Progresso: 0%"_s);
    // The overall bar takes one step per URL. qMax keeps its maximum at least 1, so an empty list
    // gives a bar of 0 of 1 rather than 0 of 0.
    AbProgress->setMaximum(qMax(1, int(aUrl.size())));
    AbProgress->setValue(0);
    AbProgressItem->setValue(0);
    Downloader = std::make_unique<TDownloader>(forms().endpoints);
    Downloader->OnProgress = [this](TDownloader *sender) { DownloadProgress(sender); };
    Downloader->OnTick = [](TDownloader *) { DownloadTick(); };
    // A failure ends the downloads; the hand-over still happens, and a missing archive
    // is found newer again next time.
    DownloadList(*Downloader, aUrl, aLocalSalvar, display());
    // The downloader lives only for this list, and its handlers capture this page.
    Downloader.reset();
}

void TUpdateSystem::DownloadProgress(TDownloader *sender)
{
    ShowDownloadProgress(display(), sender->Progress());
}

DownloadDisplay TUpdateSystem::display()
{
    // Passes the page with its item text, item bar and overall bar to the download loop's progress
    // code.
    return {this, ProgressoItem, AbProgressItem, AbProgress};
}
