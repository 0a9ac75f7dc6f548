#pragma once

// The names and folders that the assistant and the self-updater both build. The two
// programs never talk to each other except through these folders and registry keys,
// so each builds them here, from the same names in the same way.

#include <QString>

namespace rq::layout {

// "RaverizivaQuelmora": the name of the program folder, the data folder, the registry
// key and the assistant's executable.
QString systemName();
// systemName() + ".exe", what the self-updater ends and starts again.
QString assistantExeName();

// The program's key below the current user's root: "SOFTWARE\" + systemName().
QString registryHive();
// Subkeys of registryHive().
QString registryHiveDrivers();    // "Setup\Drivers"
QString registryHiveClientData(); // "ClientData"
QString registryHiveUpdates();    // "UpdateVersions": one value per installed update archive
QString registryHiveDownload();   // "UpdateDownloads"

// Every folder ends with the path separator. The inputs are the texts they are formed
// from, as read (an unreadable one is empty):
QString programFolder(const QString &programFiles); // the "ProgramFiles" variable
QString dataFolder(const QString &localAppData);    // the local application data folder
QString tempFolder(const QString &temp);            // the "temp" variable
// The work folder is named after the machine's serial number. Without one there is no
// work folder: the answer is empty, and nothing may be made, read or deleted in its
// place (least of all the "temp" folder itself).
QString workFolder(const QString &temp, const QString &serialNumber);

struct Folders
{
    QString tempDir;          // "temp"/RaverizivaQuelmora/
    QString imgDir;           // tempDir + "ImageCache/"
    QString execPath;         // the program folder
    QString dataDir;          // the per-user data folder
    QString isoDir;           // dataDir + "Firmwares/"
    QString updatePath;       // dataDir + "SoftwareUpdate/"
    QString driverDir;        // dataDir + "SoftwareDrivers/"
    QString hiddenDir;        // the work folder; empty without a serial number
    QString softRewritersDir; // hiddenDir + "SoftRewriters/"; empty without a work folder
};

Folders folders(const QString &temp, const QString &programFiles, const QString &localAppData,
                const QString &serialNumber);

// Makes one folder of the layout with its parents. A folder below the temporary folder
// `temp` (the "temp" variable) is made, with "temp" itself and the folders between, as
// the user's own, and a link, a file or another user's folder in its way raises
// rq::files::ForeignFolderError: another user could otherwise choose what the programs
// unpack, run or delete there. Any other failure is left to the step that needs the
// folder.
void makeFolder(const QString &folder, const QString &temp);

// Whether the work folder `hiddenDir`, and "temp" above it, are the user's own and
// nobody else's to write to, so that what lies there was left by the user's programs.
bool isOwnWorkFolder(const QString &hiddenDir, const QString &temp);

// The machine's serial number as the management service gives it ("SELECT
// SerialNumber FROM Win32_OperatingSystem", the last row read). Throws rq::OleError
// when the service cannot be reached; a failure while reading the rows leaves what was
// read by then, usually an empty text.
QString readSerialNumber();

// folders() from this machine: the environment, the local application data folder and
// the serial number. Throws as readSerialNumber() does.
Folders machineFolders();

} // namespace rq::layout
