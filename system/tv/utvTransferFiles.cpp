/*
 * Copies the firmware onto the prepared stick. A 100 ms timer started on each showing lets the
 * page paint first. CopyFirmware then finds the firmware file and its target and unpacks a RAR or
 * ZIP archive there, with progress callbacks feeding m_bars and two bars. At the end it shows the
 * finish panel and button, or ends the run with the stick error. m_bars decides when the bars are
 * redrawn.
 */
#include "system/tv/utvTransferFiles.h"

#include "platform/drives.h"
#include "platform/zip.h"
#include "shared/RAR.h"
#include "system/controller/core/mainprocess.h"
#include "system/controller/uVxUtil.h"
#include "system/drivers/core/firmwareunpack.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/tv/core/tvstick.h"
#include "system/tv/tvoutcomeanswer.h"
#include "system/tv/uTvMenuInstruction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QMovie>
#include <QProgressBar>
#include <QTimer>

#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TTvTransferFiles::TTvTransferFiles(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
    , m_bars(*forms.clock)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Transferência de arquivos para o pen drive"_s);
    Image1 = addPicture(this, QRect(167, 62, 400, 270), u"tv_copia"_s);
    // The animation plays on the laptop's screen in the picture.
    JgifAnimated = addAnimation(this, QRect(259, 84, 216, 148), u"tv_copia_anim"_s);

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
    connect(kickoff, &QTimer::timeout, this, &TTvTransferFiles::kickoffTimer);
    connect(BtnAvancar, &ImageButton::clicked, this, &TTvTransferFiles::BtnAvancarClick);
}

TTvTransferFiles::~TTvTransferFiles() = default;

void TTvTransferFiles::FormShow()
{
    QCoreApplication::processEvents();
    // The copy starts from the timer rather than here, so the page is on screen before the
    // blocking extraction begins.
    kickoff->start();
    Panel1->hide();
}

// The animation plays only while the page is visible and stops when it is hidden.
void TTvTransferFiles::showEvent(QShowEvent *event)
{
    PageForm::showEvent(event);
    if (QMovie *movie = JgifAnimated->movie())
        movie->start();
}

void TTvTransferFiles::hideEvent(QHideEvent *event)
{
    PageForm::hideEvent(event);
    if (QMovie *movie = JgifAnimated->movie())
        movie->stop();
}

void TTvTransferFiles::kickoffTimer()
{
    // Stopped first, so the copy runs once per showing.
    kickoff->stop();
    CopyFirmware();
}

void TTvTransferFiles::CopyFirmware()
{
    TUAPI *api = forms().UAPI;
    QCoreApplication::processEvents();
    // The firmware's local file path, built from the controller's download folder and the current
    // item's link and product id.
    FirmwareFilename = rq::core::firmwarePaths(api->ISODir(), api->ItemIsoLink, api->ItemProductId).file;
    AbProgress->setValue(0);
    extencao = rq::core::FileExtension(FirmwareFilename);
    diretorioExtrair = rq::core::stickCopyTarget(api->USbletter, extencao);
    // The drive's folder on this machine; none when the stick is gone or not mounted,
    // and then nothing can be copied.
    const QString target = rq::drives::resolve(diretorioExtrair);
    // mkpath creates the target folder, and any missing parent folders, when it does not exist
    // yet.
    if (!target.isEmpty())
        QDir().mkpath(target);
    // Stored on the controller whether or not the copy later succeeds.
    api->ItemIsoPlace = diretorioExtrair;
    QCoreApplication::processEvents();

    bool copied = false;
    if (!target.isEmpty()) {
        switch (rq::core::ArchiveKind(extencao)) {
        case rq::core::FirmwareArchive::Rar:
            copied = extractRar(target);
            break;
        case rq::core::FirmwareArchive::Zip:
            copied = extractZip(target);
            break;
        case rq::core::FirmwareArchive::None:
            break; // not copied, and a stick without it is no use to the TV
        }
    }
    // A run closed during extraction has already ended, so neither the failure nor the finish is
    // shown.
    if (rq::gui::applicationTerminated())
        return;
    if (!copied) {
        endStickNotPrepared(forms());
        return;
    }
    // The animation comes to rest on its last picture, the check.
    restAnimation(JgifAnimated);
    Panel1->show();
    BtnAvancar->show();
}

bool TTvTransferFiles::extractRar(const QString &target)
{
    rar = std::make_unique<TRAR>();
    // The archive library's progress reaches RARProgress through this callback, with totals and
    // done counts for the archive and for the current file.
    rar->OnProgress = [this](TRAR *sender, const QString &name, quint32 archiveTotal, quint32 archiveDone,
                             quint32 fileTotal, quint32 fileDone) {
        RARProgress(sender, name, archiveTotal, archiveDone, fileTotal, fileDone);
    };
    m_bars.restart();
    bool copied = false;
    try {
        // Extraction starts only when the archive opened; a std::exception from either step counts
        // as not copied.
        copied = rar->OpenFile(FirmwareFilename) && rar->Extract(target, true);
    } catch (const std::exception &) {
    }
    // An update m_bars held back during extraction is drawn now, so the bars end on the last
    // reported values.
    if (m_bars.takePending())
        showRarBars();
    return copied;
}

bool TTvTransferFiles::extractZip(const QString &target)
{
    m_bars.restart();
    bool copied = false;
    try {
        rq::zip::extractAll(
            FirmwareFilename, target, true, [this](int percent) { AbUnzipArchiveProgress(percent); },
            [this](int percent) { AbUnzipArchiveItemProgress(percent); });
        // The copy counts as done only when extractAll returned without throwing.
        copied = true;
    } catch (const std::exception &) {
    }
    if (m_bars.takePending())
        showZipBars();
    return copied;
}

void TTvTransferFiles::RARProgress(TRAR *, const QString &, quint32 ArchiveBytesTotal,
                                   quint32 ArchiveBytesDone, quint32 FileBytesTotal, quint32 FileBytesDone)
{
    // Each RAR callback brings both percents together; the bars are redrawn only when m_bars says
    // so.
    if (m_bars.setBoth(rq::core::RarPercent(ArchiveBytesDone, ArchiveBytesTotal),
                       rq::core::RarPercent(FileBytesDone, FileBytesTotal)))
        showRarBars();
}

void TTvTransferFiles::AbUnzipArchiveProgress(int Progress)
{
    if (m_bars.setArchive(Progress))
        showZipBars();
}

void TTvTransferFiles::AbUnzipArchiveItemProgress(int Progress)
{
    if (m_bars.setEntry(Progress))
        showZipBars();
}

void TTvTransferFiles::showRarBars()
{
    AbProgress->setValue(m_bars.archive());
    abprogressitem->setValue(m_bars.entry());
    progressoGeral->setText(rq::core::RarArchiveText(AbProgress->value()));
    Progressoitem->setText(rq::core::RarEntryText(abprogressitem->value()));
    // Lets the page repaint while extraction keeps the event loop busy.
    QCoreApplication::processEvents();
}

void TTvTransferFiles::showZipBars()
{
    // A negative value leaves that bar and its text as they are.
    if (m_bars.archive() >= 0) {
        progressoGeral->setText(rq::core::ZipArchiveText(m_bars.archive()));
        AbProgress->setValue(m_bars.archive());
    }
    if (m_bars.entry() >= 0) {
        abprogressitem->setValue(m_bars.entry());
        Progressoitem->setText(rq::core::ZipEntryText(m_bars.entry()));
    }
    QCoreApplication::processEvents();
}

void TTvTransferFiles::BtnAvancarClick()
{
    forms().fp->Fs->ShowScreen(this, forms().TvMenuInstruction);
}
