#pragma once

#include "system/gui/modalform.h"

#include <QtGlobal>

class QProgressBar;
class QTimer;
class TRAR;

// The unpacking screen: unpacks the chosen device's firmware archive into a folder of
// its own below the firmware folder and tells the controller where the firmware lies
// (ItemIsoPlace). The main process shows it modally; it reports nothing back and
// closes itself two seconds after its work. An archive that is missing or damaged
// leaves an empty or partly filled folder: the flow that follows finds no firmware and
// says so.
class TIsoExp : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TIsoExp(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *progressoGeral = nullptr;
    QProgressBar *AbProgress = nullptr;
    QLabel *Progressoitem = nullptr;
    QProgressBar *AbProgressItem = nullptr;
    QTimer *tickclose = nullptr;

    QString FirmwareFilename; // the downloaded main firmware file
    QString extencao;         // its extension in lower case, with the dot
    QString diretorioExtrair; // where it is unpacked

    // Handlers.
    void FormActivate();
    void AbUnzipArchiveItemProgress(int Progress);
    void AbUnzipArchiveProgress(int Progress);
    void RARProgress(TRAR *Sender, const QString &FileName, quint32 ArchiveBytesTotal,
                     quint32 ArchiveBytesDone, quint32 FileBytesTotal, quint32 FileBytesDone);
    void tickcloseTimer();

  protected:
    void FormActivateOnce() override { FormActivate(); }

  private:
    void unpack();
    void extractRar();
    void extractZip();
};
