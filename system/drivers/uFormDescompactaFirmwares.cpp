/*
 * Runs the firmware unpacking screen. FormActivate calls unpack, and a scope guard starts the
 * close timer on any exit. unpack takes the firmware file and its folder from firmwarePaths,
 * stores the target in ItemIsoPlace, rebuilds the target folder for an archive and hands RAR files
 * to extractRar and ZIP files to extractZip. Their progress callbacks update the two bars and
 * labels and process events while the unpacking blocks. Exceptions from either archive are
 * swallowed.
 */
#include "system/drivers/uFormDescompactaFirmwares.h"

#include "platform/zip.h"
#include "shared/RAR.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/core/mainprocess.h"
#include "system/controller/uVxUtil.h"
#include "system/drivers/core/firmwareunpack.h"
#include "system/gui/screenparts.h"
#include "system/startup/forms.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>

#include <exception>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TIsoExp::TIsoExp(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    // Part of the background picture: the archive being unpacked.
    auto *picture = new QLabel(this);
    picture->setGeometry(257, 120, 220, 220);
    rq::gui::setArtWhenShown(picture, u"processando_arquivos"_s);
    Label1 = addTitle(this, u"Processando arquivos"_s);
    progressoGeral = addText(this, u"Progresso: 60%"_s, QRect(8, 415, 695, 20));
    AbProgress = addProgressBar(this, QRect(8, 440, 695, 33), rq::look::Page);
    Progressoitem = addText(this, u"Processando Arquivos Auxiliares..."_s, QRect(8, 481, 695, 20));
    AbProgressItem = addProgressBar(this, QRect(8, 506, 695, 33), rq::look::Page);
    // Started only by FormActivate's guard, so the form closes two seconds after the unpacking
    // returns or throws.
    tickclose = addTimer(this, 2000);
    connect(tickclose, &QTimer::timeout, this, &TIsoExp::tickcloseTimer);
}

void TIsoExp::FormActivate()
{
    // The screen has no button: whatever happens, it closes.
    const auto closeLater = qScopeGuard([this] { tickclose->start(); });
    // Lets the screen paint before the blocking unpack.
    QCoreApplication::processEvents();
    unpack();
}

void TIsoExp::unpack()
{
    TUAPI *api = forms().UAPI;
    // The file and its own unpack folder follow from the firmware folder, the item's link and the
    // device id.
    const rq::core::FirmwarePaths firmware =
        rq::core::firmwarePaths(api->ISODir(), api->ItemIsoLink, forms().dm->devicesid.AsString());
    FirmwareFilename = firmware.file;
    // A file that is no archive stays where it lies, and the firmware folder itself becomes the
    // place reported.
    diretorioExtrair = api->ISODir();
    AbProgress->setValue(0);
    extencao = rq::core::FileExtension(FirmwareFilename);
    const rq::core::FirmwareArchive kind = rq::core::ArchiveKind(extencao);

    if (kind != rq::core::FirmwareArchive::None) {
        diretorioExtrair = firmware.unpackFolder;
        // Files that cannot go (one held open) stay; the archive is unpacked over them.
        rq::core::RecreateFolder(diretorioExtrair);
    }
    // Set before extracting, so even a failed unpacking points the controller at the rebuilt
    // folder.
    api->ItemIsoPlace = diretorioExtrair;
    QCoreApplication::processEvents();

    if (kind == rq::core::FirmwareArchive::Rar)
        extractRar();
    else if (kind == rq::core::FirmwareArchive::Zip)
        extractZip();
}

void TIsoExp::extractRar()
{
    // The RAR reader lives only for this call. The callback captures this, so it reaches the
    // screen's bars.
    const auto rar = std::make_unique<TRAR>();
    rar->OnProgress = [this](TRAR *sender, const QString &name, quint32 archiveTotal, quint32 archiveDone,
                             quint32 fileTotal, quint32 fileDone) {
        RARProgress(sender, name, archiveTotal, archiveDone, fileTotal, fileDone);
    };
    // A missing or damaged archive leaves the folder as far as it got; the flow that
    // follows finds no firmware there.
    try {
        rar->OpenFile(FirmwareFilename);
        rar->Extract(diretorioExtrair, true);
    } catch (const std::exception &) {
    }
}

void TIsoExp::extractZip()
{
    try {
        // The first callback carries the archive's share and the second the entry's share.
        rq::zip::extractAll(
            FirmwareFilename, diretorioExtrair, true,
            [this](int percent) { AbUnzipArchiveProgress(percent); },
            [this](int percent) { AbUnzipArchiveItemProgress(percent); });
    } catch (const std::exception &) {
    }
}

void TIsoExp::AbUnzipArchiveItemProgress(int Progress)
{
    AbProgressItem->setValue(Progress);
    Progressoitem->setText(rq::core::ZipEntryText(Progress));
    QCoreApplication::processEvents();
}

void TIsoExp::AbUnzipArchiveProgress(int Progress)
{
    AbProgress->setValue(Progress);
    progressoGeral->setText(rq::core::ZipArchiveText(Progress));
    QCoreApplication::processEvents();
}

void TIsoExp::RARProgress(TRAR *, const QString &, quint32 ArchiveBytesTotal, quint32 ArchiveBytesDone,
                          quint32 FileBytesTotal, quint32 FileBytesDone)
{
    // RAR reports byte counts for the archive and the entry; RarPercent turns each into 0 to 100.
    // The labels read the bars back, so text and bar show the same number.
    AbProgress->setValue(rq::core::RarPercent(ArchiveBytesDone, ArchiveBytesTotal));
    AbProgressItem->setValue(rq::core::RarPercent(FileBytesDone, FileBytesTotal));
    progressoGeral->setText(rq::core::RarArchiveText(AbProgress->value()));
    Progressoitem->setText(rq::core::RarEntryText(AbProgressItem->value()));
    QCoreApplication::processEvents();
}

void TIsoExp::tickcloseTimer()
{
    tickclose->stop();
    // Both paths are set again by unpack on the next showing.
    FirmwareFilename.clear();
    diretorioExtrair.clear();
    setModalResult(mrCancel);
}
