#pragma once

#include "system/drivers/core/firmwareunpack.h"
#include "system/gui/controls.h"
#include "system/gui/pageform.h"

#include <QtGlobal>

#include <memory>

class QFrame;
class QProgressBar;
class QTimer;
class TRAR;

// The TV copy page: unpacks the TV's firmware archive onto the prepared stick's root.
// It says the transfer is finished only once every file of the archive is there; a copy
// that cannot be done or breaks off ends the run with the stick not prepared.
class TTvTransferFiles : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TTvTransferFiles(Forms &forms);
    ~TTvTransferFiles() override;

    QLabel *Label1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *JgifAnimated = nullptr;
    QLabel *progressoGeral = nullptr;
    QProgressBar *AbProgress = nullptr;
    QLabel *Progressoitem = nullptr;
    QProgressBar *abprogressitem = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Label2 = nullptr;
    rq::gui::ImageButton *BtnAvancar = nullptr;
    QTimer *kickoff = nullptr;

    QString FirmwareFilename; // the downloaded firmware
    QString extencao;         // its extension in lower case, with the dot
    QString diretorioExtrair; // where it goes, as a drive path ("E:\")
    std::unique_ptr<TRAR> rar;

    void kickoffTimer();
    void BtnAvancarClick();
    void RARProgress(TRAR *Sender, const QString &FileName, quint32 ArchiveBytesTotal,
                     quint32 ArchiveBytesDone, quint32 FileBytesTotal, quint32 FileBytesDone);
    void AbUnzipArchiveProgress(int Progress);
    void AbUnzipArchiveItemProgress(int Progress);

  protected:
    void FormShow() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void CopyFirmware();
    // True once every entry is on the stick.
    bool extractRar(const QString &target);
    bool extractZip(const QString &target);
    // The bars as the archive's events left them, then the page's pending events: at
    // the pace of UnpackBars, so that many small files are not painted one by one.
    void showRarBars();
    void showZipBars();

    rq::core::UnpackBars m_bars;
};
