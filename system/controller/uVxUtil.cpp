// The controller's creation: the assistant's start-up, in the order the rest of the
// run relies on. A step without a handler of its own ends the start-up where it
// fails; the error box shows why, and the objects created after the controller still
// come to life, so the window appears and the user can end the run.

#include "system/controller/uVxUtil.h"

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/fileversion.h"
#include "shared/UWMI.h"
#include "shared/layout.h"
#include "system/catalogue/core/udm.h"
#include "system/gui/application.h"
#include "system/startup/forms.h"

using namespace Qt::Literals::StringLiterals;

TUAPI::TUAPI(Forms &forms)
    : m_forms(forms)
{
    rq::gui::Application::Guard([this] { FormCreate(); });
}

TUAPI::~TUAPI()
{
    FormDestroy();
}

rq::Clock &TUAPI::clock() const
{
    return *m_forms.clock;
}

void TUAPI::FormDestroy()
{
    UnloadPrivateFonts();
}

void TUAPI::buildLayout()
{
    const QString server = m_forms.endpoints.downloadServer;
    FUrlServerRewriter = server + u"/quelmora/rewriter/"_s;
    FUrlServerUpdate = server + u"/quelmora/updates/"_s;
    FsystemName = rq::layout::systemName();
    FregistryHive = rq::layout::registryHive();
    FRegistryHiveDrivers = rq::layout::registryHiveDrivers();
    FregistryHiveUpdates = rq::layout::registryHiveUpdates();
    FRegistryHivedownload = rq::layout::registryHiveDownload();

    // The self-updater builds the same folders from the same names.
    const rq::layout::Folders folders =
        rq::layout::folders(GetEnvVarValue(u"temp"_s), GetEnvVarValue(u"ProgramFiles"_s),
                            GetSpecialFolder(rq::env::LocalAppData), {});
    FTempdir = folders.tempDir;
    FImgDir = folders.imgDir;
    FExecPath = folders.execPath;
    FdataDir = folders.dataDir;
    FisoDir = folders.isoDir;
    FUpdatePath = folders.updatePath;
    FdriverDir = folders.driverDir;
}

void TUAPI::createFolders()
{
    // A folder that cannot be made is left to the step that needs it; one below "temp"
    // that is a link or another user's ends the start-up here, before anything is
    // unpacked, run or deleted in it.
    const QString temp = GetEnvVarValue(u"temp"_s);
    for (const QString &folder :
         {FSoftRewritersDir, FTempdir, FImgDir, FisoDir, FdataDir, fHiddenDir, FdriverDir}) {
        if (!folder.isEmpty())
            rq::layout::makeFolder(folder, temp);
    }
}

void TUAPI::FormCreate()
{
    buildLayout();

    // The work folder is named after the machine's serial number; without one there is
    // no work folder, and nothing is ever made or deleted in its place.
    const rq::layout::Folders work =
        rq::layout::folders(GetEnvVarValue(u"temp"_s), GetEnvVarValue(u"ProgramFiles"_s),
                            GetSpecialFolder(rq::env::LocalAppData), ReturnHiddenDir());
    fHiddenDir = work.hiddenDir;
    FSoftRewritersDir = work.softRewritersDir;
    MainSystemBaseVersion = 1000;
    createFolders();
    try {
        LoadPrivateFonts();
    } catch (...) {
    }
    OpenDatabases();
    m_forms.dm->radical.Open();
    if (!FSoftRewritersDir.isEmpty())
        RecursiveDelete(FSoftRewritersDir);

    FWMI = std::make_unique<TWMI>();
    FWMI->GetOSInfo();
    FOSInfo = FWMI->Caption() + u" - "_s + QString::number(FWMI->AddressWidth()) + u" bits"_s;
    Fiswindows64 = FWMI->AddressWidth() == 64;

    CollectMachineInfo();
    FinitSystemTime = clock().tickCount();
    fWin32Dir = GetSpecialFolder(rq::env::Windows) + (Fiswindows64 ? u"/SysNative/"_s : u"/system32/"_s);
    FExecVersion = GetFileVersionString(rq::runningProgramFile());
    LoadHomologacao();
}

void TUAPI::OpenDatabases()
{
    Tdm *dm = m_forms.dm;
    dm->adoConnBase.SetConnectionString(Tdm::ConnectionString(FdataDir, Tdm::CatalogueFileName));
    dm->adoLogConn.SetConnectionString(Tdm::ConnectionString(FdataDir, Tdm::ReportFileName));
    dm->adoConnBase.Open();
    dm->adoLogConn.Open();
}

QString TUAPI::GetEnvVarValue(const QString &name) const
{
    return rq::env::variable(name);
}

QString TUAPI::GetSpecialFolder(int folder) const
{
    return rq::env::specialFolder(folder);
}

QString TUAPI::ReturnHiddenDir()
{
    return rq::layout::readSerialNumber(); // a failure to reach the service is not caught here
}

QString TUAPI::GetFileVersionString(const QString &filePath) const
{
    return rq::fileVersion(filePath);
}

QString TUAPI::systemTotalTimeUp() const
{
    return QString::number(rq::ticksBetween(FinitSystemTime, clock().tickCount()) / 1000);
}

RunFacts TUAPI::runFacts() const
{
    return {
        .version = ExecVersion(),
        .os = OSInfo(),
        .ip = InfoIp,
        .cpu = InfoCpu,
        .memory = InfoMemoria,
        .memoryFree = InfoMemoriaFree,
        .diskCapacity = InfoDiscoCapacidade,
        .diskFree = InfoDiscoFree,
        .city = InfoCidade,
        .state = InfoEstado,
        .clientName = ItemclientName(),
        .clientCpf = ItemclientCpf(),
        .clientPhone = ItemClientTelefone(),
        .clientEmail = ItemClientEmail(),
        .productId = ItemProductId,
        .chipset = ItemChipset,
        .model = ItemModelo,
        .totalTime = systemTotalTimeUp(),
        .firmwareDownloaded = ItemTotalFirmwareDownloaded,
        .firmwareDownloadTime = SystemFirmwareDownloadTime(),
        .machine = WMI(),
    };
}

QString TUAPI::SystemFirmwareDownloadTime() const
{
    if (FInitFirwmareDownload == 0)
        return u"0"_s;
    return QString::number(rq::ticksBetween(FInitFirwmareDownload, clock().tickCount()) / 1000);
}
