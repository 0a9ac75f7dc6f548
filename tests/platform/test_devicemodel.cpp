/*
 * Checks the simulated device model: the USB devices, serial ports and USB disks it places below a
 * root, as seen through the WMI queries, the serial-port registry key and the drive list. Small
 * helpers read each of those views back as string lists, so each test compares whole results. One
 * test gives the devices a root of their own and checks that the machine's own devices drop out of
 * view while the system survey still reads the machine. Others cover reuse of freed names, refusal
 * of the real root and of bad port names, disk name and serial numbering, and a reader thread that
 * must never see a partly written disk.
 */
#include "platform/devicemodel.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/wmi.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using rq::devicemodel::DeviceModel;

namespace {

// 2^30 bytes, 1073741824.
constexpr quint64 GiB = 1ull << 30;

// The first selected property of every row.
QStringList column(const QString &wql)
{
    QStringList values;
    for (const rq::WmiObject &object : rq::WmiService().execQuery(wql))
        values.append(object.property(object.propertyNames().value(0)).toString());
    return values;
}

QStringList serialPortKey()
{
    rq::Registry machine(rq::Registry::Root::LocalMachine, rq::Registry::Access::Read);
    if (!machine.openKey(u"hardware\\devicemap\\serialcomm"_s, false))
        return {};
    QStringList ports;
    for (const QString &name : machine.valueNames())
        ports.append(name + u'=' + machine.readString(name));
    return ports;
}

QStringList usbLetters()
{
    QStringList letters;
    for (const rq::drives::Volume &volume : rq::drives::logicalDrives()) {
        if (volume.letter != u"C:"_s)
            letters.append(volume.letter);
    }
    return letters;
}

// The PnP query shared by several tests.
const QString PnP = u"SELECT deviceid FROM Win32_PnPEntity"_s;

} // namespace

// The demo's arrangement: the devices below a root of their own, the rest of the machine
// below the machine's root.
TEST(DeviceRoot, DevicesOfTheirOwnRootAreSeenWhileTheSurveyReadsTheMachine)
{
    // Everything added before separateDevices goes below the machine's root; the devices added
    // after it go below the separate device root.
    rq::test::TestWorld world;
    // Devices of the machine's root: seen while it is the device root too.
    world.plugUsbDevice(0x0e8d, 0x2000, u"MACHINE"_s);
    world.addSerialPort(u"ttyUSB7"_s);
    world.plugUsbDisk({{4 * GiB, u"NTFS"_s, u"OLD"_s}});

    world.separateDevices();
    world.plugUsbDevice(0x1782, 0x4d00);
    world.addSerialPort(u"ttyACM0"_s);
    // The serial is given here; the stick plugged before separation gets the generated
    // RQSTICK0001, as the later check shows.
    world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"DEMO"_s}}, {.serial = u"DEMOSTICK"_s});

    EXPECT_EQ(column(PnP),
              (QStringList{u"USB\\VID_1782&PID_4D00\\1-1"_s, u"USB\\VID_0781&PID_5581\\DEMOSTICK"_s}));
    EXPECT_EQ(serialPortKey(), QStringList{u"\\Device\\ttyACM0=/dev/ttyACM0"_s});
    EXPECT_EQ(column(u"SELECT Name FROM Win32_LogicalDisk Where DriveType=2"_s), QStringList{u"E:"_s});
    EXPECT_EQ(column(u"SELECT VolumeName FROM Win32_LogicalDisk Where DriveType=2"_s),
              QStringList{u"DEMO"_s});
    EXPECT_TRUE(rq::drives::resolve(u"E:\\"_s).startsWith(QFileInfo(world.devices()).canonicalFilePath()));
    // The expected value is 8 GiB plus 512 bytes, that is 8589935104.
    EXPECT_EQ(column(u"SELECT Size FROM Win32_DiskDrive WHERE InterfaceType = \"USB\""_s),
              QStringList{QString::number(8 * GiB + 512)});

    // The survey, C: with it, is the machine's.
    EXPECT_EQ(column(u"SELECT Caption FROM Win32_OperatingSystem"_s),
              QStringList{u"Debian GNU/Linux 12 (bookworm)"_s});
    EXPECT_EQ(column(u"SELECT CSName FROM Win32_OperatingSystem"_s), QStringList{u"rq-desktop"_s});
    // C: resolves to the machine folder even while removable drives resolve below the device root.
    EXPECT_EQ(rq::drives::resolve(u"C:\\"_s), QFileInfo(world.machine()).canonicalFilePath());
    EXPECT_EQ(column(u"SELECT FileSystem FROM Win32_LogicalDisk where Caption =\"C:\""_s),
              QStringList{u"ext4"_s});

    // Without a device root of their own, the machine's root holds the devices again.
    world.env().unset(rq::env::DeviceRootVariable);
    EXPECT_EQ(column(PnP),
              (QStringList{u"USB\\VID_0E8D&PID_2000\\MACHINE"_s, u"USB\\VID_0781&PID_5581\\RQSTICK0001"_s}));
    EXPECT_EQ(serialPortKey(), QStringList{u"\\Device\\ttyUSB7=/dev/ttyUSB7"_s});
    EXPECT_EQ(column(u"SELECT VolumeName FROM Win32_LogicalDisk Where DriveType=2"_s), QStringList{u"OLD"_s});
}

TEST(DeviceModel, APortLeavesWithItsDeviceAndFreeNamesAreTakenFirst)
{
    rq::test::TestWorld world;
    DeviceModel model(world.devices());
    // The first device takes the first free port path, 1-1; the next one gets 1-2.
    const QString spreadtrum = model.plugUsbDevice(0x1782, 0x4d00);
    EXPECT_EQ(spreadtrum, u"1-1"_s);
    EXPECT_EQ(model.plugUsbDevice(0x0e8d, 0x2000, u"MTK01"_s), u"1-2"_s);
    // ttyACM0 is tied to device 1-1, so unplugging that device takes the port along; ttyUSB0
    // belongs to no device and stays.
    model.addSerialPort(u"ttyACM0"_s, spreadtrum);
    model.addSerialPort(u"ttyUSB0"_s);
    // ttyACM0 is taken, so the lowest free number under the prefix is 1.
    EXPECT_EQ(model.freeSerialPort(u"ttyACM"_s), u"ttyACM1"_s);

    const QList<rq::devicemodel::UsbDevice> devices = model.usbDevices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].vendorId, 0x1782);
    EXPECT_EQ(devices[0].productId, 0x4d00);
    EXPECT_EQ(devices[0].serialPorts, QStringList{u"ttyACM0"_s});
    EXPECT_EQ(devices[1].serial, u"MTK01"_s);
    EXPECT_TRUE(devices[1].serialPorts.isEmpty());

    EXPECT_TRUE(model.unplugUsbDevice(spreadtrum));
    // The device is gone after the first call, so a second unplug reports false.
    EXPECT_FALSE(model.unplugUsbDevice(spreadtrum));
    EXPECT_EQ(model.serialPorts(), QStringList{u"ttyUSB0"_s});
    EXPECT_EQ(serialPortKey(), QStringList{u"\\Device\\ttyUSB0=/dev/ttyUSB0"_s});
    EXPECT_EQ(column(PnP), QStringList{u"USB\\VID_0E8D&PID_2000\\MTK01"_s});
    // 1-1 was freed, so the new device takes it rather than 1-3.
    EXPECT_EQ(model.plugUsbDevice(0x2207, 0x320a), u"1-1"_s);

    // Nothing is left of the folders that devices were made and taken apart in.
    EXPECT_TRUE(QDir(world.devices() + u"/run/rq-devicemodel"_s)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST(DeviceModel, RefusesTheRealMachineAndWhatIsNoPort)
{
    rq::test::TestWorld world;
    const QString linkToRoot = world.folder() + u"/root"_s;
    ASSERT_TRUE(QFile::link(u"/"_s, linkToRoot));
    // An empty root, the real root written directly, with a doubled slash or through .., and a
    // symlink to it: the constructor refuses each, and simulated() has a value only for the empty
    // case, where the world's machine root is used.
    for (const QString &root : {QString(), u"/"_s, u"//"_s, u"/tmp/.."_s, linkToRoot}) {
        SCOPED_TRACE(root.toStdString());
        EXPECT_THROW(DeviceModel{root}, rq::Error);
        world.env().set(rq::env::DeviceRootVariable, root);
        EXPECT_EQ(rq::devicemodel::simulated().has_value(), root.isEmpty()); // empty: the world's
    }
    world.env().unset(rq::env::DeviceRootVariable);
    ASSERT_TRUE(rq::devicemodel::simulated().has_value());
    EXPECT_EQ(rq::devicemodel::simulated()->root(), world.machine());

    DeviceModel model(world.devices());
    model.addSerialPort(u"ttyACM0"_s);
    // Refused names: ttyS0 has no USB serial prefix, ttyACM lacks a number, the next two would
    // leave the tty folder, and ttyACM0 already exists.
    for (const QString &tty : {u"ttyS0"_s, u"ttyACM"_s, u"../ttyACM1"_s, u"ttyACM1/x"_s, u"ttyACM0"_s}) {
        SCOPED_TRACE(tty.toStdString());
        EXPECT_THROW(model.addSerialPort(tty), rq::Error);
    }
    EXPECT_THROW(model.addSerialPort(u"ttyACM1"_s, u"1-9"_s), rq::Error); // no such device
    EXPECT_THROW(model.plugUsbDevice(0x1782, 0x4d00, u"A\\B"_s), rq::Error);
    // A path-like id unplugs nothing and leaves the existing port in place.
    EXPECT_FALSE(model.unplugUsbDevice(u"../../tty/ttyACM0"_s));
    EXPECT_EQ(model.serialPorts(), QStringList{u"ttyACM0"_s});
}

TEST(DeviceModel, AStickComesAndGoesWithItsUsbDevice)
{
    rq::test::TestWorld world;
    world.separateDevices();
    DeviceModel model(world.devices());
    rq::diskmodel::Disk disk;
    // 8 GiB / 512 = 16777216 sectors; the volume starts at sector 2048, which is 1 MiB, and runs
    // to the end.
    disk.sectors = 8 * GiB / 512;
    disk.partitionTable = true;
    disk.volumes.append({1, 2048, disk.sectors - 2048, false, u"FAT32"_s, u"A"_s, true});

    // Disks are named sdb, sdc in plug order; serials count up from RQSTICK0001, and each volume
    // takes the next letter, E: then F:.
    const rq::devicemodel::PluggedDisk first = model.plugUsbDisk(disk, 0x0781, 0x5581);
    const rq::devicemodel::PluggedDisk second = model.plugUsbDisk(disk, 0x0781, 0x5581);
    EXPECT_EQ(first.disk.name, u"sdb"_s);
    EXPECT_EQ(first.disk.serial, u"RQSTICK0001"_s);
    EXPECT_EQ(second.disk.name, u"sdc"_s);
    EXPECT_EQ(second.disk.serial, u"RQSTICK0002"_s);
    EXPECT_EQ(column(PnP), (QStringList{u"USB\\VID_0781&PID_5581\\RQSTICK0001"_s,
                                        u"USB\\VID_0781&PID_5581\\RQSTICK0002"_s}));
    EXPECT_EQ(usbLetters(), (QStringList{u"E:"_s, u"F:"_s}));
    // A file left on sdb1 lets the later replug show that the new disk starts empty.
    rq::test::TestWorld::writeFile(model.volumeFolder(u"sdb1"_s) + u"/left.txt"_s, "x");

    // Unplugging sdb frees E:, while F: stays with sdc.
    EXPECT_TRUE(model.unplugUsbDisk(u"sdb"_s));
    EXPECT_FALSE(model.unplugUsbDisk(u"sdb"_s));
    EXPECT_EQ(column(PnP), QStringList{u"USB\\VID_0781&PID_5581\\RQSTICK0002"_s});
    EXPECT_EQ(usbLetters(), QStringList{u"F:"_s});

    // A stick plugged in under the name again shows nothing of the one before.
    EXPECT_EQ(model.plugUsbDisk(disk, 0x0781, 0x5581).disk.name, u"sdb"_s);
    EXPECT_TRUE(QDir(model.volumeFolder(u"sdb1"_s)).isEmpty());
    EXPECT_EQ(usbLetters(), (QStringList{u"E:"_s, u"F:"_s}));
}

// While another program plugs a stick in and out, the disk layer sees it whole or not at
// all: a half-written disk would take a letter for good for a volume it never has.
TEST(DeviceModel, TheDiskLayerNeverSeesHalfADisk)
{
    rq::test::TestWorld world;
    DeviceModel model(world.devices());
    rq::diskmodel::Disk disk;
    disk.sectors = 8 * GiB / 512;
    disk.partitionTable = true;
    // Two volumes, 4 GiB from sector 2048 and 2 GiB right after it, so a whole disk shows the
    // letters E: and F:.
    disk.volumes.append({1, 2048, 4 * GiB / 512, false, u"FAT32"_s, u"A"_s, true});
    disk.volumes.append({2, 2048 + 4 * GiB / 512, 2 * GiB / 512, false, u"NTFS"_s, u"B"_s, true});

    std::atomic<bool> done = false;
    // Written only by the reader thread and read only after join, so it needs no lock.
    QSet<QString> seen;
    std::thread reader([&] {
        // Snapshots the joined letter list as fast as it can while the main thread plugs and
        // unplugs 40 times.
        while (!done)
            seen.insert(usbLetters().join(u','));
    });
    for (int i = 0; i < 40; ++i) {
        model.plugUsbDisk(disk, 0x0781, 0x5581);
        model.unplugUsbDisk(u"sdb"_s);
    }
    done = true;
    reader.join();
    // The empty snapshot must appear. Either it is the only one ever seen, or the only other one
    // is the whole disk "E:,F:"; a lone "E:" fails.
    EXPECT_TRUE(seen.contains(QString()));
    EXPECT_TRUE(seen.size() == 1 || seen == (QSet<QString>{QString(), u"E:,F:"_s}))
        << seen.values().join(u' ').toStdString();
}
