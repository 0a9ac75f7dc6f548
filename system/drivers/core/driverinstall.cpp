/*
 * Builds the driver screen's pnputil line, chooses packages by system name and path, and formats
 * its progress count and bar maximum.
 */
#include "system/drivers/core/driverinstall.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

QString PnputilCommand(const QString &win32Dir, const QString &package)
{
    return win32Dir + u"pnputil.exe"_s + u" -a "_s + u'"' + package + u'"';
}

bool FitsCommandLine(const QString &package)
{
    return !package.contains(u'"') && !package.contains(u'\r') && !package.contains(u'\n');
}

bool ShouldAddPackage(const QString &osName, const QString &package)
{
    return osName != u"Windows 7"_s || package.contains(u"win7"_s, Qt::CaseSensitive);
}

QString DriverInstallerName(bool windows64)
{
    return windows64 ? u"dpinst64.exe"_s : u"dpinst.exe"_s;
}

QString DriverProgressText(qsizetype done, qsizetype packages)
{
    return u"Instalando driver "_s + QString::number(done) + u'/' + QString::number(packages - 1);
}

int DriverBarMaximum(qsizetype packages)
{
    // Five packages give a maximum of 4, while one package or none give 1.
    return int(qMax<qsizetype>(1, packages - 1));
}

} // namespace rq::core
