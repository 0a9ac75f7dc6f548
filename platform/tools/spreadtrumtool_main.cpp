// CmdDloader.exe and UpgradeDownload.exe: the stand-ins of Spreadtrum's flashing tools,
// one program built under both names. The assistant knows nothing of the real tools but
// their command line ("-C -pac "<file>" -port <port>"), their process names and that
// they end once the flashing is over; so the stand-in flashes nothing, and what a run
// does is a script.
//
// The script is the file "<its own file name>.script" beside it, one step a line (blank
// lines and lines starting with "#" are skipped):
//   print <text>           a line on standard output
//   sleep <ms>             stays running
//   wait-port <ms>         waits until the port given after "-port" is among the machine's
//                          serial ports (at once without one); ends with 2 after <ms>
//   wait-file <path> <ms>  waits until the file exists; ends with 124 after <ms>
//   start <program> [arguments]
//                          starts a program of its own folder (or a path) and goes on
//   exit <code>            ends with that code; after the last step it ends with 0
// Without a script it plays the tool on its own, as in the demo: it waits up to half an
// hour for the device's port, "flashes" for 100 seconds, then ends with 0.
//
// Every run appends what it sees to "<its own file name>.record" beside it, each line
// beginning with its pid:
//   <pid> started <window state> <working folder>
//   <pid> arg <argument>        one line per argument, in order
//   <pid> port <port>           the awaited port is there
//   <pid> exit <code>
#include "platform/process.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int PollMs = 100;

QString g_recordFile;

void record(const QString &what)
{
    QFile file(g_recordFile);
    if (file.open(QIODevice::Append))
        file.write(QByteArray::number(qint64(::getpid())) + ' ' + what.toUtf8() + '\n');
}

int finish(int code)
{
    record(u"exit %1"_s.arg(code));
    return code;
}

// The demo's part, as a script.
const char DemoScript[] = "wait-port 1800000\n"
                          "sleep 100000\n"
                          "exit 0\n";

// Whether the machine lists `port` among its serial ports. The port is what the
// assistant found there: the device path here, or a Windows number ("7" for COM7).
bool portListed(const QString &port)
{
    try {
        rq::Registry registry(rq::Registry::Root::LocalMachine, rq::Registry::Access::Read);
        if (!registry.openKey(u"hardware\\devicemap\\serialcomm"_s, false))
            return false;
        for (const QString &name : registry.valueNames()) {
            const QString listed = registry.readString(name);
            if (listed.compare(port, Qt::CaseInsensitive) == 0 ||
                listed.compare(u"COM"_s + port, Qt::CaseInsensitive) == 0)
                return true;
        }
    } catch (const std::exception &) {
    }
    return false;
}

// Polls `ready` until it holds or `timeoutMs` have passed.
template<typename Ready> bool waitUntil(int timeoutMs, Ready ready)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(PollMs);
    }
    return true;
}

QString portArgument(const QStringList &arguments)
{
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i].compare(u"-port"_s, Qt::CaseInsensitive) == 0)
            return arguments[i + 1];
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString folder = QFileInfo(self).path();
    g_recordFile = self + u".record"_s;

    const QString state = qEnvironmentVariable(rq::WindowStateVariable, u"normal"_s);
    record(u"started "_s + state + u' ' + QDir::currentPath());
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &argument : arguments)
        record(u"arg "_s + argument);

    QByteArray script = DemoScript;
    QFile scriptFile(self + u".script"_s);
    if (scriptFile.exists()) {
        if (!scriptFile.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: the script cannot be read\n", argv[0]);
            return finish(1);
        }
        script = scriptFile.readAll();
    }

    for (const QByteArray &raw : script.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QString step = line.section(u' ', 0, 0);
        const QString rest = line.section(u' ', 1).trimmed();
        const QStringList fields = rest.split(u' ', Qt::SkipEmptyParts);
        if (step == u"print"_s) {
            std::printf("%s\n", rest.toLocal8Bit().constData());
            std::fflush(stdout);
        } else if (step == u"sleep"_s) {
            QThread::msleep(rest.toULong());
        } else if (step == u"wait-port"_s) {
            const QString port = portArgument(arguments);
            if (!port.isEmpty()) {
                if (!waitUntil(rest.toInt(), [&port] { return portListed(port); }))
                    return finish(2);
                record(u"port "_s + port);
            }
        } else if (step == u"wait-file"_s && fields.size() == 2) {
            if (!waitUntil(fields[1].toInt(), [&fields] { return QFile::exists(fields[0]); }))
                return finish(124);
        } else if (step == u"start"_s && !fields.isEmpty()) {
            const QString program = fields[0].contains(u'/') ? fields[0] : QDir(folder).filePath(fields[0]);
            if (!rq::startNoWait(rq::StartInfo::withArguments(program, fields.mid(1), folder)))
                std::fprintf(stderr, "%s: %s cannot be started\n", argv[0],
                             fields[0].toLocal8Bit().constData());
        } else if (step == u"exit"_s) {
            return finish(rest.toInt());
        } else {
            std::fprintf(stderr, "%s: unknown step: %s\n", argv[0], line.toLocal8Bit().constData());
            return finish(1);
        }
    }
    return finish(0);
}
