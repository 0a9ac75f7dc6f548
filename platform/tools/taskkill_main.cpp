// taskkill [/T] [/F] /IM <image name> [/IM <image name> ...]
//
// Ends the processes of an executable name as the Windows tool does: /F at once, else
// by asking them to end; /T with all of their descendants. It never ends itself or the
// process that started it. Started in a test world, it ends only that world's processes
// (see processes.h). Exit code: 0 when processes were ended, 128 when no process
// matched, 1 for a wrong command line or when some process could not be ended.
#include "platform/processes.h"

#include <QFile>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void print(std::FILE *to, const QString &text)
{
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}

int invalid(const QString &why)
{
    print(stderr, u"ERROR: %1\nType \"TASKKILL /?\" for usage."_s.arg(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    bool tree = false;
    bool forced = false;
    QStringList names;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        const QString option = arg.mid(1).toUpper();
        if (!arg.startsWith(u'/') && !arg.startsWith(u'-'))
            return invalid(u"Invalid argument/option - '%1'."_s.arg(arg));
        if (option == u"T"_s) {
            tree = true;
        } else if (option == u"F"_s) {
            forced = true;
        } else if (option == u"IM"_s && i + 1 < argc) {
            names.append(QFile::decodeName(argv[++i]));
        } else {
            return invalid(u"Invalid argument/option - '%1'."_s.arg(arg));
        }
    }
    if (names.isEmpty())
        return invalid(u"Invalid syntax. /IM <image name> is required."_s);

    bool matched = false;
    int failed = 0;
    for (const QString &name : std::as_const(names)) {
        const rq::Termination done = rq::terminateProcesses(name, tree, forced, {qint64(::getppid())});
        if (done.matched.isEmpty()) {
            print(stderr, u"ERROR: The process \"%1\" not found."_s.arg(name));
            continue;
        }
        matched = true;
        failed += done.failed;
        for (const rq::ProcessInfo &info : done.ended) {
            print(stdout,
                  u"SUCCESS: The process \"%1\" with PID %2 (child process of PID %3) has been terminated."_s
                      .arg(info.exeName)
                      .arg(info.pid)
                      .arg(info.parentPid));
        }
    }
    if (!matched)
        return 128;
    return failed > 0 ? 1 : 0;
}
