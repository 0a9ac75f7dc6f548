// The controller's creation: the assistant's start-up, in the order the rest of the
// run relies on. A step without a handler of its own ends the start-up where it
// fails; the error box shows why, and the objects created after the controller still
// come to life, so the window appears and the user can end the run.

#include "uVxUtil.h"

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/fileversion.h"
#include "shared/UWMI.h"
#include "system/catalogue/udm.h"
#include "system/startup/TApplication.h"
#include "system/startup/forms.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;
using rq::env::PathDelim;

TUAPI::TUAPI(Forms &forms)
    : m_forms(forms)
{
    rq::gui::TApplication::Guard([this] { FormCreate(); });
}

TUAPI::~TUAPI()
{
    FormDestroy();
}

rq::Clock &TUAPI::clock() const
{
    return m_forms.clock ? *m_forms.clock : rq::Clock::system();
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
    FsystemName = u"RaverizivaQuelmora"_s;
    FregistryHive = u"SOFTWARE\\"_s + FsystemName;
    FRegistryHiveDrivers = u"Setup\\Drivers"_s;
    FregistryHiveUpdates = u"UpdateVersions"_s;
    FRegistryHivedownload = u"UpdateDownloads"_s;

    const QString temp = GetEnvVarValue(u"temp"_s);
    FTempdir = temp + PathDelim + FsystemName + PathDelim;
    FImgDir = FTempdir + u"ImageCache"_s + PathDelim;
    FExecPath = GetEnvVarValue(u"ProgramFiles"_s) + PathDelim + FsystemName + PathDelim;
    FdataDir = GetSpecialFolder(rq::env::LocalAppData) + PathDelim + FsystemName + PathDelim;
    FisoDir = FdataDir + u"Firmwares"_s + PathDelim;
    FUpdatePath = FdataDir + u"SoftwareUpdate"_s + PathDelim;
    FdriverDir = FdataDir + u"SoftwareDrivers"_s + PathDelim;
}

void TUAPI::createFolders()
{
    // A folder that cannot be made is left to the step that needs it.
    for (const QString &folder : {FSoftRewritersDir, FTempdir, FImgDir, FisoDir, FdataDir, fHiddenDir,
                                  FdriverDir}) {
        if (!folder.isEmpty())
            QDir().mkpath(folder);
    }
}

void TUAPI::FormCreate()
{
    buildLayout();

    // The work folder is named after the machine's serial number; without one there is
    // no work folder, and nothing is ever made or deleted in its place.
    const QString serial = ReturnHiddenDir();
    if (!serial.isEmpty()) {
        fHiddenDir = GetEnvVarValue(u"temp"_s) + PathDelim + serial + PathDelim;
        FSoftRewritersDir = fHiddenDir + u"SoftRewriters"_s + PathDelim;
    }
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
    TWMI wmi; // a failure to reach the service is not caught here
    QString serial;
    try {
        auto query = wmi.CreateQuery(u"SELECT SerialNumber FROM Win32_OperatingSystem"_s);
        while (query->Next())
            serial = query->WbemObject().property(u"SerialNumber"_s).toString();
    } catch (const std::exception &) {
        // what was read so far stands
    }
    return serial;
}

QString TUAPI::GetFileVersionString(const QString &filePath) const
{
    return rq::fileVersion(filePath);
}

QString TUAPI::systemTotalTimeUp() const
{
    return QString::number(rq::ticksBetween(FinitSystemTime, clock().tickCount()) / 1000);
}

QString TUAPI::SystemFirmwareDownloadTime() const
{
    if (FInitFirwmareDownload == 0)
        return u"0"_s;
    return QString::number(rq::ticksBetween(FInitFirwmareDownload, clock().tickCount()) / 1000);
}
