/*
 * Checks how drive letters are given to the volumes of plugged USB sticks and kept in a table
 * file, and how a drive path is turned into its volume's mount point. Each test builds a TestWorld
 * and plugs or unplugs sticks with a serial. It then compares letters(), which maps letter to
 * kernel device with C: left out, against what rq::drives reports, or reads the table file and the
 * world's proc/mounts.
 */
#include "platform/drives.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// Letter -> kernel device of the volumes present now, C: left out.
QMap<QString, QString> letters()
{
    QMap<QString, QString> result;
    for (const rq::drives::Volume &volume : rq::drives::logicalDrives()) {
        if (volume.letter != u"C:"_s)
            result.insert(volume.letter, volume.device);
    }
    return result;
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

rq::test::UsbVolume stickVolume()
{
    // An 8 GiB FAT32 volume; being formatted, it gets mounted.
    return {8ull << 30, u"FAT32"_s, u"VEXLAN"_s};
}

} // namespace

TEST(Drives, VolumesKeepTheirLettersWhileOthersComeAndGo)
{
    rq::test::TestWorld world;
    rq::test::UsbDisk a = world.plugUsbDisk({stickVolume()}, {.serial = u"AAAA"_s});
    world.plugUsbDisk({stickVolume()}, {.serial = u"BBBB"_s});
    EXPECT_EQ(letters(), (QMap<QString, QString>{{u"E:"_s, u"sdb1"_s}, {u"F:"_s, u"sdc1"_s}}));
    // Asking twice gives the same answer: listing the drives moves no letter.
    EXPECT_EQ(letters(), (QMap<QString, QString>{{u"E:"_s, u"sdb1"_s}, {u"F:"_s, u"sdc1"_s}}));

    // A new stick takes no letter that an absent one is remembered with, and the absent
    // one gets its letter back under whatever name the kernel gives it now.
    world.unplugUsbDisk(a);
    world.plugUsbDisk({stickVolume()}, {.serial = u"CCCC"_s});
    // E: stays kept for the absent AAAA, so CCCC takes G:, the next free letter after F:.
    EXPECT_EQ(letters(), (QMap<QString, QString>{{u"F:"_s, u"sdc1"_s}, {u"G:"_s, u"sdd1"_s}}));
    a = world.plugUsbDisk({stickVolume(), stickVolume()}, {.serial = u"AAAA"_s});
    // AAAA comes back as sde with two volumes: the first gets its E: back, and the second, never
    // seen before, takes the next free letter, H:.
    EXPECT_EQ(letters(),
              (QMap<QString, QString>{
                  {u"E:"_s, u"sde1"_s}, {u"F:"_s, u"sdc1"_s}, {u"G:"_s, u"sdd1"_s}, {u"H:"_s, u"sde2"_s}}));

    // The table is a file beside the registry hive, so the letters hold in the next run.
    QFile table(rq::drives::lettersFile());
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    // Lines follow the order in which the letters were given, not letter order.
    EXPECT_EQ(table.readAll(), "E:\tAAAA#1\nF:\tBBBB#1\nG:\tCCCC#1\nH:\tAAAA#2\n");
    EXPECT_TRUE(rq::drives::lettersFile().startsWith(world.configHome() + u"/winreg/"_s));
}

TEST(Drives, WhenEveryLetterIsRememberedTheStickSeenLongestAgoGivesItsUp)
{
    rq::test::TestWorld world;
    QByteArray remembered;
    // Writes E: to Z:, 22 letters, all held by absent sticks, with E: seen longest ago.
    for (char c = 'E'; c <= 'Z'; ++c)
        remembered += QByteArray(1, c) + ":\tgone" + QByteArray(1, c) + "#1\n";
    rq::test::TestWorld::writeFile(rq::drives::lettersFile(), remembered);
    const rq::test::UsbDisk chosen = world.plugUsbDisk({stickVolume()}, {.serial = u"AAAA"_s});
    // With no free letter, the line seen longest ago, E:, is given up to AAAA.
    EXPECT_EQ(letters(), (QMap<QString, QString>{{u"E:"_s, u"sdb1"_s}}));

    // The stick that has just been pulled out keeps its letter from the one put in its
    // place, which would otherwise be taken for it.
    world.unplugUsbDisk(chosen);
    world.plugUsbDisk({stickVolume()}, {.serial = u"BBBB"_s});
    // E: was just held by AAAA, so BBBB takes F:, the next oldest, instead.
    EXPECT_EQ(letters().keys(), QStringList{u"F:"_s});
    EXPECT_EQ(rq::drives::diskIdentity(u"F:"_s), u"BBBB"_s);
    EXPECT_EQ(rq::drives::diskIdentity(u"E:\\"_s), QString());

    QFile table(rq::drives::lettersFile());
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QByteArray content = table.readAll();
    // The lines of the two given-up letters are dropped and the new ones appended, so G: now leads
    // the file.
    EXPECT_TRUE(content.startsWith("G:\tgoneG#1\n")) << content.constData();
    EXPECT_TRUE(content.endsWith("Z:\tgoneZ#1\nE:\tAAAA#1\nF:\tBBBB#1\n")) << content.constData();
}

TEST(Drives, ADriveRootResolvesToTheMountPoint)
{
    rq::test::TestWorld world;
    const rq::test::UsbDisk stick = world.plugUsbDisk({stickVolume(), {1ull << 30, {}, {}}});
    ASSERT_FALSE(stick.volumes[0].isEmpty());
    for (const QString &path : {u"E:\\"_s, u"e:"_s, u"E:/"_s})
        EXPECT_EQ(rq::drives::resolve(path), canonical(stick.volumes[0])) << path.toStdString();
    // C: resolves to the world's machine root.
    EXPECT_EQ(rq::drives::resolve(u"C:\\"_s), canonical(world.machine()));
    EXPECT_EQ(rq::drives::resolve(u"F:\\"_s), QString()); // unformatted, so not mounted
    // A letter with no volume, a path below the root, a missing or doubled letter, a digit or an
    // empty string all give an empty string.
    for (const QString &path : {u"G:\\"_s, u"E:\\folder"_s, u"E"_s, u""_s, u"1:\\"_s, u"EE:"_s})
        EXPECT_EQ(rq::drives::resolve(path), QString()) << path.toStdString();
}

TEST(Drives, AMountPointOutsideTheRootIsNoMountPoint)
{
    rq::test::TestWorld world;
    world.plugUsbDisk({stickVolume(), stickVolume()});
    const QString escape = world.machine() + u"/media/escape"_s;
    ASSERT_TRUE(QFile::link(world.folder(), escape));
    // One mount point climbs out with .. and the other is a link to a folder outside the machine;
    // neither counts.
    world.writeMachineFile(u"proc/mounts"_s, "/dev/sda2 / ext4 rw 0 0\n"
                                             "/dev/sdb1 /../../.. vfat rw 0 0\n"
                                             "/dev/sdb2 /media/escape vfat rw 0 0\n");
    EXPECT_EQ(rq::drives::resolve(u"E:"_s), QString());
    EXPECT_EQ(rq::drives::resolve(u"F:"_s), QString());
}

TEST(Drives, MountPointsWithBlanks)
{
    rq::test::TestWorld world;
    world.plugUsbDisk({stickVolume()});
    QDir().mkpath(world.machine() + u"/media/tester/MY STICK"_s);
    // In proc/mounts a blank in a path is written as \040, which must be turned back into a blank.
    world.writeMachineFile(u"proc/mounts"_s, "/dev/sdb1 /media/tester/MY\\040STICK vfat rw 0 0\n");
    EXPECT_EQ(rq::drives::resolve(u"E:"_s), canonical(world.machine() + u"/media/tester/MY STICK"_s));
}
