// diskpart /s <script>      (also "/s: <script>", "/s:<script>", "-s")
//
// Runs a script of disk commands (diskpartscript.h) on USB sticks through the volume
// layer, which refuses every disk but a removable USB disk. A relative script path is
// taken from the working folder. The path is the rest of the command line, so one with
// blanks in it arrives whole even when it was not quoted.
//
// The whole script is read before anything runs: a script with a mistake changes nothing.
// Exit code: 0 when every command succeeded; 1 for a wrong command line, 2 for a mistake
// in the script, 3 when the script cannot be read, 4 when a command failed (the commands
// before it stay done, as with the Windows tool), 5 for a command that needs a selected
// volume when none is.
//
// Every run appends to "<its own file name>.record" beside it, each line led by its pid:
// "started <window state> <folder>", "arg <argument>" per argument, and "exit <code>".
// The scripts it ran are so known after their folder is gone.
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/tools/diskpartscript.h"
#include "platform/tools/standin.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using rq::diskpart::Command;

namespace {

void print(std::FILE *to, const QString &text)
{
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
    std::fflush(to);
}

int usage(const QString &why)
{
    print(stderr, why);
    print(stderr, u"Usage: DISKPART /S <script file>"_s);
    return 1;
}

// The script's path from the arguments, or empty when they do not name one.
QString scriptPath(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return {};
    const QString first = arguments.front();
    const QString option = first.left(2).toLower();
    if (option != u"/s"_s && option != u"-s"_s)
        return {};
    QStringList rest = arguments.mid(1);
    QString attached = first.mid(2);
    if (attached.startsWith(u':'))
        attached.remove(0, 1);
    if (!attached.isEmpty())
        rest.prepend(attached);
    return rest.join(u' ');
}

void run(const Command &command, std::optional<rq::volumes::Selection> &selected)
{
    if (command.kind == Command::Kind::SelectVolume) {
        selected = rq::volumes::select(command.letter);
        print(stdout, u"Volume %1 is the selected volume."_s.arg(command.letter));
        return;
    }
    if (!selected)
        throw std::logic_error("no volume selected");
    switch (command.kind) {
    case Command::Kind::Clean:
        rq::volumes::clean(*selected);
        print(stdout, u"DiskPart succeeded in cleaning the disk."_s);
        break;
    case Command::Kind::CreatePartitionPrimary:
        rq::volumes::createPrimaryPartition(*selected, command.sizeMb);
        print(stdout, u"DiskPart succeeded in creating the specified partition."_s);
        break;
    case Command::Kind::Format:
        rq::volumes::format(*selected,
                            command.fileSystem == u"NTFS"_s ? rq::volumes::FileSystem::Ntfs
                                                            : rq::volumes::FileSystem::Fat32,
                            command.label, command.quick);
        print(stdout, u"  100 percent completed\n\nDiskPart successfully formatted the volume."_s);
        break;
    case Command::Kind::AssignLetter:
        rq::volumes::assignLetter(*selected, command.letter);
        print(stdout, u"DiskPart successfully assigned the drive letter or mount point."_s);
        break;
    case Command::Kind::Active:
        rq::volumes::markActive(*selected);
        print(stdout, u"DiskPart marked the current partition as active."_s);
        break;
    case Command::Kind::SelectVolume:
        break;
    }
}

int runScript(const QStringList &arguments)
{
    const QString path = scriptPath(arguments);
    if (path.isEmpty())
        return usage(u"DiskPart runs scripts only: no script was named."_s);

    QFile file(QDir::current().absoluteFilePath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        print(stderr,
              u"DiskPart was unable to open or read the script file %1: %2"_s.arg(path, file.errorString()));
        return 3;
    }
    const rq::diskpart::Script script = rq::diskpart::parse(QString::fromUtf8(file.readAll()));
    if (!script.error.isEmpty()) {
        print(stderr,
              u"DiskPart found a mistake in the script %1, %2. Nothing was done."_s.arg(path, script.error));
        return 2;
    }

    std::optional<rq::volumes::Selection> selected;
    for (const Command &command : script.commands) {
        if (command.kind != Command::Kind::SelectVolume && !selected) {
            print(stderr,
                  u"There is no volume selected (line %1).\nPlease select a volume and try again."_s.arg(
                      command.line));
            return 5;
        }
        try {
            run(command, selected);
        } catch (const rq::Error &error) {
            print(stderr, u"DiskPart has encountered an error on line %1: %2."_s.arg(command.line)
                              .arg(error.message()));
            return command.kind == Command::Kind::SelectVolume ? 5 : 4;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    rq::standin::recordFile() = QCoreApplication::applicationFilePath() + u".record"_s;
    // One write, so that whoever reads the record sees the start with all its arguments
    // or not at all.
    const QStringList arguments = app.arguments().mid(1);
    QString started = u"started "_s + qEnvironmentVariable(rq::WindowStateVariable, u"normal"_s) + u' ' +
                      QDir::currentPath();
    const QString pid = QString::number(qint64(::getpid()));
    for (const QString &argument : arguments)
        started += u'\n' + pid + u" arg "_s + argument;
    rq::standin::record(started);
    return rq::standin::finish(runScript(arguments));
}
