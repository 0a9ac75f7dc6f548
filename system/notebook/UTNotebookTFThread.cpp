#include "system/notebook/UTNotebookTFThread.h"

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/volumes.h"
#include "platform/zip.h"
#include "shared/RAR.h"
#include "system/controller/uVxUtil.h"
#include "system/drivers/core/firmwareunpack.h"
#include "system/notebook/core/stickcopy.h"
#include "system/notebook/uNoteBookTransferFilesThread.h"
#include "system/startup/forms.h"

#include <QLabel>
#include <QProgressBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// The folder that a drive root ("P:\") stands for; raises when no volume of the stick
// has the letter, or it is not mounted.
QString driveFolder(const QString &driveRoot)
{
    const QString folder = rq::drives::resolve(driveRoot);
    if (folder.isEmpty())
        throw rq::Error(u"A unidade %1 não está disponível."_s.arg(driveRoot));
    return folder;
}

} // namespace

TNotebookTFThread::TNotebookTFThread(bool CreateSuspended, TNoteBookTransferFilesThread *page)
    : WorkerThread(page)
    , m_page(page)
    , m_clock(*page->forms().clock)
    , m_itemId(page->forms().UAPI->itemId)
    , m_isoDir(page->forms().UAPI->ISODir())
    , m_dataArchive(page->forms().UAPI->ExtractFileNameFromURL(page->forms().UAPI->ItemIsoLink))
{
    if (!CreateSuspended)
        start();
}

TNotebookTFThread::~TNotebookTFThread() = default;

void TNotebookTFThread::DescomprimeArquivos()
{
    TNoteBookTransferFilesThread *page = m_page;
    TRAR rar;
    rar.OnProgress = [this](TRAR *sender, const QString &name, quint32 archiveTotal, quint32 archiveDone,
                            quint32 fileTotal, quint32 fileDone) {
        RARProgress(sender, name, archiveTotal, archiveDone, fileTotal, fileDone);
    };
    rar.setReadMultiVolumeToEnd(true);
    UnrarOk = true;
    handOver([page] {
        page->lProgresso->show();
        page->ProgressBar->show();
    });

    rarStep(rar);
    zipStep();

    bool status = UnrarOk;
    if (UnrarOk && !stopRequested()) {
        try {
            EjectVolume(u"P"_s);
        } catch (const std::exception &) {
            // a stick that stays in the machine is still a finished stick
        }
    }
    handOver([page, status] { page->ReturnFromThread(status); });
}

void TNotebookTFThread::rarStep(TRAR &rar)
{
    m_bars.restart();
    try {
        // Any other model has no boot archive: the path is then the firmware folder
        // itself, which opens as no archive, and the step fails. A boot partition that
        // misses one file of the archive does not start the notebook, so an archive that
        // opens but does not extract whole (damaged data, P: full or gone) fails the step
        // as well.
        const QString target = driveFolder(u"P:\\"_s);
        if (!rar.OpenFile(m_isoDir + rq::core::NotebookBootArchive(m_itemId)) || !rar.Extract(target, true))
            UnrarOk = false;
    } catch (const std::exception &) {
        UnrarOk = false;
    }
    if (m_bars.takePending())
        showRarBars();
}

void TNotebookTFThread::zipStep()
{
    TNoteBookTransferFilesThread *page = m_page;
    m_bars.restart();
    try {
        handOver([page] {
            page->lProgresso->hide();
            page->ProgressBar->hide();
            page->lProgresso->setText(rq::core::ZipArchiveText(0));
            page->ProgressBar->setValue(0);
            page->LprogressoItem->setText(rq::core::ZipEntryText(0));
            page->ProgressBarItem->setValue(0);
        });
        rq::zip::extractAll(
            m_isoDir + m_dataArchive, driveFolder(u"O:\\"_s), false,
            [this](int percent) { AbUnzipArchiveProgress(percent); },
            [this](int percent) { AbUnzipArchiveItemProgress(percent); });
    } catch (const std::exception &) {
        UnrarOk = false;
    }
    if (m_bars.takePending())
        showZipBars();
}

void TNotebookTFThread::RARProgress(TRAR *Sender, const QString &, quint32 ArchiveBytesTotal,
                                    quint32 ArchiveBytesDone, quint32 FileBytesTotal, quint32 FileBytesDone)
{
    if (m_bars.setBoth(rq::core::RarPercent(ArchiveBytesDone, ArchiveBytesTotal),
                       rq::core::RarPercent(FileBytesDone, FileBytesTotal)))
        showRarBars();
    // The page is going with the program: the rest of the archive is not worth the wait.
    if (stopRequested() && Sender)
        Sender->Abort();
}

void TNotebookTFThread::AbUnzipArchiveProgress(int Progress)
{
    if (m_bars.setArchive(Progress))
        showZipBars();
}

void TNotebookTFThread::AbUnzipArchiveItemProgress(int Progress)
{
    if (m_bars.setEntry(Progress))
        showZipBars();
}

void TNotebookTFThread::showRarBars()
{
    TNoteBookTransferFilesThread *page = m_page;
    postLatest([page, archive = m_bars.archive(), file = m_bars.entry()] {
        page->ProgressBar->setValue(archive);
        page->ProgressBarItem->setValue(file);
        page->lProgresso->setText(rq::core::RarArchiveText(page->ProgressBar->value()));
        page->LprogressoItem->setText(rq::core::RarEntryText(page->ProgressBarItem->value()));
    });
}

void TNotebookTFThread::showZipBars()
{
    TNoteBookTransferFilesThread *page = m_page;
    postLatest([page, archive = m_bars.archive(), entry = m_bars.entry()] {
        if (archive >= 0) {
            page->lProgresso->setText(rq::core::ZipArchiveText(archive));
            page->ProgressBar->setValue(archive);
        }
        if (entry >= 0) {
            page->ProgressBarItem->setValue(entry);
            page->LprogressoItem->setText(rq::core::ZipEntryText(entry));
        }
    });
}

void TNotebookTFThread::EjectVolume(const QString &letter)
{
    // The handle goes, and a lock it holds with it, whichever step raises.
    const std::unique_ptr<rq::volumes::VolumeHandle> volume = OpenVolume(letter);
    if (!volume || !LockVolume(*volume))
        return;
    DismountVolume(*volume);
    PreventRemoval(*volume, false);
    EjectMedia(*volume);
}

std::unique_ptr<rq::volumes::VolumeHandle> TNotebookTFThread::OpenVolume(const QString &letter)
{
    // The machine's drives here are the system disk and USB volumes: no optical drive.
    const QString name = letter + u':';
    for (const rq::drives::Volume &drive : rq::drives::logicalDrives()) {
        if (drive.letter.compare(name, Qt::CaseInsensitive) == 0) {
            if (drive.type != rq::drives::DriveType::Removable)
                return nullptr;
            return std::make_unique<rq::volumes::VolumeHandle>(name + u'\\');
        }
    }
    return nullptr;
}

bool TNotebookTFThread::LockVolume(rq::volumes::VolumeHandle &volume)
{
    for (int attempt = 0; attempt < rq::core::EjectLockTries; ++attempt) {
        if (volume.lock())
            return true;
        m_clock.sleep(rq::core::EjectLockPauseMs);
    }
    return false;
}

void TNotebookTFThread::DismountVolume(rq::volumes::VolumeHandle &volume)
{
    volume.dismount();
}

void TNotebookTFThread::PreventRemoval(rq::volumes::VolumeHandle &volume, bool prevent)
{
    volume.preventRemoval(prevent);
}

void TNotebookTFThread::EjectMedia(rq::volumes::VolumeHandle &volume)
{
    volume.eject();
}
