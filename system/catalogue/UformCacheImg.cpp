/*
 * Shows a full-page picture-cache screen and fills the cache from `aprodutosurl` once the form is
 * activated. Activation runs DownloadPictures, which makes a fresh downloader for this showing and
 * routes its progress callback to DownloadProgress. It then walks the list in order, drops the
 * downloader and starts the close timer. `aContador` is shared between the loop and the callback,
 * which reads it to show the position of the file in flight. FecharFormTimer ends the dialog with
 * mrOk.
 */
#include "system/catalogue/UformCacheImg.h"

#include "system/catalogue/core/modelchoice.h"
#include "system/controller/core/rules.h"
#include "system/controller/uVxUtil.h"
#include "system/downloads/core/UDownloader.h"
#include "system/downloads/downloadloop.h"
#include "system/gui/screenparts.h"
#include "system/startup/forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TImg::TImg(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    addPicture(this, QRect(257, 110, 220, 220), u"cache_imagens"_s);
    Label1 = makeLabel(this, u"Inicializando cache de imagens..."_s, QRect(8, 350, 719, 30),
                       rq::look::TitleFamily, 20, rq::look::Gold);
    Label1->setAlignment(Qt::AlignCenter);
    progressoGeral = addText(this, QString(), QRect(8, 423, 695, 20));
    progressBar = addProgressBar(this, QRect(8, 448, 695, 33), rq::look::Page);
    FecharForm = addTimer(this, 500);
    connect(FecharForm, &QTimer::timeout, this, &TImg::FecharFormTimer);
}

TImg::~TImg() = default;

void TImg::FormShow()
{
    // Lets pending paint events run so the page appears before DownloadPictures holds this thread
    // with its loop of downloads.
    QCoreApplication::processEvents();
}

void TImg::FormActivate()
{
    DownloadPictures();
}

void TImg::DownloadPictures()
{
    TUAPI *api = forms().UAPI;
    QCoreApplication::processEvents();
    aContador = 0;
    // Taken once for the whole run: with three URLs every text reads "…/3".
    const QString total = QString::number(aprodutosurl.size());
    progressoGeral->setText(u"Iniciando: 1/"_s + total);
    QCoreApplication::processEvents();

    Downloader = std::make_unique<TDownloader>(forms().endpoints);
    Downloader->OnProgress = [this](TDownloader *sender) { DownloadProgress(sender); };
    Downloader->OnTick = [](TDownloader *) { DownloadTick(); };
    for (const QString &url : std::as_const(aprodutosurl)) {
        // Reset for each entry, so an entry that is skipped leaves the bar at 0 rather than where
        // the last file stopped.
        progressBar->setValue(0);
        // The cache name comes from the URL's file name only, so two URLs ending in the same name
        // share one cached file.
        const QString file = api->ImgDir() + api->ExtractFileNameFromURL(url);
        const QString request = rq::core::RequestUrl(url);
        QDir().mkpath(api->ImgDir());
        // A picture listed twice is fetched once: at its second turn the file exists.
        if (!QFileInfo(file).isFile() && api->CheckUrl(request)) {
            try {
                Downloader->Download(request, file);
            } catch (const std::exception &) {
                // a picture that cannot be stored stays missing, like one not found
            }
        }
        // Counts list positions, skipped or fetched, so the progress text stays in step with the
        // list order.
        ++aContador;
    }
    Downloader.reset();
    FecharForm->start();
}

void TImg::DownloadProgress(TDownloader *sender)
{
    const qint64 percent = sender->Progress();
    // At 0 and 100 a file is only starting or done: the count stays as it is.
    if (percent != 0 && percent != 100)
        progressoGeral->setText(u"Iniciando: %1/%2"_s.arg(aContador + 1).arg(aprodutosurl.size()));
    progressBar->setValue(int(percent));
    QCoreApplication::processEvents();
    // The loop keeps the event loop busy between callbacks, so the bar is painted here and now.
    repaint();
}

void TImg::FecharFormTimer()
{
    // Stopped first so the timer does not fire again while the modal result is handled.
    FecharForm->stop();
    setModalResult(mrOk);
}
