/*
 * Parses an rq-devices command line and carries it out on a DeviceModel, giving back a Result with
 * the exit code, the printed lines and the error text. run() chooses the command by its first word
 * and, for some commands, its argument count, then hands it to a Runner. The Runner checks the
 * arguments with the parse helpers before it changes the model, then calls
 * devicechanges::announce. A UsageError, meaning a wrong command line, gives exit code 1 with the
 * usage text appended; an rq::Error from the model or from a command that found nothing gives 2.
 * families() is the one table that plug, unplug, list and usage share.
 */
#include "platform/tools/devicescommand.h"

#include "platform/devicechanges.h"
#include "platform/errors.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq::devices {
namespace {

using devicemodel::DeviceModel;
using devicemodel::UsbDevice;
using diskmodel::SectorSize;

// Sizes are binary: "8G" is 8 × 2^30 bytes and "512M" is 512 × 2^20.
constexpr quint64 MiB = 1ull << 20;
constexpr quint64 GiB = 1ull << 30;
constexpr quint64 MinStick = 16 * MiB;
constexpr quint64 MaxStick = 2048 * GiB; // what a partition table of the DOS kind holds
constexpr quint64 FirstSector = 2048;    // the partition starts on the first 1 MB boundary

// Kept apart from rq::Error so that run() can tell a wrong command line (exit 1, usage appended)
// from a command that failed (exit 2).
struct UsageError
{
    QString why;
};

QString hex(quint16 id)
{
    // Always four upper-case hex digits, zero-padded: 0x0e8d gives "0E8D".
    return u"%1"_s.arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

QString idText(quint16 vendorId, quint16 productId)
{
    // For example 0x1782 and 0x4d00 give "VID_1782&PID_4D00".
    return u"VID_%1&PID_%2"_s.arg(hex(vendorId), hex(productId));
}

QString sizeText(quint64 bytes)
{
    // A whole number of GiB is shown in GB; anything else is shown in whole MiB, so 1.5 GiB shows
    // as "1536 MB".
    if (bytes % GiB == 0)
        return u"%1 GB"_s.arg(bytes / GiB);
    return u"%1 MB"_s.arg(bytes / MiB);
}

// Gives the first family with this vendor id, or an empty string when no family has it.
QString familyOf(quint16 vendorId)
{
    for (const Family &f : families()) {
        if (f.vendorId == vendorId)
            return f.name;
    }
    return {};
}

QString familyNames()
{
    QStringList names;
    for (const Family &f : families())
        names.append(f.name);
    return names.join(u", "_s);
}

std::optional<quint16> hexId(const QString &text)
{
    // Exactly four hex digits, so the value always fits in 16 bits and the conversion cannot fail:
    // "1782" gives 0x1782.
    static const QRegularExpression fourHex(u"^[0-9A-Fa-f]{4}$"_s);
    if (!fourHex.match(text).hasMatch())
        return std::nullopt;
    return quint16(text.toUShort(nullptr, 16));
}

// Which devices an unplug means: a family's (by its vendor id), those of the ids, or the
// one at a bus port.
std::function<bool(const UsbDevice &)> deviceFilter(const QString &what, QString &described)
{
    // Family names are tried first and without regard to case.
    if (const std::optional<Family> f = family(what)) {
        described = u"%1 device"_s.arg(f->name);
        const quint16 vendor = f->vendorId;
        return [vendor](const UsbDevice &d) { return d.vendorId == vendor; };
    }
    // A bus port such as "1-2" is compared with each device's busName as exact text.
    static const QRegularExpression busName(u"^[0-9]+-[0-9]+$"_s);
    if (busName.match(what).hasMatch()) {
        described = u"USB device at %1"_s.arg(what);
        return [what](const UsbDevice &d) { return d.busName == what; };
    }
    // "1782" is one id, and its product is set to 0 only so the check below passes. "1782:4d00" is
    // two ids. "a:b:c", an empty text and any part that is not four hex digits are refused as a
    // UsageError.
    const QStringList ids = what.split(u':');
    const std::optional<quint16> vendor = hexId(ids.value(0));
    const std::optional<quint16> product = ids.size() == 2 ? hexId(ids[1]) : std::optional<quint16>(0);
    if (!vendor || !product || ids.size() > 2)
        throw UsageError{u"\"%1\" is neither a family (%2) nor an id such as 1782 or 1782:4d00"_s.arg(
            what, familyNames())};
    // A vendor id on its own matches that vendor's devices whatever their product id.
    if (ids.size() == 1) {
        described = u"USB device VID_%1"_s.arg(hex(*vendor));
        return [v = *vendor](const UsbDevice &d) { return d.vendorId == v; };
    }
    described = u"USB device %1"_s.arg(idText(*vendor, *product));
    return [v = *vendor, p = *product](const UsbDevice &d) { return d.vendorId == v && d.productId == p; };
}

quint64 parseSize(const QString &text)
{
    // At most seven digits, so even 9,999,999 × 2^30 stays far inside 64 bits. With no unit the
    // number counts GiB: "8" is 8 GiB.
    static const QRegularExpression size(u"^([0-9]{1,7})\\s*(m|mb|mib|g|gb|gib)?$"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = size.match(text.trimmed());
    if (!match.hasMatch())
        throw UsageError{u"\"%1\" is no size: write it as 8G or 512M"_s.arg(text)};
    const quint64 number = match.captured(1).toULongLong();
    const bool megabytes = match.captured(2).startsWith(u'm', Qt::CaseInsensitive);
    const quint64 bytes = number * (megabytes ? MiB : GiB);
    // Example: "15M" and "2049G" are refused, while "16M" and "2048G" pass.
    if (bytes < MinStick || bytes > MaxStick)
        throw UsageError{u"a stick holds from 16M to 2048G, not %1"_s.arg(text)};
    return bytes;
}

// "" for a stick without a file system.
QString parseFileSystem(const QString &text)
{
    // The match ignores case and gives back the table's spelling, so "fat32" becomes "FAT32".
    for (const QString &name : {u"FAT32"_s, u"NTFS"_s, u"exFAT"_s}) {
        if (text.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    if (text.compare(u"none"_s, Qt::CaseInsensitive) == 0)
        return {};
    throw UsageError{u"\"%1\" is no file system of a stick: FAT32, NTFS, exFAT or none"_s.arg(text)};
}

// The limits of the file systems' own labels; the udev records that carry a label are
// lines, so it has no control characters either.
void checkLabel(const QString &fileSystem, const QString &label)
{
    // NTFS allows 32 characters and exFAT 15; FAT32, and a stick without a file system, fall to
    // 11.
    const qsizetype longest = fileSystem == u"NTFS"_s ? 32 : fileSystem == u"exFAT"_s ? 15 : 11;
    if (fileSystem.isEmpty() && !label.isEmpty())
        throw UsageError{u"a stick without a file system has no label"_s};
    if (label.size() > longest)
        throw UsageError{u"a %1 label has at most %2 characters"_s.arg(fileSystem).arg(longest)};
    // Refuses characters below 32 and DEL (127).
    if (std::any_of(label.begin(), label.end(),
                    [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; }))
        throw UsageError{u"a label has no control characters"_s};
}

// run() makes one Runner per call. m_print refers to the caller's function object, so a Runner
// must not outlive the run() call that made it.
class Runner
{
  public:
    Runner(DeviceModel &model, Clock &clock, const std::function<void(const QString &)> &print)
        : m_model(model)
        , m_clock(clock)
        , m_print(print)
    {
    }

    void say(const QString &line)
    {
        // Each line is kept for Result.output, and it is also printed at once when a print
        // callback is given.
        m_output += line + u'\n';
        if (m_print)
            m_print(line);
    }

    QString output() const { return m_output; }

    // The assistant hears of simulated devices only from the programs that change them,
    // as Windows tells every window of a device that came or went.
    void announce()
    {
        // A failed announcement becomes an output line, not an error: the model change stays and
        // the exit code is not affected.
        try {
            devicechanges::announce(m_model.root());
        } catch (const Error &error) {
            say(u"the assistant was not told of the change: "_s + error.message());
        }
    }

    void plug(const QString &what)
    {
        quint16 vendor = 0;
        quint16 product = 0;
        QString portKind;
        QString name;
        // A family brings its ids, its serial-port kind and a name for the message. Otherwise both
        // ids are needed, "VVVV:PPPP"; unlike unplug, a vendor id on its own is refused.
        if (const std::optional<Family> f = family(what)) {
            vendor = f->vendorId;
            product = f->productId;
            portKind = f->serialPortKind;
            name = f->name + u' ';
        } else {
            const QStringList ids = what.split(u':');
            const std::optional<quint16> v = hexId(ids.value(0));
            const std::optional<quint16> p = hexId(ids.value(1));
            // ids.value(1) is empty when no colon was given, so hexId fails and the text is
            // refused.
            if (ids.size() != 2 || !v || !p)
                throw UsageError{
                    u"\"%1\" is neither a family (%2) nor a vendor and product id such as 1782:4d00"_s.arg(
                        what, familyNames())};
            vendor = *v;
            product = *p;
        }
        const QString bus = m_model.plugUsbDevice(vendor, product);
        say(u"plugged in: %1USB\\%2 at %3"_s.arg(name, idText(vendor, product), bus));
        // The assistant is told once for the USB device and, for a family with a serial-port kind,
        // again once the port exists.
        announce();
        if (portKind.isEmpty())
            return;
        // A device in download mode shows its port only once the system has set it up.
        m_clock.sleep(SerialPortDelayMs);
        // The port is added with the device's bus name, which lets unplug and list report it
        // together with the device.
        const QString tty = m_model.freeSerialPort(portKind);
        m_model.addSerialPort(tty, bus);
        say(u"serial port: %1 (/dev/%1) of %2"_s.arg(tty, bus));
        announce();
    }

    void unplug(const QString &what)
    {
        QString described;
        // A text that names no family, id or port raises a UsageError here, before anything is
        // unplugged.
        const auto matches = deviceFilter(what, described);
        // The list is copied before the loop, so unplugging a device does not change the list
        // being walked.
        const QList<UsbDevice> devices = m_model.usbDevices();
        bool any = false;
        for (const UsbDevice &device : devices) {
            if (!matches(device))
                continue;
            m_model.unplugUsbDevice(device.busName);
            any = true;
            QString line =
                u"unplugged: USB\\%1 at %2"_s.arg(idText(device.vendorId, device.productId), device.busName);
            if (!device.serialPorts.isEmpty())
                line += u", with its serial port %1"_s.arg(device.serialPorts.join(u", "_s));
            say(line);
        }
        // When nothing matched, the result is an rq::Error (exit code 2) and no announcement is
        // made.
        if (!any)
            throw Error(u"no %1 is plugged in"_s.arg(described));
        // One announcement covers every device unplugged above.
        announce();
    }

    void stick(const QStringList &args)
    {
        // From one to three arguments; with no file system given, the stick gets FAT32 and no
        // label.
        if (args.isEmpty() || args.size() > 3)
            throw UsageError{u"stick wants a size, and may have a file system and a label"_s};
        const quint64 bytes = parseSize(args[0]);
        const QString fileSystem = args.size() > 1 ? parseFileSystem(args[1]) : u"FAT32"_s;
        const QString label = args.value(2);
        checkLabel(fileSystem, label);

        diskmodel::Disk disk;
        // A single partition, number 1, runs from FirstSector to the last sector. It counts as
        // mounted only when it has a file system.
        disk.sectors = bytes / SectorSize;
        disk.partitionTable = true;
        diskmodel::Volume volume;
        volume.number = 1;
        volume.start = FirstSector;
        volume.sectors = disk.sectors - FirstSector;
        volume.fileSystem = fileSystem;
        volume.label = label;
        volume.mounted = !fileSystem.isEmpty();
        disk.volumes.append(volume);
        const devicemodel::PluggedDisk plugged = m_model.plugUsbDisk(disk, StickVendorId, StickProductId);
        // The device name of partition 1, which is also the key for volumeFolder below.
        const QString device = diskmodel::DiskModel::deviceName(plugged.disk.name, 1);
        QString line = u"plugged in: a USB stick of %1 as %2 (serial %3, USB\\%4 at %5): %6 "_s.arg(
            sizeText(bytes), plugged.disk.name, plugged.disk.serial, idText(StickVendorId, StickProductId),
            plugged.usbDevice, device);
        if (fileSystem.isEmpty())
            line += u"not formatted"_s;
        else
            line += u"%1%2, its files in %3"_s.arg(fileSystem,
                                                   label.isEmpty() ? QString() : u" \"%1\""_s.arg(label),
                                                   m_model.volumeFolder(device));
        say(line);
        announce();
    }

    void unstick(const QStringList &args)
    {
        // With no argument, every stick is unplugged; with one, it must look like "sdb".
        if (args.size() > 1)
            throw UsageError{u"unstick takes at most the stick's name (sdb)"_s};
        static const QRegularExpression diskName(u"^sd[a-z]$"_s);
        if (!args.isEmpty() && !diskName.match(args[0]).hasMatch())
            throw UsageError{u"\"%1\" is no stick's name such as sdb"_s.arg(args[0])};
        bool any = false;
        for (const diskmodel::Disk &disk : m_model.usbDisks()) {
            // When no name is given, each stick is unplugged in turn.
            if (!args.isEmpty() && disk.name != args[0])
                continue;
            m_model.unplugUsbDisk(disk.name);
            say(u"unplugged: the USB stick %1 (serial %2)"_s.arg(disk.name, disk.serial));
            any = true;
        }
        if (!any)
            throw Error(args.isEmpty() ? u"no USB stick is plugged in"_s
                                       : u"no USB stick %1 is plugged in"_s.arg(args[0]));
        announce();
    }

    void port(const QStringList &args)
    {
        // Only "add" and "remove" with exactly one port are accepted. Removing a port that does
        // not exist raises an rq::Error, not a UsageError.
        if (args.size() != 2 || (args[0] != u"add"_s && args[0] != u"remove"_s))
            throw UsageError{u"port wants add or remove and a port such as ttyUSB0"_s};
        if (args[0] == u"add"_s) {
            m_model.addSerialPort(args[1]);
            say(u"serial port: %1 (/dev/%1)"_s.arg(args[1]));
        } else if (m_model.removeSerialPort(args[1])) {
            say(u"serial port gone: %1"_s.arg(args[1]));
        } else {
            throw Error(u"there is no serial port %1"_s.arg(args[1]));
        }
        announce();
    }

    void list()
    {
        const QList<UsbDevice> devices = m_model.usbDevices();
        const QList<diskmodel::Disk> disks = m_model.usbDisks();
        const QStringList ports = m_model.serialPorts();
        say(u"device root: %1"_s.arg(m_model.root()));
        say(devices.isEmpty() ? u"USB devices: none"_s : u"USB devices:"_s);
        for (const UsbDevice &device : devices) {
            QString line = u"  %1  USB\\%2"_s.arg(device.busName, idText(device.vendorId, device.productId));
            // A device is recognised as a stick when its serial matches a disk's serial; an empty
            // serial never matches.
            const auto stick = std::find_if(disks.begin(), disks.end(), [&](const diskmodel::Disk &d) {
                return !device.serial.isEmpty() && d.serial == device.serial;
            });
            if (stick != disks.end())
                line += u"  the stick %1"_s.arg(stick->name);
            else if (const QString name = familyOf(device.vendorId); !name.isEmpty())
                line += u"  "_s + name;
            if (!device.serialPorts.isEmpty())
                line += u"  serial port %1"_s.arg(device.serialPorts.join(u", "_s));
            say(line);
        }
        say(ports.isEmpty() ? u"serial ports: none"_s : u"serial ports: "_s + ports.join(u", "_s));
        say(disks.isEmpty() ? u"USB sticks: none"_s : u"USB sticks:"_s);
        for (const diskmodel::Disk &disk : disks) {
            QString line =
                u"  %1  %2  serial %3"_s.arg(disk.name, sizeText(disk.sectors * SectorSize), disk.serial);
            // A disk of zero sectors is shown as ejected; its volumes are still listed below it.
            if (disk.sectors == 0)
                line = u"  %1  ejected, no medium  serial %2"_s.arg(disk.name, disk.serial);
            for (const diskmodel::Volume &volume : disk.volumes) {
                const QString device = diskmodel::DiskModel::deviceName(disk.name, volume.number);
                line += u"\n    %1  %2"_s.arg(device, volume.fileSystem.isEmpty() ? u"not formatted"_s
                                                                                  : volume.fileSystem);
                if (!volume.label.isEmpty())
                    line += u" \"%1\""_s.arg(volume.label);
                if (volume.mounted)
                    line += u"  files in "_s + m_model.volumeFolder(device);
            }
            say(line);
        }
    }

  private:
    DeviceModel &m_model;
    Clock &m_clock;
    const std::function<void(const QString &)> &m_print;
    QString m_output;
};

} // namespace

const QList<Family> &families()
{
    // Only a family with a serial-port kind gets a serial port when it is plugged in.
    static const QList<Family> list{
        {u"spreadtrum"_s, 0x1782, 0x4d00, u"ttyACM"_s,
         u"a Spreadtrum device in download mode, with its serial port"_s},
        {u"mediatek"_s, 0x0e8d, 0x2000, {}, u"a MediaTek device in its preloader"_s},
        {u"rockchip"_s, 0x2207, 0x320a, {}, u"a Rockchip device in flashing mode"_s},
        {u"phone"_s, 0x18d1, 0x4ee7, {}, u"a phone that is switched on"_s},
    };
    return list;
}

std::optional<Family> family(const QString &name)
{
    for (const Family &f : families()) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return std::nullopt;
}

QString usage()
{
    // run() drops the final newline before printing this text, because say() adds one of its own.
    QString text =
        u"Usage: rq-devices <command>, on the simulated devices below RQ_DEVICE_ROOT:\n"
        "  plug <family|VVVV:PPPP>            a USB device by family, or by vendor and product id\n"
        "  unplug <family|VVVV[:PPPP]|1-N>    every device of the family or the ids, or the one at a port\n"
        "  stick <size> [FAT32|NTFS|exFAT|none] [label]   a USB stick, such as: stick 8G FAT32 VEXLAN\n"
        "  unstick [sdX]                      the stick, or every stick\n"
        "  port add|remove <ttyACMn|ttyUSBn>  a serial port on its own\n"
        "  list                               what is plugged in\n"
        "Families:\n"_s;
    for (const Family &f : families())
        text +=
            u"  %1  USB\\%2: %3\n"_s.arg(f.name.leftJustified(10), idText(f.vendorId, f.productId), f.what);
    return text;
}

Result run(const QStringList &arguments, DeviceModel &model, Clock &clock,
           const std::function<void(const QString &)> &print)
{
    Runner runner(model, clock, print);
    Result result;
    const QString command = arguments.value(0);
    const QStringList args = arguments.mid(1);
    try {
        // plug, unplug and list need an exact number of arguments, while the other commands check
        // their own. A wrong count falls through to "not a command", which quotes the whole
        // argument list.
        if (command == u"plug"_s && args.size() == 1)
            runner.plug(args[0]);
        else if (command == u"unplug"_s && args.size() == 1)
            runner.unplug(args[0]);
        else if (command == u"stick"_s)
            runner.stick(args);
        else if (command == u"unstick"_s)
            runner.unstick(args);
        else if (command == u"port"_s)
            runner.port(args);
        else if (command == u"list"_s && args.isEmpty())
            runner.list();
        else if (command == u"help"_s || command == u"--help"_s || command == u"-h"_s)
            runner.say(usage().chopped(1));
        else
            throw UsageError{command.isEmpty() ? u"no command given"_s
                                               : u"\"%1\" is not a command"_s.arg(arguments.join(u' '))};
    } catch (const UsageError &error) {
        // The usage text follows the reason, so the user sees what was wrong and what is accepted.
        result.exitCode = 1;
        result.errors = error.why + u'\n' + usage();
    } catch (const Error &error) {
        result.exitCode = 2;
        result.errors = error.message() + u'\n';
    }
    // Lines said before an error stay in the output.
    result.output = runner.output();
    return result;
}

} // namespace rq::devices
