/*
 * Builds every shared name by adding to systemName() and every folder by joining an input path, a
 * name and a separator. folders() derives the subfolders from the four base folders it builds.
 * makeFolder chooses between creating a folder as the user's own below "temp" and a plain mkpath.
 * machineFolders reads the environment and, through readSerialNumber and TWMI, the serial number,
 * then passes them all to folders().
 */
#include "shared/layout.h"

#include "shared/UWMI.h"

#include "platform/environment.h"
#include "platform/files.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;
using rq::env::PathDelim;

namespace rq::layout {

QString systemName()
{
    return u"RaverizivaQuelmora"_s;
}

QString assistantExeName()
{
    return systemName() + u".exe"_s;
}

QString registryHive()
{
    return u"SOFTWARE\\"_s + systemName();
}

QString registryHiveDrivers()
{
    return u"Setup\\Drivers"_s;
}

QString registryHiveClientData()
{
    return u"ClientData"_s;
}

QString registryHiveUpdates()
{
    return u"UpdateVersions"_s;
}

QString registryHiveDownload()
{
    return u"UpdateDownloads"_s;
}

QString programFolder(const QString &programFiles)
{
    return programFiles + PathDelim + systemName() + PathDelim;
}

QString dataFolder(const QString &localAppData)
{
    return localAppData + PathDelim + systemName() + PathDelim;
}

QString tempFolder(const QString &temp)
{
    return temp + PathDelim + systemName() + PathDelim;
}

QString workFolder(const QString &temp, const QString &serialNumber)
{
    // An empty serial would otherwise make the work folder "temp" itself.
    if (serialNumber.isEmpty())
        return {};
    return temp + PathDelim + serialNumber + PathDelim;
}

Folders folders(const QString &temp, const QString &programFiles, const QString &localAppData,
                const QString &serialNumber)
{
    Folders f;
    f.tempDir = tempFolder(temp);
    f.imgDir = f.tempDir + u"ImageCache"_s + PathDelim;
    f.execPath = programFolder(programFiles);
    f.dataDir = dataFolder(localAppData);
    f.isoDir = f.dataDir + u"Firmwares"_s + PathDelim;
    f.updatePath = f.dataDir + u"SoftwareUpdate"_s + PathDelim;
    f.driverDir = f.dataDir + u"SoftwareDrivers"_s + PathDelim;
    f.hiddenDir = workFolder(temp, serialNumber);
    // softRewritersDir stays empty whenever there is no work folder, so it never points into
    // "temp" directly.
    if (!f.hiddenDir.isEmpty())
        f.softRewritersDir = f.hiddenDir + u"SoftRewriters"_s + PathDelim;
    return f;
}

void makeFolder(const QString &folder, const QString &temp)
{
    // The separator after the cleaned temp path keeps a sibling such as "temp2" from counting as
    // below "temp". An empty temp always leads to a plain mkpath.
    const QString below = QDir::cleanPath(temp) + PathDelim;
    if (!temp.isEmpty() && QDir::cleanPath(folder + PathDelim).startsWith(below))
        files::makeOwnFolder(temp, folder);
    else
        QDir().mkpath(folder);
}

bool isOwnWorkFolder(const QString &hiddenDir, const QString &temp)
{
    // Either path being empty answers false without asking the file system.
    return !hiddenDir.isEmpty() && !temp.isEmpty() && files::isOwnFolder(temp, hiddenDir);
}

QString readSerialNumber()
{
    // TWMI is built outside the try, so a failure to connect reaches the caller; only errors
    // raised while querying are caught below. When several rows come back, the last row's value
    // stays.
    TWMI wmi; // an unreachable service is the caller's to handle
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

Folders machineFolders()
{
    const QString serial = readSerialNumber();
    return folders(env::variable(u"temp"_s), env::variable(u"ProgramFiles"_s),
                   env::specialFolder(env::LocalAppData), serial);
}

} // namespace rq::layout
