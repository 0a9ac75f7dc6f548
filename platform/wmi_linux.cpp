/*
 * Answers the management service's classes on Linux by building instances from the files of the
 * machine root and from the drive and process layers. instancesOf looks the class name up in a
 * fixed table and calls its provider, which rebuilds the list on every call. No cache or state is
 * shared between calls. Most providers read through the machine functions, which use the system
 * root; the USB listing reads the device root instead. A value that cannot be found is stored as a
 * null QVariant, so a query condition on it fails rather than comparing an empty text or zero.
 */
#include "platform/wmi.h"

#include "platform/drives.h"
#include "platform/processes.h"
#include "platform/wmimachine.h"

#include <QMap>

#include <unistd.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

using wql::Instance;

constexpr quint32 OSTypeLinux = 36;  // the service's operating-system type for Linux
constexpr quint32 ArpLoopback = 772; // /sys/class/net/<if>/type of a loopback interface
constexpr quint32 InterfaceUp = 0x1; // IFF_UP in /sys/class/net/<if>/flags
constexpr int MacAddressLength = 17; // "aa:bb:cc:dd:ee:ff"

// An empty text becomes a null QVariant, which no WHERE comparison accepts, so an unknown host or
// user does not match as "".
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant optionalNumber(const std::optional<quint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The blocks of /proc/cpuinfo, one per logical processor, as "key: value" fields.
QList<QHash<QString, QString>> cpuinfoBlocks()
{
    // Starts with one empty block so that fields before the first blank line have a block to land
    // in.
    QList<QHash<QString, QString>> blocks(1);
    const QStringList lines = QString::fromUtf8(machine::read(u"proc/cpuinfo"_s)).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(u':');
        if (line.trimmed().isEmpty()) {
            // A blank line opens a new block only when the current one has fields, so runs of
            // blank lines never make empty blocks.
            if (!blocks.last().isEmpty())
                blocks.append(QHash<QString, QString>());
        } else if (colon > 0) {
            // Splits at the first colon only, so a value that holds colons stays whole. A line
            // with no key before its colon is passed over.
            blocks.last().insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
    }
    // A trailing blank line leaves an empty last block, which is dropped. An unreadable file
    // yields an empty list, since its single empty block is removed too.
    if (blocks.last().isEmpty())
        blocks.removeLast();
    return blocks;
}

// "MemTotal:       8388608 kB" and the like, by name.
QMap<QString, quint64> meminfoKilobytes()
{
    QMap<QString, quint64> kilobytes;
    const QStringList lines = QString::fromUtf8(machine::read(u"proc/meminfo"_s)).split(u'\n');
    for (const QString &line : lines) {
        // simplified() collapses the padding, so "MemTotal:       8388608 kB" splits into
        // "MemTotal:", "8388608" and "kB", and is stored as MemTotal = 8388608. The unit is
        // dropped and the value stays in kB.
        const QStringList fields = line.simplified().split(u' ');
        bool ok = false;
        const quint64 value = fields.value(1).toULongLong(&ok);
        if (ok && fields[0].endsWith(u':'))
            kilobytes.insert(fields[0].chopped(1), value);
    }
    return kilobytes;
}

// The full name in the user's entry of /etc/passwd (its first comma-separated part),
// else the login name.
QString registeredUser()
{
    const QString uid = QString::number(::getuid());
    const QStringList lines = QString::fromUtf8(machine::read(u"etc/passwd"_s)).split(u'\n');
    for (const QString &line : lines) {
        const QStringList fields = line.split(u':');
        // A passwd line is name:password:uid:gid:comment:..., matched on the uid of the running
        // process. For "x:x:1000:1000:Full Name,Room,,:/home/x:/bin/sh" the result is "Full Name".
        if (fields.size() >= 5 && fields[2] == uid) {
            const QString fullName = fields[4].section(u',', 0, 0).trimmed();
            return fullName.isEmpty() ? fields[0] : fullName;
        }
    }
    // No entry for the uid gives an empty text, which the caller turns into a null value.
    return {};
}

QList<Instance> operatingSystem()
{
    QHash<QString, QString> release = machine::keyValues(u"etc/os-release"_s);
    if (release.isEmpty())
        release = machine::keyValues(u"usr/lib/os-release"_s);
    QString caption = release.value(u"PRETTY_NAME"_s);
    if (caption.isEmpty())
        caption = release.value(u"NAME"_s, u"Linux"_s);
    QString serial = machine::text(u"etc/machine-id"_s);
    if (serial.isEmpty())
        serial = machine::text(u"var/lib/dbus/machine-id"_s);
    QString host = machine::text(u"proc/sys/kernel/hostname"_s);
    if (host.isEmpty())
        host = machine::text(u"etc/hostname"_s);

    const QMap<QString, quint64> kilobytes = meminfoKilobytes();
    Instance os;
    os.insert(u"Caption"_s, caption);
    os.insert(u"CSName"_s, textOrNull(host));
    if (kilobytes.contains(u"MemTotal"_s))
        os.insert(u"TotalVisibleMemorySize"_s, kilobytes.value(u"MemTotal"_s));
    // MemAvailable is preferred when the kernel lists it, else MemFree; whichever is used is
    // reported in kB as read.
    const QString free = kilobytes.contains(u"MemAvailable"_s) ? u"MemAvailable"_s : u"MemFree"_s;
    if (kilobytes.contains(free))
        os.insert(u"FreePhysicalMemory"_s, kilobytes.value(free));
    os.insert(u"OSType"_s, OSTypeLinux);
    os.insert(u"RegisteredUser"_s, textOrNull(registeredUser()));
    os.insert(u"SerialNumber"_s, textOrNull(serial));
    os.insert(u"Version"_s, textOrNull(machine::text(u"proc/sys/kernel/osrelease"_s)));
    return {os};
}

// One processor per physical package, named after its first logical processor.
QList<Instance> processors()
{
    // Keyed by physical id, so the first logical processor of each package stands for it and the
    // result comes out in ascending id order. Blocks without a physical id all count as package 0.
    QMap<int, Instance> packages;
    for (const QHash<QString, QString> &block : cpuinfoBlocks()) {
        const int id = block.value(u"physical id"_s, u"0"_s).toInt();
        if (packages.contains(id))
            continue;
        QString name = block.value(u"model name"_s);
        // Falls back to "Processor", then "cpu model". The name stays empty when no block key
        // gives one.
        if (name.isEmpty())
            name = block.value(u"Processor"_s, block.value(u"cpu model"_s));
        // x86 says whether the processor runs 64-bit code; other machines do not list
        // the flag, and this program then runs as wide as it was built.
        quint32 width = sizeof(void *) * 8;
        if (block.contains(u"flags"_s))
            width = block.value(u"flags"_s).split(u' ').contains(u"lm"_s) ? 64 : 32;
        packages.insert(id, Instance{{u"Name"_s, name}, {u"AddressWidth"_s, width}});
    }
    return packages.values();
}

QList<Instance> logicalDisks()
{
    QList<Instance> result;
    for (const drives::Volume &volume : drives::logicalDrives()) {
        result.append(Instance{
            {u"Caption"_s, volume.letter},
            {u"DeviceID"_s, volume.letter},
            {u"Name"_s, volume.letter},
            {u"DriveType"_s, quint32(volume.type)},
            {u"FileSystem"_s, volume.fileSystem},
            {u"Size"_s, optionalNumber(volume.size)},
            {u"FreeSpace"_s, optionalNumber(volume.freeSpace)},
            {u"VolumeName"_s, volume.label},
        });
    }
    return result;
}

QList<Instance> diskDrives()
{
    QList<Instance> result;
    for (const drives::Disk &disk : drives::disks())
        result.append(Instance{{u"InterfaceType"_s, disk.interfaceType}, {u"Size"_s, disk.size}});
    return result;
}

bool isHexId(const QString &id)
{
    bool ok = false;
    id.toUShort(&ok, 16);
    return ok && id.size() == 4;
}

// The USB devices as Windows names them: "USB\VID_0E8D&PID_2000\<serial>", the ids in
// upper-case hex; a device without a serial is named after its place on the bus.
// Interfaces ("1-2:1.0") and the root hubs ("usb1") are not devices of their own here.
// They are read below the device root.
QList<Instance> pnpEntities()
{
    QList<Instance> result;
    // USB devices are read below the device root, not the system root the other providers use.
    const machine::Tree devices = machine::devices();
    for (const QString &name : devices.entries(u"sys/bus/usb/devices"_s)) {
        // Entry names with a colon are interfaces ("1-2:1.0") and names starting with "usb" are
        // root hubs; neither is listed.
        if (name.contains(u':') || name.startsWith(u"usb"_s))
            continue;
        const QString entry = u"sys/bus/usb/devices/"_s + name;
        const QString vid = devices.text(entry + u"/idVendor"_s).toUpper();
        const QString pid = devices.text(entry + u"/idProduct"_s).toUpper();
        // Both ids must be exactly four hex digits. A device lacking either file is left out.
        if (!isHexId(vid) || !isHexId(pid))
            continue;
        QString instance = devices.text(entry + u"/serial"_s);
        if (instance.isEmpty())
            instance = name;
        // For example, ids "0e8d" and "2000" with no serial on entry "1-2" give
        // "USB\VID_0E8D&PID_2000\1-2".
        result.append(Instance{{u"DeviceID"_s, u"USB\\VID_%1&PID_%2\\%3"_s.arg(vid, pid, instance)}});
    }
    return result;
}

QList<Instance> processes()
{
    QList<Instance> result;
    for (const ProcessInfo &process : processSnapshot()) {
        result.append(Instance{{u"Caption"_s, process.exeName},
                               {u"Name"_s, process.exeName},
                               {u"ProcessId"_s, quint32(process.pid)},
                               {u"ParentProcessId"_s, quint32(process.parentPid)}});
    }
    return result;
}

QList<Instance> networkAdapters()
{
    // Keyed by ifindex, so adapters come out in ascending index order.
    QMap<quint32, Instance> byIndex;
    for (const QString &name : machine::entries(u"sys/class/net"_s)) {
        const QString entry = u"sys/class/net/"_s + name;
        if (machine::text(entry + u"/type"_s).toUInt() == ArpLoopback)
            continue;
        const quint32 index = machine::text(entry + u"/ifindex"_s).toUInt();
        const QString address = machine::text(entry + u"/address"_s).toUpper();
        // The flags file is hex text such as "0x1003", hence base 16. IPEnabled only reflects the
        // up bit.
        const quint32 flags = machine::text(entry + u"/flags"_s).toUInt(nullptr, 16);
        byIndex.insert(
            index,
            Instance{{u"Index"_s, index},
                     {u"IPEnabled"_s, (flags & InterfaceUp) != 0},
                     {u"MACAddress"_s, address.size() == MacAddressLength ? QVariant(address) : QVariant()}});
    }
    return byIndex.values();
}

} // namespace

bool WmiService::providerReachable()
{
    // True when the kernel release file resolves below the system root; a missing root or file
    // makes path() empty.
    return !machine::path(u"proc/sys/kernel/osrelease"_s).isEmpty();
}

QList<wql::Instance> WmiService::instancesOf(const QString &className)
{
    using Provider = QList<Instance> (*)();
    // Built once. Both operating-system class names share one provider.
    static const QHash<QString, Provider> providers = {
        {u"CIM_OperatingSystem"_s, operatingSystem},
        {u"Win32_OperatingSystem"_s, operatingSystem},
        {u"Win32_Processor"_s, processors},
        {u"Win32_LogicalDisk"_s, logicalDisks},
        {u"Win32_DiskDrive"_s, diskDrives},
        {u"Win32_PnPEntity"_s, pnpEntities},
        {u"Win32_Process"_s, processes},
        {u"Win32_NetworkAdapterConfiguration"_s, networkAdapters},
    };
    const Provider provider = providers.value(className);
    // A class without a provider yields an empty list, not an error.
    return provider ? provider() : QList<Instance>{};
}

} // namespace rq
