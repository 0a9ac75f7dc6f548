// flash_tool.exe: the stand-in of MediaTek's flashing tool. The assistant knows nothing
// of the real tool but its command line, and follows the flashing only through the
// device on USB: the device in its preloader shows up while the tool waits for it, and
// leaves once it has been written and starts again. So the stand-in flashes nothing;
// it plays the device, on the simulated devices it inherits from the assistant
// (RQ_DEVICE_ROOT, devicemodel.h), never on the machine's own.
//
// What a run does is the file "<its own file name>.script" beside it, one step a line
// (blank lines and lines starting with "#" are skipped):
//   print <text>           a line on standard output
//   sleep <ms>             stays running
//   wait-file <path> <ms>  waits until the file exists; ends with 124 after <ms>
//   wait-device <ms>       waits until a MediaTek device (vendor 0E8D) is plugged in;
//                          ends with 2 after <ms>
//   plug [VVVV:PPPP]       a USB device appears (a MediaTek preloader, 0E8D:2000, when
//                          no ids are given)
//   unplug [VVVV]          every device of the vendor (0E8D when none is given) leaves
//   exit <code>            ends with that code; after the last step it ends with 0
// Without a script it plays the tool in a demo: it waits up to half an hour for the
// device, "flashes" for a minute, makes the device leave and ends with 0.
//
// Every run appends what it sees to "<its own file name>.record" beside it, each line
// beginning with its pid:
//   <pid> started <window state> <working folder>
//   <pid> arg <argument>        one line per argument, in order
//   <pid> device                the awaited device is there
//   <pid> plugged <bus name>    a device it plugged in
//   <pid> unplugged <bus name>  a device it made leave
//   <pid> exit <code>
#include "platform/devicemodel.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/tools/standin.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <optional>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using rq::standin::finish;
using rq::standin::record;
using rq::standin::waitUntil;

constexpr quint16 MediaTekVendor = 0x0e8d;
constexpr quint16 PreloaderProduct = 0x2000;

void complain(const QString &text)
{
    std::fprintf(stderr, "flash_tool.exe: %s\n", text.toLocal8Bit().constData());
}

// The demo's part, as a script.
const char DemoScript[] = "wait-device 1800000\n"
                          "sleep 60000\n"
                          "unplug\n"
                          "exit 0\n";

bool hasDevice(const rq::devicemodel::DeviceModel &model, quint16 vendorId)
{
    for (const rq::devicemodel::UsbDevice &device : model.usbDevices()) {
        if (device.vendorId == vendorId)
            return true;
    }
    return false;
}

std::optional<quint16> hexId(const QString &text, quint16 fallback)
{
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || text.size() != 4)
        return std::nullopt;
    return quint16(value);
}

// One step of the script; a result is the exit code that ends the run there.
std::optional<int> step(const QString &line, std::optional<rq::devicemodel::DeviceModel> &devices)
{
    const QString word = line.section(u' ', 0, 0);
    const QString rest = line.section(u' ', 1).trimmed();
    const QStringList fields = rest.split(u' ', Qt::SkipEmptyParts);
    const bool needsDevices = word == u"wait-device"_s || word == u"plug"_s || word == u"unplug"_s;
    if (needsDevices && !devices) {
        complain(u"no simulated devices (RQ_DEVICE_ROOT): the machine's own are never touched"_s);
        return 1;
    }
    if (word == u"print"_s) {
        std::printf("%s\n", rest.toLocal8Bit().constData());
        std::fflush(stdout);
    } else if (word == u"sleep"_s) {
        QThread::msleep(rest.toULong());
    } else if (word == u"wait-file"_s && fields.size() == 2) {
        if (!waitUntil(fields[1].toInt(), [&fields] { return QFile::exists(fields[0]); }))
            return 124;
    } else if (word == u"wait-device"_s) {
        if (!waitUntil(rest.toInt(), [&devices] { return hasDevice(*devices, MediaTekVendor); }))
            return 2;
        record(u"device"_s);
    } else if (word == u"plug"_s) {
        const QStringList ids = rest.split(u':');
        const std::optional<quint16> vendor = hexId(ids[0], MediaTekVendor);
        const std::optional<quint16> product = hexId(ids.value(1), PreloaderProduct);
        if (!vendor || !product || ids.size() > 2) {
            complain(u"plug takes VVVV:PPPP in hexadecimal, not \"%1\""_s.arg(rest));
            return 1;
        }
        record(u"plugged "_s + devices->plugUsbDevice(*vendor, *product));
    } else if (word == u"unplug"_s) {
        const std::optional<quint16> vendor = hexId(rest, MediaTekVendor);
        if (!vendor) {
            complain(u"unplug takes a vendor id VVVV in hexadecimal, not \"%1\""_s.arg(rest));
            return 1;
        }
        for (const rq::devicemodel::UsbDevice &device : devices->usbDevices()) {
            if (device.vendorId == *vendor && devices->unplugUsbDevice(device.busName))
                record(u"unplugged "_s + device.busName);
        }
    } else if (word == u"exit"_s) {
        return rest.toInt();
    } else {
        complain(u"unknown step: "_s + line);
        return 1;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    rq::standin::recordFile() = self + u".record"_s;

    // One write, so that whoever reads the record sees the start with all its arguments
    // or not at all.
    QString started = u"started "_s + qEnvironmentVariable(rq::WindowStateVariable, u"normal"_s) + u' ' +
                      QDir::currentPath();
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        started += u'\n' + QString::fromLatin1(pid) + u" arg "_s + argument;
    record(started);

    QByteArray script = DemoScript;
    QFile scriptFile(self + u".script"_s);
    if (scriptFile.exists()) {
        if (!scriptFile.open(QIODevice::ReadOnly)) {
            complain(u"the script cannot be read"_s);
            return finish(1);
        }
        script = scriptFile.readAll();
    }

    try {
        std::optional<rq::devicemodel::DeviceModel> devices = rq::devicemodel::simulated();
        for (const QByteArray &raw : script.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (const std::optional<int> code = step(line, devices))
                return finish(*code);
        }
    } catch (const rq::Error &error) {
        complain(error.message());
        return finish(1);
    }
    return finish(0);
}
