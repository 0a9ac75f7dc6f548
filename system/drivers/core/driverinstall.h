#pragma once

#include <QString>
#include <QtGlobal>

// The driver screen's rules: the line that adds one driver package, which packages are
// added on which system, the driver installer's name and the progress texts.
namespace rq::core {

// The batch file that adds one package, in the per-user data folder.
inline const QString InstallDriverBatName = QStringLiteral("installdriver.bat");

// The one line of the batch file: the system folder's pnputil adding `package`, its
// path in double quotes so that blanks stay inside the one argument.
QString PnputilCommand(const QString &win32Dir, const QString &package);

// Whether `package` can stand in that line at all. A double quote would end the
// quoted argument early and a line break would start a second command of the batch
// file; neither can be part of a Windows file name, so such a path is no package.
bool FitsCommandLine(const QString &package);

// On "Windows 7" only the packages below a "win7" folder are added (the letters as
// written); on every other system each package is.
bool ShouldAddPackage(const QString &osName, const QString &package);

// "dpinst64.exe" on a 64-bit system, else "dpinst.exe".
QString DriverInstallerName(bool windows64);

// "Instalando driver <done>/<packages - 1>": the screen counts the packages from 0.
QString DriverProgressText(qsizetype done, qsizetype packages);

// The bar's maximum for `packages` packages, positions 0 to packages - 1. At least one,
// since a bar without steps turns into a busy indicator.
int DriverBarMaximum(qsizetype packages);

} // namespace rq::core
