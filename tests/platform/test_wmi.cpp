/*
 * Tests WmiService and WmiObject, which answer WQL queries about a TestWorld machine, or about the
 * host itself in RealMachine, where RQ_SYSROOT is unset. The USB disks, devices and network
 * adapters a test plugs in come back as rows of the matching classes. rowsOf runs one query and
 * flattens each object into ordered (name, value) pairs; expectRows compares those pairs by name,
 * by value and by QVariant type. errorOf turns a thrown OleError into its code, 0 when nothing is
 * thrown, so tests can check what bad queries, unselected names and a stopped service raise.
 */
#include "platform/wmi.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;
using rq::OleError;
using rq::WmiObject;
using rq::WmiService;

namespace {

using Row = QList<std::pair<QString, QVariant>>;

// The rows of a query as (name, value) pairs, in the order the service gives them.
QList<Row> rowsOf(const QString &wql)
{
    // Each call constructs its own WmiService, and construction itself throws while the service is
    // stopped.
    QList<Row> rows;
    for (const WmiObject &object : WmiService().execQuery(wql)) {
        Row row;
        // Names come in the object's order, which follows the SELECT list but in the class's own
        // spelling, so "Ostype" in the query comes back as "OSType".
        for (const QString &name : object.propertyNames())
            row.append({name, object.property(name)});
        rows.append(row);
    }
    return rows;
}

// Values must agree in type too: callers convert them the way their types allow.
void expectRows(const QString &wql, const QList<Row> &expected)
{
    // Tags every failure below with the query text, since several queries share one test.
    SCOPED_TRACE(wql.toStdString());
    const QList<Row> rows = rowsOf(wql);
    // ASSERT on the counts stops the comparison before indexing past the shorter list.
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), expected[r].size()) << "row " << r;
        for (qsizetype p = 0; p < rows[r].size(); ++p) {
            EXPECT_EQ(rows[r][p].first, expected[r][p].first);
            EXPECT_EQ(rows[r][p].second, expected[r][p].second) << rows[r][p].first.toStdString();
            // The type is compared on its own, so a quint32 and a quint64 holding the same number
            // do not pass for each other.
            EXPECT_EQ(rows[r][p].second.typeId(), expected[r][p].second.typeId())
                << rows[r][p].first.toStdString();
        }
    }
}

// Returns the code of the OleError that call throws, or 0 when it returns normally; other
// exception types pass through.
quint32 errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const OleError &e) {
        return e.code();
    }
    return 0;
}

// 1 << 30 = 1073741824 bytes; the disk and volume sizes below are multiples of it.
constexpr quint64 GiB = 1ull << 30;

} // namespace

// Every query text the system sends, as it sends it, against the world's default machine
// with a stick and a phone plugged in.
TEST(Wmi, AnswersTheQueriesOfTheSystem)
{
    rq::test::TestWorld world;
    // One 16 GiB FAT32 volume; of the two devices, only the first is given a serial text.
    world.plugUsbDisk({{16 * GiB, u"FAT32"_s, u"VEXLAN"_s}});
    world.plugUsbDevice(0x18d1, 0x4ee7, u"0a1b2c3d"_s);
    world.plugUsbDevice(0x0e8d, 0x2000);

    // Each query text here is expected to work exactly as written, including its spacing and its
    // case.
    expectRows(u"SELECT Caption,Ostype,Version FROM CIM_OperatingSystem"_s,
               {{{u"Caption"_s, u"Debian GNU/Linux 12 (bookworm)"_s},
                 {u"OSType"_s, 36u},
                 {u"Version"_s, u"6.1.0-18-amd64"_s}}});
    expectRows(u"SELECT AddressWidth FROM Win32_Processor"_s, {{{u"AddressWidth"_s, 64u}}});
    expectRows(u"SELECT SerialNumber FROM Win32_OperatingSystem"_s,
               {{{u"SerialNumber"_s, u"5f2b8c1e9a4d4e7f8b3c2a1d0e9f8a7b"_s}}});
    expectRows(u"SELECT name FROM Win32_Processor"_s,
               {{{u"Name"_s, u"Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"_s}}});
    // Both memory values come back as quint64: 8388608 is 8 << 20 and 6291456 is 6 << 20.
    expectRows(
        u"SELECT TotalVisibleMemorySize,FreePhysicalMemory FROM Win32_OperatingSystem"_s,
        {{{u"TotalVisibleMemorySize"_s, quint64(8388608)}, {u"FreePhysicalMemory"_s, quint64(6291456)}}});
    // The stick comes first, then the devices in plug order; vendor and product ids are upper-case
    // hex, while the serial keeps its own case, and the device plugged without a serial gets "1-3"
    // instead.
    expectRows(u"SELECT deviceid FROM Win32_PnPEntity"_s,
               {{{u"DeviceID"_s, u"USB\\VID_0781&PID_5581\\RQSTICK0001"_s}},
                {{u"DeviceID"_s, u"USB\\VID_18D1&PID_4EE7\\0a1b2c3d"_s}},
                {{u"DeviceID"_s, u"USB\\VID_0E8D&PID_2000\\1-3"_s}}});
    // C: is the root file system, so the first USB volume gets E:; DriveType comes as quint32,
    // Size as quint64.
    expectRows(
        u"SELECT DriveType,FileSystem,Name,Size FROM Win32_LogicalDisk Where DriveType=2"_s,
        {{{u"DriveType"_s, 2u}, {u"FileSystem"_s, u"FAT32"_s}, {u"Name"_s, u"E:"_s}, {u"Size"_s, 16 * GiB}}});
    expectRows(u"SELECT CSName,RegisteredUser FROM Win32_OperatingSystem"_s,
               {{{u"CSName"_s, u"rq-desktop"_s}, {u"RegisteredUser"_s, u"Rq Tester"_s}}});
    expectRows(u"SELECT MACAddress FROM Win32_NetworkAdapterConfiguration where IPEnabled=true"_s,
               {{{u"MACAddress"_s, u"3C:7C:3F:1A:2B:4D"_s}}});
    // The disk is 512 bytes larger than its one volume, as for every partitioned disk in
    // VolumesOfUsbDisks, whereas the unpartitioned stick there reports exactly its volume's size.
    expectRows(u"SELECT Size FROM Win32_DiskDrive WHERE InterfaceType = \"USB\""_s,
               {{{u"Size"_s, 16 * GiB + 512}}});

    // Drive C: is the file system that holds the root.
    const QList<Row> c = rowsOf(u"SELECT Size,FreeSpace  FROM Win32_LogicalDisk where Caption =\"C:\""_s);
    // Size and FreeSpace depend on the host, so only their quint64 type and FreeSpace <= Size are
    // checked; the doubled space before FROM must also be accepted.
    ASSERT_EQ(c.size(), 1);
    ASSERT_EQ(c[0][0].second.typeId(), QMetaType::ULongLong);
    ASSERT_EQ(c[0][1].second.typeId(), QMetaType::ULongLong);
    EXPECT_GT(c[0][0].second.toULongLong(), 0u);
    EXPECT_LE(c[0][1].second.toULongLong(), c[0][0].second.toULongLong());

    // Processes are real ones, read from the real /proc: this test is one of its world's.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Passes if the test binary's own file name is among the Caption values.
    bool found = false;
    for (const Row &row : rowsOf(u"SELECT Caption FROM Win32_Process"_s))
        found = found || row[0].second.toString() == self;
    EXPECT_TRUE(found) << self.toStdString();
}

TEST(Wmi, ARowCarriesOnlyWhatWasSelected)
{
    rq::test::TestWorld world;
    // Only Caption is selected, so it is the only property the row carries.
    const QList<WmiObject> rows = WmiService().execQuery(u"SELECT Caption FROM Win32_OperatingSystem"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0].isEmpty());
    // Property lookup ignores case: "caption" finds Caption.
    EXPECT_EQ(rows[0].property(u"caption"_s).toString(), u"Debian GNU/Linux 12 (bookworm)"_s);
    // Version belongs to the class but was not selected, and it raises UnknownName just like a
    // name the class does not have.
    EXPECT_EQ(errorOf([&] { rows[0].property(u"Version"_s); }), rq::wbem::UnknownName);
    EXPECT_EQ(errorOf([&] { rows[0].property(u"NoSuchThing"_s); }), rq::wbem::UnknownName);
    // A default WmiObject is empty and raises UnknownName for any property.
    EXPECT_TRUE(WmiObject().isEmpty());
    EXPECT_EQ(errorOf([] { WmiObject().property(u"Caption"_s); }), rq::wbem::UnknownName);

    // CIM_OperatingSystem is the general class: it has no serial number.
    EXPECT_EQ(errorOf([] { WmiService().execQuery(u"SELECT SerialNumber FROM CIM_OperatingSystem"_s); }),
              rq::wbem::InvalidQuery);
    // A class the service does not know raises InvalidClass, whereas an unknown property raises
    // InvalidQuery.
    EXPECT_EQ(errorOf([] { WmiService().execQuery(u"SELECT Name FROM Win32_BIOS"_s); }),
              rq::wbem::InvalidClass);
}

TEST(Wmi, AStoppedServiceRefusesConnectionsAndQueries)
{
    rq::test::TestWorld world;
    // Connected before the stop, this service is refused too while stopped, and it answers again
    // after the restart without being constructed anew.
    const WmiService connected;
    world.stopWmiService();
    EXPECT_EQ(errorOf([] { WmiService(); }), rq::wbem::ServiceDisabled);
    EXPECT_EQ(errorOf([&] { connected.execQuery(u"SELECT Caption FROM Win32_OperatingSystem"_s); }),
              rq::wbem::ServiceDisabled);
    world.startWmiService();
    EXPECT_EQ(connected.execQuery(u"SELECT Caption FROM Win32_OperatingSystem"_s).size(), 1);
}

TEST(Wmi, OneProcessorPerPackage)
{
    rq::test::TestWorld world;
    // Two packages of two hyper-threads each, listed the way the kernel interleaves them.
    world.writeMachineFile(u"proc/cpuinfo"_s,
                           "processor\t: 0\nmodel name\t: Xeon A\nphysical id\t: 1\nflags\t\t: fpu lm\n\n"
                           "processor\t: 1\nmodel name\t: Xeon B\nphysical id\t: 0\nflags\t\t: fpu\n\n"
                           "processor\t: 2\nmodel name\t: Xeon A\nphysical id\t: 1\nflags\t\t: fpu lm\n\n"
                           "processor\t: 3\nmodel name\t: Xeon B\nphysical id\t: 0\nflags\t\t: fpu\n");
    // One row per physical id, ordered by that id, so package 0 comes first though package 1 is
    // listed first; AddressWidth is 64 where the flags contain lm and 32 otherwise.
    expectRows(u"SELECT Name,AddressWidth FROM Win32_Processor"_s,
               {{{u"Name"_s, u"Xeon B"_s}, {u"AddressWidth"_s, 32u}},
                {{u"Name"_s, u"Xeon A"_s}, {u"AddressWidth"_s, 64u}}});
}

TEST(Wmi, VolumesOfUsbDisks)
{
    rq::test::TestWorld world;
    // One partitioned stick with two volumes: 2000 MiB FAT32 and 14 GiB NTFS.
    world.plugUsbDisk({{2000ull << 20, u"FAT32"_s, u"WinPE"_s}, {14 * GiB, u"NTFS"_s, u"USB-B"_s}});
    rq::test::UsbDiskOptions blank; // as bought: no partition table, no file system
    blank.partitioned = false;
    // Without a partition table the stick still shows one volume, with empty texts and the whole
    // disk's size.
    world.plugUsbDisk({{4 * GiB, {}, {}}}, blank);
    rq::test::UsbDiskOptions hardDisk;
    // A non-removable disk reports DriveType 3, like the root disk.
    hardDisk.removable = false;
    world.plugUsbDisk({{500 * GiB, u"exFAT"_s, u"Backup"_s}}, hardDisk);

    const QString all = u"SELECT Name,DriveType,FileSystem,VolumeName,Size FROM Win32_LogicalDisk"_s;
    const QList<Row> rows = rowsOf(all);
    // Five volumes: C:, the two on the first stick, the blank stick's one and the hard disk's;
    // letters after C: go in plug order, E: to H:.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0][0].second, u"C:"_s);
    EXPECT_EQ(rows[0][1].second, 3u);
    EXPECT_EQ(rows[0][2].second, u"ext4"_s);
    expectRows(all + u" WHERE DriveType <> 3"_s, {{{u"Name"_s, u"E:"_s},
                                                   {u"DriveType"_s, 2u},
                                                   {u"FileSystem"_s, u"FAT32"_s},
                                                   {u"VolumeName"_s, u"WinPE"_s},
                                                   {u"Size"_s, 2000ull << 20}},
                                                  {{u"Name"_s, u"F:"_s},
                                                   {u"DriveType"_s, 2u},
                                                   {u"FileSystem"_s, u"NTFS"_s},
                                                   {u"VolumeName"_s, u"USB-B"_s},
                                                   {u"Size"_s, 14 * GiB}},
                                                  {{u"Name"_s, u"G:"_s},
                                                   {u"DriveType"_s, 2u},
                                                   {u"FileSystem"_s, u""_s},
                                                   {u"VolumeName"_s, u""_s},
                                                   {u"Size"_s, 4 * GiB}}});
    // The only other fixed volume is the plugged hard disk, H:, with exFAT.
    expectRows(all + u" WHERE DriveType = 3 AND Name <> 'C:'"_s, {{{u"Name"_s, u"H:"_s},
                                                                   {u"DriveType"_s, 3u},
                                                                   {u"FileSystem"_s, u"exFAT"_s},
                                                                   {u"VolumeName"_s, u"Backup"_s},
                                                                   {u"Size"_s, 500 * GiB}}});

    // A mounted volume knows its free space; one that is not mounted does not.
    const QList<Row> free = rowsOf(u"SELECT FreeSpace FROM Win32_LogicalDisk WHERE DriveType=2"_s);
    ASSERT_EQ(free.size(), 3);
    // The third USB row is G:, the blank stick, whose FreeSpace is an invalid QVariant, not 0.
    EXPECT_TRUE(free[0][0].second.isValid());
    EXPECT_FALSE(free[2][0].second.isValid());

    // The root disk comes first, then the plugged disks in plug order; a partitioned disk is 512
    // bytes more than its volumes together, e.g. (2000 << 20) + 14 GiB + 512, and the blank stick
    // is exactly 4 GiB.
    expectRows(u"SELECT InterfaceType,Size FROM Win32_DiskDrive"_s,
               {{{u"InterfaceType"_s, u"IDE"_s}, {u"Size"_s, 256 * GiB}},
                {{u"InterfaceType"_s, u"USB"_s}, {u"Size"_s, (2000ull << 20) + 14 * GiB + 512}},
                {{u"InterfaceType"_s, u"USB"_s}, {u"Size"_s, 4 * GiB}},
                {{u"InterfaceType"_s, u"USB"_s}, {u"Size"_s, 500 * GiB + 512}}});
}

TEST(Wmi, NetworkAdaptersInIndexOrderWithoutTheLoopback)
{
    rq::test::TestWorld world;
    world.addNetworkAdapter(u"wlp2s0"_s, u"a4:c3:f0:00:11:22"_s, false);
    world.addNetworkAdapter(u"enx0"_s, u"02:00:00:00:00:09"_s);
    // The loopback is left out; the world's own adapter enp3s0 has Index 2, and added adapters
    // follow with 3 and 4 in the order added; MAC addresses come back upper-cased.
    expectRows(u"SELECT Index,IPEnabled,MACAddress FROM Win32_NetworkAdapterConfiguration"_s,
               {{{u"Index"_s, 2u}, {u"IPEnabled"_s, true}, {u"MACAddress"_s, u"3C:7C:3F:1A:2B:4D"_s}},
                {{u"Index"_s, 3u}, {u"IPEnabled"_s, false}, {u"MACAddress"_s, u"A4:C3:F0:00:11:22"_s}},
                {{u"Index"_s, 4u}, {u"IPEnabled"_s, true}, {u"MACAddress"_s, u"02:00:00:00:00:09"_s}}});
    // Without enp3s0, only enx0 remains IP-enabled, since wlp2s0 was added with false.
    world.removeNetworkAdapter(u"enp3s0"_s);
    expectRows(u"SELECT MACAddress FROM Win32_NetworkAdapterConfiguration where IPEnabled=true"_s,
               {{{u"MACAddress"_s, u"02:00:00:00:00:09"_s}}});
}

TEST(Wmi, NeverReadsPastTheMachinesRoot)
{
    rq::test::TestWorld world;
    const QString outside = world.folder() + u"/outside-machine-id"_s;
    rq::test::TestWorld::writeFile(outside, "ffffffffffffffffffffffffffffffff\n");
    world.removeMachineFile(u"etc/machine-id"_s);
    // machine-id becomes a link to a file outside the machine's root; SerialNumber then comes back
    // as an invalid QVariant, not that file's content.
    ASSERT_TRUE(QFile::link(outside, world.machine() + u"/etc/machine-id"_s));
    expectRows(u"SELECT SerialNumber FROM Win32_OperatingSystem"_s, {{{u"SerialNumber"_s, QVariant()}}});
}

// The machine this runs on, through its own root.
TEST(Wmi, RealMachine)
{
    rq::test::ScopedEnv env;
    // Without RQ_SYSROOT the service reads the host, so only non-empty names and positive sizes
    // are checked.
    env.unset("RQ_SYSROOT");
    const WmiService service;
    const QList<WmiObject> cpu = service.execQuery(u"SELECT name FROM Win32_Processor"_s);
    ASSERT_FALSE(cpu.isEmpty());
    EXPECT_FALSE(cpu[0].property(u"Name"_s).toString().isEmpty());
    const QList<WmiObject> os =
        service.execQuery(u"SELECT TotalVisibleMemorySize,FreePhysicalMemory FROM Win32_OperatingSystem"_s);
    ASSERT_EQ(os.size(), 1);
    EXPECT_GT(os[0].property(u"TotalVisibleMemorySize"_s).toULongLong(), 0u);
    const QList<WmiObject> c =
        service.execQuery(u"SELECT Size,FreeSpace  FROM Win32_LogicalDisk where Caption =\"C:\""_s);
    ASSERT_EQ(c.size(), 1);
    EXPECT_GT(c[0].property(u"Size"_s).toULongLong(), 0u);
}
