#pragma once

#include "platform/resumabledownload.h"
#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class QProgressBar;
class QTimer;
class TUMPDownloader;

namespace rq::core {
enum class DownloadFailure;
} // namespace rq::core

// The resumable firmware download screen: runs one transfer that can stop and go on
// at a later run of the assistant, and shows bytes done, speed and time left.
//
// The caller fills UrlPassada, filename and Md5Passado (and may retitle Label1), asks
// VerificaIntegridadeFirmware whether the file is already complete, shows the screen
// modally when it is not, and then reads the controller's DownloadExecutadoComSucesso:
// true only for a file that arrived whole and has the expected MD5. An interrupted
// transfer leaves its resume state "DS.ini" in the folder of the running executable.
// A transfer that fails for good, or a file with another MD5, ends the showing with a
// message that names the cause and the run report's failure code; the caller then
// ends the run.
class TDownloadMultipart : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TDownloadMultipart(Forms &forms);
    ~TDownloadMultipart() override;

    QString UrlPassada;
    QString filename;
    QString Md5Passado;
    bool ForceStopDownload = false;
    bool DownloadedOnce = false;

    bool VerificaIntegridadeFirmware();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Lstatus = nullptr;
    QLabel *lvelocidade = nullptr;
    QLabel *ltempoEstimado = nullptr;
    // Under the bar, only while the server sends nothing: that the screen waits for it.
    QLabel *lAguardando = nullptr;
    QProgressBar *AbProgress = nullptr;
    rq::gui::ImageButton *BtContinuarMaisTarde = nullptr;
    rq::gui::ImageButton *Btcontinuar = nullptr;
    QLabel *Tamanho = nullptr;
    QTimer *iniciaprocesso = nullptr;
    QTimer *Tempo = nullptr;

    // Handlers.
    void iniciaprocessoTimer();
    void TempoTimer();
    void BtContinuarMaisTardeClick();

    // The resume state's full path.
    QString stateFile() const;
    // The transfer of this showing, while one runs.
    const TUMPDownloader *downloader() const { return m_downloader.get(); }

  protected:
    void FormShow() override;

  private:
    void pruneStaleState();
    void showFigures();
    void endCorrupted();
    void endFailed(rq::download::Failure failure);
    void endWith(rq::core::DownloadFailure failure);
    void finish(bool success);

    bool alreadykicked = false;
    quint32 tempoinicio = 0;
    std::unique_ptr<TUMPDownloader> m_downloader;
};
