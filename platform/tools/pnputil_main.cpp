// pnputil -a <package.inf>
//
// Adds a driver package to the driver store of the Windows folder's system32
// (DriverStore/FileRepository), as the Windows tool does: every package gets a folder of
// its own, named after the file and its content, so that packages of the same name from
// different folders stay apart and adding one again changes nothing. Only the ".inf"
// itself is stored; the files it names are not looked at.
//
// Exit code: 0 when the package was added; 2 when the file does not exist; 1 for a wrong
// command line, a file that is not an ".inf", or a store that cannot be written.
#include "platform/environment.h"
#include "platform/wholefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

void print(std::FILE *to, const QString &text)
{
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}

int usage(const QString &why)
{
    print(stderr, why);
    print(stderr, u"Usage: pnputil -a <INF name>"_s);
    return 1;
}

int failed(const QString &why, int code)
{
    print(stdout, u"Adding the driver package failed : %1"_s.arg(why));
    print(stdout, u"\nTotal attempted:              1\nNumber successfully imported: 0"_s);
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const QString option = arguments.value(0).toLower();
    if (option != u"-a"_s && option != u"/a"_s)
        return usage(arguments.isEmpty()
                         ? u"No command was given."_s
                         : u"\"%1\" is not a command of this tool."_s.arg(arguments.value(0)));
    if (arguments.size() != 2)
        return usage(arguments.size() < 2
                         ? u"No driver package was named."_s
                         : u"Name one driver package, in double quotes when it has blanks."_s);

    const QFileInfo package(arguments[1]);
    print(stdout, u"Processing inf :            %1"_s.arg(package.fileName()));
    if (!package.isFile())
        return failed(u"The system cannot find the file specified (%1)."_s.arg(package.filePath()), 2);
    if (package.suffix().compare(u"inf"_s, Qt::CaseInsensitive) != 0)
        return failed(u"%1 is not a driver package (.inf file)."_s.arg(package.filePath()), 1);
    QFile source(package.filePath());
    if (!source.open(QIODevice::ReadOnly))
        return failed(u"%1 cannot be read: %2"_s.arg(package.filePath(), source.errorString()), 1);
    const QByteArray content = source.readAll();

    const QString windows = rq::env::specialFolder(rq::env::Windows);
    if (windows.isEmpty())
        return failed(u"The Windows folder is not known."_s, 1);
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    const QString folder = u"%1/system32/DriverStore/FileRepository/%2_%3"_s.arg(
        windows, package.fileName().toLower(), hash.left(16));
    if (!QDir().mkpath(folder))
        return failed(u"The driver store %1 cannot be written."_s.arg(folder), 1);
    try {
        rq::files::writeWhole(folder + u'/' + package.fileName(), content, rq::files::Durability::Synced);
    } catch (const rq::files::WriteError &error) {
        return failed(error.message(), 1);
    }

    print(stdout, u"Driver package added successfully."_s);
    print(stdout, u"\nTotal attempted:              1\nNumber successfully imported: 1"_s);
    return 0;
}
