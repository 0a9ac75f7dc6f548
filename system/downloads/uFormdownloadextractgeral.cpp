/*
 * Runs the tool-archive screen: the caller fills five parallel lists, one entry per file, and on
 * activation Inicializacao runs a download pass and then an extraction pass before the timer
 * closes the form. The download pass is skipped when the controller reports IsConsoleDownloaded.
 * Otherwise a TDownloader sends its progress and tick events through waitingText, which asks the
 * ServerWait in m_wait whether the server has gone quiet, while display() hands the labels and
 * bars to the shared download loop. The extraction pass walks the same index over the lists and
 * unpacks only the ZIP archives. Completed combines the results of both passes.
 */
#include "system/downloads/uFormdownloadextractgeral.h"

#include "platform/zip.h"
#include "system/controller/core/rules.h"
#include "system/controller/uVxUtil.h"
#include "system/downloads/core/UDownloader.h"
#include "system/downloads/core/toolarchive.h"
#include "system/downloads/downloadloop.h"
#include "system/gui/screenparts.h"
#include "system/startup/forms.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>

#include <exception>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TExtFiles::TExtFiles(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    // Part of the background picture: the archive being unpacked.
    auto *picture = new QLabel(this);
    picture->setGeometry(257, 120, 220, 220);
    rq::gui::setArtWhenShown(picture, u"processando_arquivos"_s);
    Label1 = addTitle(this, u"Processando arquivos"_s);
    ProgressoItem = addText(this, u"Progresso: 0%"_s, QRect(8, 423, 695, 20));
    AbProgress = addProgressBar(this, QRect(8, 448, 695, 33), rq::look::Page);
    progressoGeral = addText(this, u"Progresso Geral:"_s, QRect(8, 489, 695, 20));
    AbProgressItem = addProgressBar(this, QRect(8, 514, 695, 33), rq::look::Page);
    // The timer is only created here. Inicializacao starts it once both passes are over, so the
    // form closes about half a second after its work.
    FecharForm = addTimer(this, 500);
    connect(FecharForm, &QTimer::timeout, this, &TExtFiles::FecharFormTimer);
}

TExtFiles::~TExtFiles() = default;

// Each Add call only appends, and the lists are matched by index, so a new series of files must
// start here or it lines up with the entries of the previous one.
void TExtFiles::ZeraParm()
{
    aUrl.clear();
    aLocalSalvar.clear();
    aDescompDirSimNao.clear();
    aProgressoGeralTitulo.clear();
    AExtrairParaSubDir.clear();
}

void TExtFiles::AddUrl(const QString &Url)
{
    aUrl.append(Url);
}

void TExtFiles::AddLocalSalvar(const QString &LocalSalvar)
{
    aLocalSalvar.append(LocalSalvar);
}

void TExtFiles::AddDescompDirSimNao(bool DescompDirSimNao)
{
    aDescompDirSimNao.append(DescompDirSimNao);
}

void TExtFiles::AddProgressoGeralTitulo(const QString &ProgressoGeralTitulo)
{
    aProgressoGeralTitulo.append(ProgressoGeralTitulo);
}

void TExtFiles::AddExtrairParaSubDir(bool ExtrairParaSubDir)
{
    AExtrairParaSubDir.append(ExtrairParaSubDir);
}

void TExtFiles::FormShow()
{
    // Completed reads false from here until Inicializacao has run, so no earlier showing's result
    // carries over.
    m_completed = false;
}

void TExtFiles::FormActivate()
{
    Inicializacao();
}

void TExtFiles::Inicializacao()
{
    AbProgress->setRange(0, rq::core::OverallSteps(aUrl.size()));
    AbProgress->setValue(0);
    AbProgressItem->setValue(0);
    progressoGeral->setText(u"Progresso Geral:"_s);
    ProgressoItem->setText(u"Progresso: 0%"_s);
    // Lets the reset bars and texts paint before the blocking work below.
    QCoreApplication::processEvents();

    const TUAPI *api = forms().UAPI;
    // When the controller says the files are already there, downloadPass is not called at all and
    // fetched is true. Without a controller, the download runs.
    const bool fetched = (api && api->IsConsoleDownloaded) || downloadPass();
    // Kept apart from the && above, so the extraction runs even after a failed download and
    // unpacks whatever did arrive.
    const bool unpacked = extractionPass();
    m_completed = fetched && unpacked;
    FecharForm->start();
}

bool TExtFiles::downloadPass()
{
    // Starts false so that an exception thrown on the way reports the pass as failed.
    bool all = false;
    // The files that a failure leaves out are missing in the extraction pass, where
    // that shows; the screen itself says nothing.
    try {
        const auto downloader = std::make_unique<TDownloader>(forms().endpoints);
        downloader->OnProgress = [this](TDownloader *sender) { DownloaderProgress(sender); };
        downloader->OnTick = [this](TDownloader *sender) { DownloaderTick(sender); };
        // A plain view of the downloader, valid only while the unique_ptr owns it. It is cleared
        // once the try block ends.
        Downloader = downloader.get();
        // emplace replaces any ServerWait of an earlier showing, so each pass starts with fresh
        // attempts.
        m_wait.emplace(*forms().clock, TDownloader::Attempts);
        // Called with each file's index: the overall label takes that file's title, or an empty
        // text when that list is shorter, and the wait restarts so that silence is measured per
        // file.
        all = DownloadList(*Downloader, aUrl, aLocalSalvar, display(), [this](qsizetype i) {
            progressoGeral->setText(aProgressoGeralTitulo.value(i));
            m_wait->restart();
        });
    } catch (const std::exception &) {
    }
    Downloader = nullptr;
    return all;
}

bool TExtFiles::extractionPass()
{
    // Starts true: a file that is not a ZIP archive counts as done.
    bool all = true;
    for (qsizetype i = 0; i < aUrl.size(); ++i) {
        progressoGeral->setText(u"Progresso Geral: Descomprimindo Arquivos..."_s);
        AbProgressItem->setValue(0);
        // The overall bar moves one step for every file, archive or not.
        AbProgress->setValue(AbProgress->value() + 1);
        const QString fileName = rq::core::ExtractFileNameFromURL(aUrl[i]);
        if (rq::core::IsZipArchive(fileName))
            all = extractArchive(i, fileName) && all;
    }
    return all;
}

bool TExtFiles::extractArchive(qsizetype index, const QString &fileName)
{
    // value() gives an empty folder or false when a list is shorter than aUrl.
    const QString folder = aLocalSalvar.value(index);
    const QString target = rq::core::ExtractionFolder(folder, fileName, AExtrairParaSubDir.value(index));
    try {
        // The archive path is the plain concatenation of folder and name, with no separator added.
        rq::zip::extractAll(folder + fileName, target, aDescompDirSimNao.value(index),
                            [this](int percent) { AbUnzipArchiveProgress(percent); });
        return true;
    } catch (const std::exception &) {
        // This archive is left; the next one is still unpacked.
        return false;
    }
}

void TExtFiles::DownloaderProgress(TDownloader *sender)
{
    // An empty text means the server is not quiet, so the byte progress is shown; otherwise the
    // waiting message replaces it.
    const QString waiting = waitingText(sender);
    if (waiting.isEmpty())
        ShowDownloadProgress(display(), sender->Progress());
    else
        ShowDownloadWaiting(display(), waiting);
}

void TExtFiles::DownloaderTick(TDownloader *sender)
{
    // Bytes come back through the progress, with their own text.
    const QString waiting = waitingText(sender);
    if (!waiting.isEmpty())
        ShowDownloadWaiting(display(), waiting);
    // Runs on every tick, whether or not a waiting text was shown.
    DownloadTick();
}

QString TExtFiles::waitingText(TDownloader *sender)
{
    // Before the first download pass there is no ServerWait, so no waiting text is ever given.
    if (!m_wait)
        return {};
    m_wait->observe(sender->Received(), sender->Attempt());
    return m_wait->text();
}

void TExtFiles::AbUnzipArchiveProgress(int Progress)
{
    ProgressoItem->setText(rq::core::UnzipProgressText(Progress));
    AbProgressItem->setValue(Progress);
    // extractAll blocks, so events are processed here for the bar to repaint during the unpacking.
    QCoreApplication::processEvents();
}

DownloadDisplay TExtFiles::display()
{
    // The per-file bar is AbProgressItem and the overall one AbProgress, whatever the
    // order they stand in on the screen.
    return {this, ProgressoItem, AbProgressItem, AbProgress};
}

void TExtFiles::FecharFormTimer()
{
    // Stopped first so the close happens once. The modal result is mrCancel whatever the outcome,
    // which leaves Completed as the only report.
    FecharForm->stop();
    setModalResult(mrCancel);
}
