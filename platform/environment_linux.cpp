#include "platform/environment.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <ctime>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

#ifndef RQ_PROGRAM_FILES_FALLBACK
#define RQ_PROGRAM_FILES_FALLBACK "/opt"
#endif
#ifndef RQ_WINDOWS_FALLBACK
#define RQ_WINDOWS_FALLBACK "/opt/RaverizivaQuelmora/windows"
#endif

namespace rq::env {
namespace {

QString raw(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

QString homeFolder()
{
    const QString home = raw("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

QString withoutTrailingDelim(QString path)
{
    while (path.size() > 1 && path.endsWith(PathDelim))
        path.chop(1);
    return path;
}

} // namespace

QString variable(const QString &name)
{
    const QString value = raw(name.toLocal8Bit().constData());
    if (!value.isEmpty())
        return value;
    if (name.compare(u"ProgramFiles"_s, Qt::CaseInsensitive) == 0)
        return QStringLiteral(RQ_PROGRAM_FILES_FALLBACK);
    if (name.compare(u"temp"_s, Qt::CaseInsensitive) == 0 ||
        name.compare(u"tmp"_s, Qt::CaseInsensitive) == 0) {
        // Windows gives every user a temporary folder of their own; /tmp is everybody's,
        // and what the programs leave there (update archives they install, tools they
        // run, folders they delete) must not be someone else's to choose.
        const QString tmpdir = raw("TMPDIR");
        return withTrailingDelim(tmpdir.isEmpty() ? u"/tmp"_s : tmpdir) + u"rq-temp-"_s +
               QString::number(::geteuid());
    }
    return {};
}

QString specialFolder(int folder)
{
    switch (folder) {
    case LocalAppData: {
        const QString xdg = raw("XDG_DATA_HOME");
        if (!xdg.isEmpty())
            return withoutTrailingDelim(xdg);
        const QString home = homeFolder();
        return home.isEmpty() ? QString() : home + u"/.local/share"_s;
    }
    case Windows: {
        const QString windir = raw("windir");
        return withoutTrailingDelim(windir.isEmpty() ? QStringLiteral(RQ_WINDOWS_FALLBACK) : windir);
    }
    default:
        return {};
    }
}

QString sysroot()
{
    const QString root = raw("RQ_SYSROOT");
    return root.isEmpty() ? u"/"_s : root;
}

QString sysPath(const QString &relative)
{
    return withTrailingDelim(sysroot()) + relative;
}

QString deviceRoot()
{
    const QString root = raw(DeviceRootVariable);
    return root.isEmpty() ? sysroot() : root;
}

bool simulatedDevices()
{
    return !isMachineRoot(deviceRoot());
}

bool isMachineRoot(const QString &root)
{
    return QDir::cleanPath(root) == u"/"_s || QFileInfo(root).canonicalFilePath() == u"/"_s;
}

QString testWorld()
{
    return raw(TestWorldVariable);
}

QString withTrailingDelim(const QString &path)
{
    // An empty path stays empty: turning it into "/" would make the root of the
    // machine out of a folder that was never formed.
    if (path.isEmpty())
        return {};
    QString result = withoutTrailingDelim(path);
    if (!result.endsWith(PathDelim))
        result += PathDelim;
    return result;
}

void readTimeZoneOnce()
{
    // The same file that an unset TZ stands for: the zone does not change, nor does what
    // Qt reports as the system's zone.
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

} // namespace rq::env
