#pragma once

#include "system/downloads/core/serverwait.h"
#include "system/downloads/downloadloop.h"
#include "system/gui/modalform.h"

#include <QList>
#include <QStringList>

#include <optional>

class QProgressBar;
class QTimer;
class TDownloader;

// The tool-archive screen: downloads a list of files and then unpacks every ZIP
// archive among them, with an overall bar and a bar for the file at hand. The caller
// fills the lists (ZeraParm, then one Add... call per list for each file) and shows
// it modally; the screen closes itself half a second after its work, without a word
// of what failed. A file that did not arrive or did not unpack is simply missing
// afterwards: the flow that needs it finds that out.
class TExtFiles : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TExtFiles(Forms &forms);
    ~TExtFiles() override;

    void ZeraParm();
    void AddUrl(const QString &Url);
    void AddLocalSalvar(const QString &LocalSalvar); // folder the file is saved into
    void AddDescompDirSimNao(bool DescompDirSimNao); // restore the archive's folders
    void AddProgressoGeralTitulo(const QString &ProgressoGeralTitulo);
    void AddExtrairParaSubDir(bool ExtrairParaSubDir); // into a folder named after the archive

    QLabel *Label1 = nullptr;
    QLabel *ProgressoItem = nullptr;
    QProgressBar *AbProgress = nullptr;
    QLabel *progressoGeral = nullptr;
    QProgressBar *AbProgressItem = nullptr;
    QTimer *FecharForm = nullptr;

    // Whether the last showing had every file, fetched then or already there (the
    // controller's IsConsoleDownloaded), and unpacked every archive among them.
    bool Completed() const { return m_completed; }

    // Handlers.
    void FormActivate();
    void AbUnzipArchiveProgress(int Progress);
    void FecharFormTimer();

  protected:
    void FormShow() override;
    void FormActivateOnce() override { FormActivate(); }

  private:
    void Inicializacao();
    // Each true when every file it dealt with came through.
    bool downloadPass();
    bool extractionPass();
    bool extractArchive(qsizetype index, const QString &fileName);
    void DownloaderProgress(TDownloader *sender);
    void DownloaderTick(TDownloader *sender);
    QString waitingText(TDownloader *sender);
    rq::gui::DownloadDisplay display();

    QStringList aUrl;
    QStringList aLocalSalvar;
    QList<bool> aDescompDirSimNao;
    QStringList aProgressoGeralTitulo;
    QList<bool> AExtrairParaSubDir;
    TDownloader *Downloader = nullptr;
    bool m_completed = false;
    // The silence of the file at hand, over the downloader's attempts.
    std::optional<rq::core::ServerWait> m_wait;
};
