#pragma once

#include "system/downloads/downloadloop.h"
#include "system/gui/pageform.h"

#include <QList>
#include <QStringList>

#include <memory>

class QProgressBar;
class QTimer;
class TDownloader;

// The self-update page, the first page of every run: half a second after it is shown
// it asks whether newer archives of the assistant exist; when some do, it downloads
// them into the work folder and hands over to the self-updater, else the welcome page
// follows.
class TUpdateSystem : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TUpdateSystem(Forms &forms);
    ~TUpdateSystem() override;

    void AddUrl(const QString &url) { aUrl << url; }
    void AddLocalSalvar(const QString &folder) { aLocalSalvar << folder; }
    // The update archives are RAR archives that the self-updater unpacks, so what
    // these three collect is never read here.
    void AddDescompDirSimNao(bool DescompDirSimNao) { aDescompDirSimNao << DescompDirSimNao; }
    void AddExtrairParaSubDir(bool ExtrairParaSubDir) { AExtrairParaSubDir << ExtrairParaSubDir; }
    void AddProgressoGeralTitulo(const QString &ProgressoGeralTitulo)
    {
        aProgressoGeralTitulo << ProgressoGeralTitulo;
    }
    void ZeraParm();

    QTimer *updater = nullptr;
    bool Inicializado = false;
    QStringList aUrl;
    QStringList aLocalSalvar;

    QLabel *Label2 = nullptr;
    QLabel *latualizacoes = nullptr;
    QLabel *progressoGeral = nullptr;
    QProgressBar *AbProgress = nullptr;
    QLabel *ProgressoItem = nullptr;
    QProgressBar *AbProgressItem = nullptr;

    void updaterTimer();

  protected:
    void FormShow() override;

  private:
    void DownloadUpdates();
    void DownloadProgress(TDownloader *sender);
    rq::gui::DownloadDisplay display();

    std::unique_ptr<TDownloader> Downloader;
    QList<bool> aDescompDirSimNao;
    QList<bool> AExtrairParaSubDir;
    QStringList aProgressoGeralTitulo;
};
