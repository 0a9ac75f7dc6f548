// CmdDloader.exe and UpgradeDownload.exe: the stand-ins of Spreadtrum's flashing tools,
// one program built under both names. The assistant knows nothing of the real tools but
// their command lines ("-C -pac "<file>" -port <port>" over a serial port, "-C -pac
// "<file>"" for the feature phones), their process names, that they end once the
// flashing is over, and a few texts of the console output; so the stand-in flashes
// nothing, and what a run does is a script.
//
// The script is the file "<its own file name>.script" beside it, one step a line (blank
// lines and lines starting with "#" are skipped):
//   print <text>           a line on standard output
//   write <text>           the text on standard output in one write, without a line
//                          break; \n, \r, \b (backspace), \t, \\ and \xHH stand for
//                          their characters (\x20 for a blank at either end)
//   drained <ms>           waits until everything written so far has been read from its
//                          output (at once where that is no pipe); ends with 124 after <ms>
//   sleep <ms>             stays running
//   wait-port <ms>         waits until the port given after "-port" is among the machine's
//                          serial ports (at once without one); ends with 2 after <ms>
//   wait-usb <ids> <ms>    waits until a USB device whose id holds one of the vendor ids
//                          (comma-separated, "VID_1782,VID_0BB4") is plugged in; ends
//                          with 2 after <ms>
//   wait-file <path> <ms>  waits until the file exists; ends with 124 after <ms>
//   start <program> [arguments]
//                          starts a program of its own folder (or a path) and goes on
//   exit <code>            ends with that code; after the last step it ends with 0
// Without a script it plays the tool on its own, as in the demo. Given a port, it waits
// up to half an hour for the device's port, "flashes" for 100 seconds, then ends with
// 0. Without one, as for a feature phone, it tells on its console that it waits for the
// device, waits up to half an hour for a Spreadtrum one on USB, loads the firmware and
// writes it for about a minute, and reports the download passed.
//
// Every run appends what it sees to "<its own file name>.record" beside it, each line
// beginning with its pid:
//   <pid> started <window state> <working folder>
//   <pid> arg <argument>        one line per argument, in order
//   <pid> port <port>           the awaited port is there
//   <pid> exit <code>
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/tools/standin.h"
#include "platform/wmi.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using rq::standin::finish;
using rq::standin::record;
using rq::standin::waitUntil;

// The demo's parts, as scripts.
const char DemoScript[] = "wait-port 1800000\n"
                          "sleep 100000\n"
                          "exit 0\n";

QByteArray featurePhoneDemoScript()
{
    QByteArray script = "print SPRD command-line download\n"
                        "print Detecting download device ...\n"
                        "wait-usb VID_1782,VID_0BB4 1800000\n"
                        "print Loading pac file ...\n"
                        "sleep 6000\n"
                        "print Downloading FDL1 ...\n"
                        "print Downloading FDL2 ...\n";
    for (const char *part : {"boot", "kernel", "modem", "dsp", "fixnv", "userdata", "resource", "system"}) {
        for (int percent = 25; percent <= 100; percent += 25)
            script += "print Downloading " + QByteArray(part) + " ... " + QByteArray::number(percent) +
                      "%\nsleep 1800\n";
    }
    return script + "print DownLoad Passed\nexit 0\n";
}

// The text of a "write" step: the escapes stand for their characters.
QByteArray unescaped(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'b':
            out += '\b';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            bool ok = false;
            const char value = char(in.mid(i + 1, 2).toUInt(&ok, 16));
            if (ok && i + 2 < in.size()) {
                out += value;
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        }
        default:
            out += c;
        }
    }
    return out;
}

void writeOut(const QByteArray &bytes)
{
    std::fflush(stdout);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

// Whether what it wrote has all been read: the pipe behind standard output is empty.
bool outputDrained()
{
    int waiting = 0;
    return ::ioctl(STDOUT_FILENO, FIONREAD, &waiting) != 0 || waiting == 0;
}

// Whether a USB device of one of `vendorIds` is plugged in, as the management service
// lists the machine's devices.
bool usbDevicePlugged(const QStringList &vendorIds)
{
    try {
        const rq::WmiService service;
        for (const rq::WmiObject &row : service.execQuery(u"SELECT DeviceID FROM Win32_PnPEntity"_s)) {
            const QString id = row.property(u"DeviceID"_s).toString();
            for (const QString &vendor : vendorIds) {
                if (id.contains(vendor))
                    return true;
            }
        }
    } catch (const std::exception &) {
    }
    return false;
}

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
    rq::standin::recordFile() = self + u".record"_s;

    const QString state = qEnvironmentVariable(rq::WindowStateVariable, u"normal"_s);
    record(u"started "_s + state + u' ' + QDir::currentPath());
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &argument : arguments)
        record(u"arg "_s + argument);

    QByteArray script = portArgument(arguments).isEmpty() ? featurePhoneDemoScript() : QByteArray(DemoScript);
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
        } else if (step == u"write"_s) {
            writeOut(unescaped(rest));
        } else if (step == u"drained"_s) {
            if (!waitUntil(rest.toInt(), [] { return outputDrained(); }))
                return finish(124);
        } else if (step == u"sleep"_s) {
            QThread::msleep(rest.toULong());
        } else if (step == u"wait-port"_s) {
            const QString port = portArgument(arguments);
            if (!port.isEmpty()) {
                if (!waitUntil(rest.toInt(), [&port] { return portListed(port); }))
                    return finish(2);
                record(u"port "_s + port);
            }
        } else if (step == u"wait-usb"_s && fields.size() == 2) {
            const QStringList vendors = fields[0].split(u',', Qt::SkipEmptyParts);
            if (!waitUntil(fields[1].toInt(), [&vendors] { return usbDevicePlugged(vendors); }))
                return finish(2);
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
