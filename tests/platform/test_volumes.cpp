/*
 * Exercises the volume layer against a TestWorld with simulated USB disks. It covers which drives
 * may be selected at all, the lock, dismount and eject order of VolumeHandle, label rules per file
 * system, and partition creation with placement on megabyte boundaries. It also covers reading
 * sfdisk's JSON. errorOf turns an rq::Error into its message and returns an empty string when
 * nothing is thrown, so a non-empty result means the call failed.
 */
#include "platform/diskmodel.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/volumes.h"
#include "platform/volumes_backend.h"
#include "tests/support/eventwait.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using rq::volumes::FileSystem;

namespace {

// Sizes in bytes for plugUsbDisk and for sector arithmetic.
constexpr quint64 MiB = 1ull << 20;
constexpr quint64 GiB = 1ull << 30;

// Letters in the order logicalDrives reports them; the tests compare against alphabetical lists.
QStringList letters()
{
    QStringList result;
    for (const rq::drives::Volume &volume : rq::drives::logicalDrives())
        result.append(volume.letter);
    return result;
}

// Only rq::Error is caught, so any other exception still fails the test.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const rq::Error &error) {
        return error.message();
    }
    return {};
}

// A notebook stick as its preparation leaves it: P: and O:.
class PreparedStick : public ::testing::Test
{
  protected:
    // The stick's volumes first get E: and F:, after the system's C:. The FAT32 one then moves to
    // P: and the NTFS one to O:.
    PreparedStick()
    {
        stick = world.plugUsbDisk({{2000 * MiB, u"FAT32"_s, u"WinPE"_s}, {4 * GiB, u"NTFS"_s, u"USB-B"_s}});
        rq::volumes::assignLetter(rq::volumes::select(u"E:"_s), u"P:"_s);
        rq::volumes::assignLetter(rq::volumes::select(u"F:"_s), u"O:"_s);
    }

    rq::test::TestWorld world;
    rq::test::UsbDisk stick;
};

TEST_F(PreparedStick, EjectTakesTheMediumOffTheMachine)
{
    ASSERT_EQ(letters(), (QStringList{u"C:"_s, u"O:"_s, u"P:"_s}));
    rq::volumes::VolumeHandle volume(u"P:\\"_s);
    // Dismounting needs the lock, so this throws.
    EXPECT_NE(errorOf([&] { volume.dismount(); }), QString()); // not before the lock
    ASSERT_TRUE(volume.lock());
    volume.dismount();
    // Once dismounted, the letter still resolves to nothing.
    EXPECT_EQ(rq::drives::resolve(u"P:\\"_s), QString()); // still there, but without its file system
    EXPECT_EQ(letters(), (QStringList{u"C:"_s, u"O:"_s, u"P:"_s}));

    volume.preventRemoval(true);
    // Eject throws while removal is prevented.
    EXPECT_NE(errorOf([&] { volume.eject(); }), QString());
    volume.preventRemoval(false);
    volume.eject();
    EXPECT_EQ(letters(), QStringList{u"C:"_s}); // the stick's volumes went with the medium
    // The two disks are the system disk and the stick.
    EXPECT_EQ(rq::drives::disks().size(), 2);   // the stick itself stays plugged in
    // Opening a letter that is gone throws in the constructor.
    EXPECT_NE(errorOf([] { rq::volumes::VolumeHandle again(u"P:\\"_s); }), QString());
}

TEST_F(PreparedStick, TheLockFailsWhileAProgramHasAFileOpenOnTheVolume)
{
    // The handle accepts the letter with or without a trailing backslash.
    rq::volumes::VolumeHandle volume(u"P:"_s);
    // stick.volumes[0] is the folder holding P:'s files.
    QFile open(stick.volumes[0] + u"/boot.wim"_s);
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    EXPECT_FALSE(volume.lock());
    EXPECT_FALSE(volume.lock()); // and again, for as long as it stays open
    EXPECT_NE(errorOf([&] { volume.dismount(); }), QString());
    open.close();
    // The lock succeeds once the file is closed.
    EXPECT_TRUE(volume.lock());
}

// A process whose working directory is on the volume blocks the lock only when it carries this
// world's value of the world variable. Processes of another world, or of none, are disregarded.
TEST_F(PreparedStick, OnlyAProgramOfItsOwnWorldWithAFolderOnTheVolumeRefusesTheLock)
{
    const struct
    {
        const char *program;
        std::optional<QString> world; // none: of no world, the machine's
        bool locks;
    } cases[] = {
        {"of this world", qEnvironmentVariable(rq::env::TestWorldVariable), false},
        {"of another world", u"another-world"_s, true},
        {"of the machine", std::nullopt, true},
    };
    for (const auto &c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variable is removed first so that the machine case inherits none of this test's own
        // value.
        environment.remove(QString::fromLatin1(rq::env::TestWorldVariable));
        if (c.world)
            environment.insert(QString::fromLatin1(rq::env::TestWorldVariable), *c.world);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(stick.volumes[0]);
        program.start(u"sleep"_s, {u"60"_s});
        ASSERT_TRUE(program.waitForStarted(rq::test::EventWaitMs)) << c.program;
        EXPECT_EQ(rq::volumes::VolumeHandle(u"P:"_s).lock(), c.locks) << c.program;
        // Each sleeper is killed and awaited so that it cannot hold the volume in the next case.
        program.kill();
        program.waitForFinished(rq::test::EventWaitMs);
    }
}

TEST_F(PreparedStick, LabelsAreCheckedAgainstTheFileSystem)
{
    // select also takes a bare letter without a colon.
    const rq::volumes::Selection p = rq::volumes::select(u"P"_s);
    EXPECT_EQ(errorOf([&] { rq::volumes::format(p, FileSystem::Fat32, u"LONGER THAN 11"_s); }),
              u"\"LONGER THAN 11\" is not a valid FAT32 volume label (up to 11 letters, digits, blanks and "
              "-_!#$%&'()@^`{}~)"_s);
    // FAT32 labels take at most 11 characters and no '*'. NTFS labels take 32 but not 33, as the
    // O: calls show.
    EXPECT_NE(errorOf([&] { rq::volumes::setLabel(u"P:\\"_s, u"A*B"_s); }), QString());
    EXPECT_NE(errorOf([&] { rq::volumes::setLabel(u"O:\\"_s, QString(33, u'x')); }), QString());
    rq::volumes::setLabel(u"O:\\"_s, QString(32, u'x'));
    rq::volumes::setLabel(u"P:\\"_s, u"Vexlan"_s);

    const QList<rq::drives::Volume> drives = rq::drives::logicalDrives();
    // drives[1] is O: (NTFS) and drives[2] is P: (FAT32), in alphabetical order.
    ASSERT_EQ(drives.size(), 3);
    EXPECT_EQ(drives[1].label, QString(32, u'x'));
    EXPECT_EQ(drives[2].label, u"Vexlan"_s);
    EXPECT_EQ(drives[2].fileSystem, u"FAT32"_s); // the rest of the volume as it was
}

TEST(Volumes, OnlyAVolumeOfARemovableUsbDiskIsEverSelected)
{
    rq::test::TestWorld world;
    // Disks take letters in plug order and names after the system's, so this disk is E: on sdb.
    world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"STICK"_s}}); // E:
    rq::test::UsbDiskOptions hardDisk;
    hardDisk.removable = false;
    world.plugUsbDisk({{500 * GiB, u"exFAT"_s, u"Backup"_s}}, hardDisk);   // F:
    world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"LIVE"_s}});                 // G:
    // Naming sdd1 as the root makes G:'s disk the system's.
    world.writeMachineFile(u"proc/mounts"_s, "/dev/sdd1 / vfat rw 0 0\n"); // the system runs from it

    const struct
    {
        QString drive;
        QString error;
    } cases[] = {
        {u"C:"_s, u"C: is the system disk"_s},
        {u"c:\\"_s, u"C: is the system disk"_s},
        {u"F:"_s, u"the disk sdc is not a removable USB disk"_s},
        {u"G:"_s, u"the disk sdd holds the system"_s},
        {u"Z:"_s, u"there is no volume Z:"_s},
        {u"1:"_s, u"\"1:\" is not a drive letter"_s},
        {u"E:\\dados"_s, u"\"E:\\dados\" is not a drive letter"_s},
    };
    // select and the VolumeHandle constructor must refuse each case with the same message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.drive.toStdString());
        EXPECT_EQ(errorOf([&] { rq::volumes::select(c.drive); }), c.error);
        EXPECT_EQ(errorOf([&] { rq::volumes::VolumeHandle volume(c.drive); }), c.error);
    }
    // Lower case and a trailing backslash are accepted, but a path after the letter is not.
    const rq::volumes::Selection e = rq::volumes::select(u"e:\\"_s);
    EXPECT_EQ(e.disk, u"sdb"_s);
    EXPECT_EQ(e.partition, 1);
}

// A demo's arrangement: the real machine's root, and devices of a root of their own. The
// disk tools refuse to run at all there, so a wrong choice fails here and touches nothing.
TEST(Volumes, SimulatedDevicesAreWorkedOnTheirModelWhateverTheMachinesRoot)
{
    rq::test::TestWorld world;
    // The machine's root stays real while the devices get a root of their own. Every change must
    // therefore go through the disk model, which is read back from world.devices().
    world.env().unset("RQ_SYSROOT");
    world.separateDevices();
    world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"STICK"_s}}, {.serial = u"DEMO"_s});

    rq::volumes::Selection e = rq::volumes::select(u"E:"_s);
    rq::volumes::clean(e);
    rq::volumes::createPrimaryPartition(e, 1024);
    rq::volumes::format(e, FileSystem::Ntfs, u"Dados"_s);
    const std::optional<rq::diskmodel::Disk> disk = rq::diskmodel::DiskModel(world.devices()).disk(e.disk);
    ASSERT_TRUE(disk);
    ASSERT_EQ(disk->volumes.size(), 1);
    EXPECT_EQ(disk->volumes[0].fileSystem, u"NTFS"_s);
    EXPECT_EQ(disk->volumes[0].label, u"Dados"_s);
    // 1024 MiB / 512 bytes = 2,097,152 sectors.
    EXPECT_EQ(disk->volumes[0].sectors, 1024 * MiB / 512);
    // The new volume takes E: again.
    EXPECT_EQ(letters(), (QStringList{u"C:"_s, u"E:"_s}));

    // The tool backend refuses both with no device root set and with one pointing somewhere else.
    EXPECT_NE(errorOf([] { rq::volumes::detail::toolsBackend(); }), QString());
    world.env().set(rq::env::DeviceRootVariable, world.folder() + u"/elsewhere"_s);
    EXPECT_NE(errorOf([] { rq::volumes::detail::toolsBackend(); }), QString());
}

TEST(Volumes, PartitionsNeedRoomAndAPartitionTableHasFourAtMost)
{
    rq::test::TestWorld world;
    world.plugUsbDisk({{1 * GiB, u"FAT32"_s, u"STICK"_s}});
    rq::volumes::Selection stick = rq::volumes::select(u"E:"_s);

    // A stick formatted as a whole, without a partition table, is cleaned first.
    rq::test::UsbDiskOptions whole;
    whole.partitioned = false;
    world.plugUsbDisk({{1 * GiB, u"FAT32"_s, u"INTEIRO"_s}}, whole);
    rq::volumes::Selection floppy = rq::volumes::select(u"F:"_s);
    // Partition 0 marks a file system spanning the whole disk.
    EXPECT_EQ(floppy.partition, 0);
    EXPECT_EQ(errorOf([&] { rq::volumes::createPrimaryPartition(floppy); }),
              u"the disk sdc holds one file system on all of it and has no room for a partition"_s);

    rq::volumes::clean(stick);
    // Nothing can be marked active on a disk with no partition.
    EXPECT_NE(errorOf([&] { rq::volumes::markActive(stick); }), QString()); // no partition yet
    // Partitions start at sector 2048, so a 1 GiB disk has only 1023 MB free and 1024 does not
    // fit.
    EXPECT_EQ(errorOf([&] { rq::volumes::createPrimaryPartition(stick, 1024); }),
              u"there is not enough usable free space on the disk for a partition of 1024 MB"_s);
    for (int i = 0; i < 4; ++i)
        rq::volumes::createPrimaryPartition(stick, 100);
    // Four 100 MB partitions fit, and the selection follows the last one created.
    EXPECT_EQ(stick.partition, 4);
    EXPECT_EQ(errorOf([&] { rq::volumes::createPrimaryPartition(stick); }),
              u"the disk sdb already has 4 primary partitions"_s);
}

TEST(Volumes, NewPartitionsGoOnMegabyteBoundariesOfTheFreeExtents)
{
    using rq::volumes::detail::Extent;
    using rq::volumes::detail::placePartition;
    // 100 × 2048 + 1 = 204,801 sectors of 512 bytes, with 2048 sectors to a megabyte.
    const quint64 disk = 100 * 2048 + 1; // 100 MB and a sector
    const struct
    {
        QList<Extent> used;
        std::optional<quint64> sizeMb;
        Extent expected;
    } cases[] = {
        {{}, std::nullopt, {2048, 99 * 2048 + 1}},
        {{}, 10, {2048, 10 * 2048}},
        {{{1, 20 * 2048}}, 10, {21 * 2048, 10 * 2048}}, // after one that is not aligned
        {{{2048, 10 * 2048}, {50 * 2048, 10 * 2048}}, 30, {11 * 2048, 30 * 2048}},
        {{{2048, 10 * 2048}, {50 * 2048, 10 * 2048}}, 40, {60 * 2048, 40 * 2048}}, // the first that holds it
        {{{2048, 10 * 2048}, {50 * 2048, 10 * 2048}},
         std::nullopt,
         {60 * 2048, 40 * 2048 + 1}}, // the largest
    };
    for (const auto &c : cases) {
        const Extent place = placePartition(c.used, disk, c.sizeMb);
        EXPECT_EQ(place.start, c.expected.start);
        EXPECT_EQ(place.sectors, c.expected.sectors);
    }
    // Only one sector is left after 100 × 2048, which is too little for any partition.
    EXPECT_NE(errorOf([&] { placePartition({{2048, 99 * 2048}}, disk, std::nullopt); }), QString());
    // Only 99 MB and a sector lie after 2048, so 100 MB does not fit.
    EXPECT_NE(errorOf([&] { placePartition({}, disk, 100); }), QString());
}

TEST(Volumes, ReadsThePartitionTableThatSfdiskPrints)
{
    // sfdisk 2.38 --json on a disk with a FAT32 boot partition and an NTFS one.
    const QByteArray printed = R"({
   "partitiontable": {
      "label": "dos",
      "id": "0x43bd9a2b",
      "device": "/dev/sdb",
      "unit": "sectors",
      "sectorsize": 512,
      "partitions": [
         {
            "node": "/dev/sdb1",
            "start": 2048,
            "size": 4096000,
            "type": "c",
            "bootable": true
         },{
            "node": "/dev/sdb2",
            "start": 4098048,
            "size": 27150336,
            "type": "7"
         }
      ]
   }
})";
    const rq::volumes::detail::SfdiskTable table = rq::volumes::detail::parseSfdiskJson(printed);
    EXPECT_EQ(table.label, u"dos"_s);
    ASSERT_EQ(table.partitions.size(), 2);
    EXPECT_EQ(table.partitions[0].number, 1);
    EXPECT_EQ(table.partitions[0].start, 2048u);
    EXPECT_EQ(table.partitions[0].sectors, 4096000u);
    EXPECT_EQ(table.partitions[0].type, u"c"_s);
    EXPECT_TRUE(table.partitions[0].bootable);
    EXPECT_EQ(table.partitions[1].number, 2);
    // The second partition has no bootable key, and it reads as false.
    EXPECT_EQ(table.partitions[1].start, 4098048u);
    EXPECT_FALSE(table.partitions[1].bootable);

    // Text that is not JSON throws rather than giving an empty table.
    EXPECT_NE(errorOf([] { rq::volumes::detail::parseSfdiskJson("sfdisk: cannot open /dev/sdb"); }),
              QString());
}

} // namespace
