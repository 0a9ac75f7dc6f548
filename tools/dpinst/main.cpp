// dpinst64.exe, dpinst.exe
//
// The demo installation's stand-in for the driver installer that is delivered beside
// the USB driver packages. On this platform the devices are served by the system's own
// drivers, so there is nothing to install: it names the driver packages (".inf" files)
// found below its own folder, records the run in "dpinst.log" beside itself and ends
// with 0, as the real installer ends once its packages are in place.
//
// Exit code: 0; 1 when the record cannot be written.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDir folder(QCoreApplication::applicationDirPath());
    QStringList packages;
    QDirIterator it(folder.path(), {u"*.inf"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        packages << folder.relativeFilePath(it.next());
    packages.sort();

    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString line =
        u"%1 %2: %3 pacote(s) de driver; os dispositivos USB usam os drivers do próprio sistema"_s.arg(
            QDateTime::currentDateTime().toString(Qt::ISODate), name, QString::number(packages.size()));
    if (!packages.isEmpty())
        line += u" ("_s + packages.join(u", "_s) + u')';
    std::printf("%s\n", line.toLocal8Bit().constData());

    QFile log(folder.filePath(u"dpinst.log"_s));
    if (!log.open(QIODevice::Append | QIODevice::Text) || log.write(line.toUtf8() + '\n') < 0) {
        std::fprintf(stderr, "%s: %s\n", name.toLocal8Bit().constData(),
                     log.errorString().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
