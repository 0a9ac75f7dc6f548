// The part of the test world that the management service and the disk layer read:
// the files a Linux machine shows of itself, written the way the kernel and udev write
// them.
#include "tests/support/testworld.h"

#include "platform/devicemodel.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {
namespace {

// Each plugged disk takes a block of this many minors: index 1 (sdb) gets minor 16 and index 2
// (sdc) gets 32, while the system disk sda keeps 0.
constexpr int MinorsPerDisk = 16;
using diskmodel::SectorSize;

// Decimal text and a newline, as sysfs writes a single value: 42 gives "42\n".
QByteArray number(quint64 value)
{
    return QByteArray::number(value) + '\n';
}

QByteArray line(const QString &text)
{
    return (text + u'\n').toUtf8();
}

} // namespace

// Seeds the machine through the same setters a test calls, so a later call replaces these files.
// Memory is 8 << 20 kB in total with 6 << 20 kB free. The loopback is added first, so it gets
// ifindex 1 and enp3s0 gets 2.
void TestWorld::seedMachine()
{
    setOperatingSystem(u"Debian GNU/Linux 12 (bookworm)"_s, u"6.1.0-18-amd64"_s);
    setSerialNumber(u"5f2b8c1e9a4d4e7f8b3c2a1d0e9f8a7b"_s);
    setComputerName(u"rq-desktop"_s);
    setRegisteredUser(u"Rq Tester"_s);
    setProcessors({Processor{}});
    setMemory(8ull << 20, 6ull << 20);

    // The system disk, on the SATA bus, holding the root file system.
    writeMachineFile(u"sys/block/sda/device/type"_s, "0\n");
    writeMachineFile(u"sys/block/sda/dev"_s, "8:0\n");
    writeMachineFile(u"sys/block/sda/removable"_s, "0\n");
    writeMachineFile(u"sys/block/sda/size"_s, number((256ull << 30) / SectorSize));
    writeMachineFile(u"run/udev/data/b8:0"_s, "E:ID_BUS=ata\nE:ID_SERIAL=RQ_SSD_256_0001\n");
    writeMachineFile(u"proc/mounts"_s, "/dev/sda2 / ext4 rw,relatime 0 0\nproc /proc proc rw 0 0\n");

    addNetworkAdapter(u"lo"_s, u"00:00:00:00:00:00"_s);
    // Must follow addNetworkAdapter, which writes type 1; this overwrites it for the loopback
    // only.
    writeMachineFile(u"sys/class/net/lo/type"_s, "772\n");
    addNetworkAdapter(u"enp3s0"_s, u"3c:7c:3f:1a:2b:4d"_s);
}

void TestWorld::setOperatingSystem(const QString &prettyName, const QString &kernelRelease)
{
    writeMachineFile(u"etc/os-release"_s,
                     line(u"PRETTY_NAME=\"%1\"\nNAME=\"%1\"\nID=linux"_s.arg(prettyName)));
    writeMachineFile(u"proc/sys/kernel/osrelease"_s, line(kernelRelease));
}

void TestWorld::setSerialNumber(const QString &serial)
{
    // An empty serial removes the file rather than writing a blank line, so no machine-id is
    // found.
    if (serial.isEmpty())
        removeMachineFile(u"etc/machine-id"_s);
    else
        writeMachineFile(u"etc/machine-id"_s, line(serial));
}

void TestWorld::setComputerName(const QString &name)
{
    writeMachineFile(u"proc/sys/kernel/hostname"_s, line(name));
}

void TestWorld::setRegisteredUser(const QString &fullName)
{
    // The entry carries this process's uid and gid, so it is the running user's; the full name is
    // the first part of the GECOS field.
    writeMachineFile(
        u"etc/passwd"_s,
        line(u"tester:x:%1:%2:%3,,,:/home/tester:/bin/bash"_s.arg(::getuid()).arg(::getgid()).arg(fullName)));
}

void TestWorld::setProcessors(const QList<Processor> &processors)
{
    QString cpuinfo;
    for (qsizetype i = 0; i < processors.size(); ++i) {
        const QString flags =
            processors[i].addressWidth == 64 ? u"fpu vme pae sse sse2 lm"_s : u"fpu vme pae sse sse2"_s;
        // The index serves as both processor number and physical id, so each entry reads as a
        // package of its own; only an addressWidth of exactly 64 adds lm.
        cpuinfo += u"processor\t: %1\nvendor_id\t: GenuineIntel\nmodel name\t: %2\nphysical id\t: %1\n"
                   "flags\t\t: %3\n\n"_s.arg(i)
                       .arg(processors[i].name, flags);
    }
    writeMachineFile(u"proc/cpuinfo"_s, cpuinfo.toUtf8());
}

void TestWorld::setMemory(quint64 totalKb, quint64 freeKb)
{
    writeMachineFile(u"proc/meminfo"_s, u"MemTotal:       %1 kB\nMemFree:        %2 kB\n"
                                        "MemAvailable:   %2 kB\nBuffers:          20480 kB\n"_s.arg(totalKb)
                                            .arg(freeKb)
                                            .toUtf8());
}

QString TestWorld::plugUsbDevice(quint16 vendorId, quint16 productId, const QString &serial)
{
    // A new DeviceModel over m_devices for each call, so after separateDevices() new devices land
    // below the separate root.
    return devicemodel::DeviceModel(m_devices).plugUsbDevice(vendorId, productId, serial);
}

void TestWorld::unplugUsbDevice(const QString &device)
{
    devicemodel::DeviceModel(m_devices).unplugUsbDevice(device);
}

UsbDisk TestWorld::plugUsbDisk(const QList<UsbVolume> &volumes, const UsbDiskOptions &options)
{
    if (!options.partitioned && volumes.size() != 1)
        throw std::invalid_argument("a disk without partitions holds exactly one volume");
    // m_disks only grows, so a name is not reused after an unplug: the first plug is sdb and the
    // second sdc.
    const int index = ++m_disks; // sda is the system disk
    diskmodel::Disk disk;
    disk.name = u"sd"_s + QChar(u'a' + index);
    disk.minor = index * MinorsPerDisk;
    // The default serial is the index zero-padded to four digits: RQSTICK0001 for the first disk.
    disk.serial =
        options.serial.isEmpty() ? u"RQSTICK%1"_s.arg(index, 4, 10, QLatin1Char('0')) : options.serial;
    disk.removable = options.removable;
    disk.partitionTable = options.partitioned;
    // The partitions follow the partition table's sector one after the other.
    quint64 next = options.partitioned ? 1 : 0;
    // Volumes lie back to back. Partitioned, volumes of A and B sectors start at 1 and at 1 + A,
    // and the disk holds 1 + A + B. Unpartitioned, the one volume starts at 0 and is listed only
    // if formatted, but its sectors still count.
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        diskmodel::Volume volume;
        volume.number = options.partitioned ? int(i + 1) : 0;
        volume.start = next;
        volume.sectors = volumes[i].size / SectorSize;
        volume.fileSystem = volumes[i].fileSystem;
        volume.label = volumes[i].label;
        volume.mounted = !volume.fileSystem.isEmpty();
        next += volume.sectors;
        if (options.partitioned || volume.mounted)
            disk.volumes.append(volume);
    }
    disk.sectors = next;

    devicemodel::DeviceModel model(m_devices);
    UsbDisk plugged;
    plugged.device = disk.name;
    plugged.usbDevice = model.plugUsbDisk(disk, options.vendorId, options.productId).usbDevice;
    // One entry per requested volume, empty for an unformatted one, so the indexes match the
    // caller's list.
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        const QString device =
            diskmodel::DiskModel::deviceName(disk.name, options.partitioned ? int(i + 1) : 0);
        plugged.volumes.append(volumes[i].fileSystem.isEmpty() ? QString() : model.volumeFolder(device));
    }
    return plugged;
}

void TestWorld::unplugUsbDisk(const UsbDisk &disk)
{
    devicemodel::DeviceModel model(m_devices);
    model.unplugUsbDisk(disk.device);
    model.unplugUsbDevice(disk.usbDevice); // gone with the disk, unless its serial was changed
}

void TestWorld::addNetworkAdapter(const QString &name, const QString &macAddress, bool ipEnabled)
{
    const QString entry = u"sys/class/net/"_s + name;
    writeMachineFile(entry + u"/address"_s, line(macAddress.toLower()));
    writeMachineFile(entry + u"/flags"_s, ipEnabled ? "0x1003\n" : "0x1002\n");
    // ifindex counts up across adds and is never reused.
    writeMachineFile(entry + u"/ifindex"_s, number(++m_interfaces));
    writeMachineFile(entry + u"/type"_s, "1\n");
}

void TestWorld::removeNetworkAdapter(const QString &name)
{
    removeMachineFile(u"sys/class/net/"_s + name);
}

void TestWorld::stopWmiService()
{
    // Moving proc/ beside the machine root makes every proc file vanish at once. A second stop
    // finds no proc/ to move and throws, as does a start with nothing stopped.
    if (!QDir().rename(machine() + u"/proc"_s, folder() + u"/proc.stopped"_s))
        throw std::runtime_error("cannot stop the management service of the test world");
}

void TestWorld::startWmiService()
{
    if (!QDir().rename(folder() + u"/proc.stopped"_s, machine() + u"/proc"_s))
        throw std::runtime_error("cannot start the management service of the test world");
}

} // namespace rq::test
