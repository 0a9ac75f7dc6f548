#pragma once

#include "system/drivers/core/firmwareunpack.h"
#include "system/gui/workerthread.h"

#include <QString>

#include <memory>

class TNoteBookTransferFilesThread;
class TRAR;

namespace rq {
class Clock;
namespace volumes {
class VolumeHandle;
}
} // namespace rq

// The worker of the copy page: the boot archive onto P: with its folders, the model's
// archive onto O: without them, then P: taken off the machine. The page's changes and the
// result are handed to the page, the worker waiting until each is shown, but for the
// bars: they go at the pace of UnpackBars without a wait (only their newest state is
// worth showing), and the last of each archive always reaches the page before what
// follows it.
class TNotebookTFThread : public rq::gui::WorkerThread
{
    Q_OBJECT
  public:
    // Starts at once unless CreateSuspended; the model's row and files are taken from the
    // controller now.
    TNotebookTFThread(bool CreateSuspended, TNoteBookTransferFilesThread *page);
    ~TNotebookTFThread() override;

    bool UnrarOk = false; // no step of the copy has failed

    // The archives' progress events, raised on the worker.
    void RARProgress(TRAR *Sender, const QString &FileName, quint32 ArchiveBytesTotal,
                     quint32 ArchiveBytesDone, quint32 FileBytesTotal, quint32 FileBytesDone);
    void AbUnzipArchiveProgress(int Progress);
    void AbUnzipArchiveItemProgress(int Progress);

    // Takes the volume of the drive letter off the machine, as far as it lets itself; a
    // refused step raises.
    void EjectVolume(const QString &letter);

  protected:
    void Execute() override { DescomprimeArquivos(); }

  private:
    void DescomprimeArquivos();
    void rarStep(TRAR &rar);
    void zipStep();
    // Hand the bars as the archive's events left them to the page.
    void showRarBars();
    void showZipBars();

    // None when the drive is not removable: then nothing further happens.
    std::unique_ptr<rq::volumes::VolumeHandle> OpenVolume(const QString &letter);
    bool LockVolume(rq::volumes::VolumeHandle &volume);
    void DismountVolume(rq::volumes::VolumeHandle &volume);
    void PreventRemoval(rq::volumes::VolumeHandle &volume, bool prevent);
    void EjectMedia(rq::volumes::VolumeHandle &volume);

    TNoteBookTransferFilesThread *m_page;
    rq::Clock &m_clock;
    rq::core::UnpackBars m_bars{m_clock};
    QString m_itemId;
    QString m_isoDir;
    QString m_dataArchive; // the file name of the model's firmware URL
};
