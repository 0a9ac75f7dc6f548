#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdlib>
#include <functional>
#include <memory>

#include "system/gui/taskbar.h"
#include "system/report/ulog.h"

namespace rq::core {
enum class UrlCheck;
}

struct Forms;
class TWMI;
class QWidget;
class QTextEdit;

namespace rq::gui {
class PageForm;
}

namespace rq {
class Clock;
}

namespace rq::core {
struct DeviceFamily;
}

// The assistant's controller: a hidden object for the whole run. Its creation is the
// assistant's start-up (layout, fonts, databases, survey of the PC, version, test
// mode); it owns the folder and registry layout that the self-updater builds again
// from the same names, the chosen device's fields that the screens hand on to each
// other, and the services every screen calls.
class TUAPI : public QObject
{
    Q_OBJECT
  public:
    explicit TUAPI(Forms &forms);
    ~TUAPI() override;

    Forms &forms() const { return m_forms; }
    rq::Clock &clock() const;

    // --- Layout names, fixed at start-up (every folder ends with a separator) -----
    QString UrlServerRewriter() const { return FUrlServerRewriter; }
    QString UrlServerUpdate() const { return FUrlServerUpdate; }
    QString systemName() const { return FsystemName; }
    QString RegistryHive() const { return FregistryHive; }
    QString RegistryHiveDrivers() const { return FRegistryHiveDrivers; }
    QString RegistryHiveUpdates() const { return FregistryHiveUpdates; }
    QString RegistryHivedownload() const { return FRegistryHivedownload; }
    QString Tempdir() const { return FTempdir; }
    QString ImgDir() const { return FImgDir; }
    QString ExecPath() const { return FExecPath; }
    QString dataDir() const { return FdataDir; }
    QString ISODir() const { return FisoDir; }
    QString updatePath() const { return FUpdatePath; }
    QString DriverDir() const { return FdriverDir; }
    QString hiddenDir() const { return fHiddenDir; }
    QString SoftRewritersDir() const { return FSoftRewritersDir; }
    QString win32Dir() const { return fWin32Dir; }
    const QString AllDriverVersionName = QStringLiteral("V3");
    const QString fRegistryHiveClientData = QStringLiteral("ClientData");
    int MainSystemBaseVersion = 0;

    // --- Survey of the PC ---------------------------------------------------------
    TWMI *WMI() const { return FWMI.get(); }
    QString OSInfo() const { return FOSInfo; }
    bool IsWindows64() const { return Fiswindows64; }
    QString InfoCpu;
    QString InfoMemoria;
    QString InfoMemoriaFree;
    QString InfoDiscoCapacidade;
    QString InfoDiscoFree;
    QString InfoIp;
    QString InfoCidade;
    QString InfoEstado;
    QString ExecVersion() const { return FExecVersion; }
    quint32 FinitSystemTime = 0;
    bool IsHomologacao = false;

    // --- Client data -----------------------------------------------------------------
    QString ItemclientCpf() const { return FItemClientCpf; }
    QString ItemclientName() const { return FItemClientName; }
    QString ItemClientTelefone() const { return FitemClientTelefone; }
    QString ItemClientEmail() const { return FitemClientemail; }

    // --- The chosen device and the run's shared state ---------------------------------
    QString ItemModelo;
    QString ItemCodigo;
    QString ItemnomeImg;
    QString ItemIsoLink;
    int ItemBurnMode = 0;
    QString ItemChipset;
    QString ItemProductType;
    QString ItemMd5;
    QString ItemProductId;
    QString itemId;
    QString ItemIsoPlace;
    QString ItemPort;
    QString ItemTotalFirmwareDownloaded;
    QString RewriterName;
    QString RewriterParam;
    QString RewriterPlace;
    bool GoodEnd = false;
    bool restartSystem = false;
    int systemTypeSelected = 0;
    bool IsConsoleDownloaded = false;
    bool DownloadExecutadoComSucesso = false;
    bool LastDownloadPass = false;
    quint32 FInitFirwmareDownload = 0;
    QString Driverpath;
    quint32 ExitCode = 0;
    QString USbletter;
    QString notebookDriveNoPoint;
    bool isdownloadingFirmware = false;
    bool firmwaredownloadcanceled = false;

    QStringList AfilaDownload;
    QStringList AfilaDownloadMD5;
    QStringList UpdateSystemFile;
    QStringList UpdateSystemVersion;
    QStringList UpdateSystemSavePlace;
    QStringList UpdateSystemExtractDir;
    QStringList ArrayListOfDrivers;
    QList<QStringList> UsbExtructure;

    // --- Start-up ------------------------------------------------------------------------
    void FormCreate();
    void FormDestroy();
    QString GetEnvVarValue(const QString &name) const;
    QString GetSpecialFolder(int folder) const;
    QString ReturnHiddenDir();
    void LoadPrivateFonts();
    void UnloadPrivateFonts();
    void OpenDatabases();
    void CollectMachineInfo();
    QString GetFileVersionString(const QString &filePath) const;

    // --- Registry state ---------------------------------------------------------------
    bool GetIsCpfDone();
    void WriteRegistryClientInfo(const QString &CPF, const QString &nome, const QString &telefone,
                                 const QString &email);
    bool GetIsdriverAlreadyInstalled();
    void SetDriverInstalled();
    void LoadHomologacao();
    void DoHomologacao();

    // --- Run times -----------------------------------------------------------------------
    QString systemTotalTimeUp() const;
    // What the run report writes of this run beside its own values.
    RunFacts runFacts() const;
    QString SystemFirmwareDownloadTime() const;

    // --- Services ------------------------------------------------------------------------
    // Outside programs: ExitCode is 999 before every start and when a start fails.
    quint32 ExecuteAndWait(const QString &FileName, const QString &RunParameters, const QString &WorkingDir,
                           bool Hide);
    quint32 ExecuteNoWait(const QString &FileName, const QString &RunParameters, const QString &WorkingDir,
                          bool Hide);
    void KillRewriters();
    bool processExists(const QString &exeFileName);
    // False when the file could not be written; it then holds what it held before, so a
    // caller that runs what it wrote must not run it.
    bool CriaBatNoSlash(const QString &BATFileName, const QString &Command);
    bool RecursiveDelete(const QString &FullPath);

    // File searches below a folder; a missing folder raises.
    QString localizaArquivos(const QString &mainPath, const QString &aFile);
    QString GetRewriterHiddenPath(const QString &RewriterHidden);
    QString LocateFirmwareDeepDir(const QString &root, const QString &FileParam);
    void ReturnInfFilesonPath(const QString &mainPath);
    QString ReturnDaBinMtk();

    QString ExtractFileNameFromURL(const QString &url) const;
    // Whether the file at `url` is there to be fetched (CheckUrl), or what the check
    // learnt instead.
    bool CheckUrl(const QString &url);
    rq::core::UrlCheck UrlCheckOutcome(const QString &url);
    QString MD5File(const QString &FileName) const;

    // Devices and drives.
    bool IsanyQuelmoraConnected();
    // Whether a device of `family` is there, by its vendor ids.
    bool IsSpreadsTrumconnected(const rq::core::DeviceFamily &family);
    bool Verify_BurnModeRockchip(const rq::core::DeviceFamily &family);
    bool DetectAnyPendrive();

    // Message boxes over the stage.
    bool MsgPadrao(const QString &aTexto, bool SimNao);
    bool MsgPadrao(const QString &aTexto, bool SimNao, const QString &aBoldText);
    bool MsgPadraoSimNao(const QString &aTexto);
    void MakeItBold(QTextEdit *re, QWidget *apanel, const QString &aString, int Ajuste);

    bool IsValidEmail(const QString &Value) const;
    void Delay(int Milliseconds);
    void WorkMsTaskBar(rq::gui::TaskBar::State Estado, bool PiscaTaskBar, qint64 PosicaoInicial,
                       qint64 PosicaoFinal);
    void ReturnBegining(rq::gui::PageForm *Screen);
    // The self-update check: true when the maker lists an archive of the assistant newer
    // than the one installed; the self-update screen's lists and the local update list
    // then hold the newer archives.
    bool CheckRenvolt();
    void LoadUpdateList(const QString &replyFile);
    QStringList ReadListField(const QString &line) const;
    void AddUpdateEntry(const QString &file, const QString &version, const QString &savePlace,
                        const QString &extractDir);

    // The end of every run but the hand-over to the self-updater. Returns to its caller,
    // which must start nothing further.
    void FecharSistema();

    // --- The choice of a model and the run after it --------------------------------------
    // Lists into the picture-cache dialog the picture URLs of the rows of `devices`
    // whose cache file is missing, once per row; true when it listed any. Leaves the
    // query past its last row.
    bool PrecacheImgs();
    // The catalogue id of the model whose serial-number suffix is the last five
    // characters of `Radical`, as text; empty when none is.
    QString ReturnIdFromRadical(const QString &Radical);
    // The TV records of the maker's web service (tvcatalogue.h), or "0" when the call
    // failed in any way.
    QString UpdateDataBaseTvs();
    // The run after a model is confirmed: drivers, flashing tool, firmware, then the
    // flow of the current row's family.
    void KickOffMainProcess();
    // Ends the process at once, without returning to the message loop. Only a run that
    // has already been ended calls it, where the caller cannot return. Tests replace it.
    std::function<void(int exitCode)> EndProcess = [](int exitCode) { std::exit(exitCode); };

    rq::gui::TaskBar *Vxtaskbar = &rq::gui::TaskBar::desktop();

  private:
    // The firmware download queue; false when the run was ended.
    void BuildDownloadQueue();
    bool DownloadFirmwareFiles();
    bool downloadEntry(qsizetype index);
    void installDriversAndTool();
    void dispatchFamily(const rq::core::DeviceFamily &family);
    void placeTool(const rq::core::DeviceFamily &family);
    void waitForUnplug(int pauseMs);
    void endRunOnce();

    bool hasDevice(const QStringList &vendorIds);
    bool showMessage(const QString &aTexto, bool SimNao, const QString *aBoldText);
    void buildLayout();
    void createFolders();

    Forms &m_forms;

    QString FUrlServerRewriter;
    QString FUrlServerUpdate;
    QString FsystemName;
    QString FregistryHive;
    QString FRegistryHiveDrivers;
    QString FregistryHiveUpdates;
    QString FRegistryHivedownload;
    QString FTempdir;
    QString FImgDir;
    QString FExecPath;
    QString FdataDir;
    QString FisoDir;
    QString FUpdatePath;
    QString FdriverDir;
    QString fHiddenDir;
    QString FSoftRewritersDir;
    QString fWin32Dir;

    std::unique_ptr<TWMI> FWMI;
    QString FOSInfo;
    bool Fiswindows64 = false;
    QString FExecVersion;

    QString FItemClientCpf;
    QString FItemClientName;
    QString FitemClientTelefone;
    QString FitemClientemail;

    QList<int> m_fontIds;
};
