/*
 * Checks a DiskPart script reader and a diskpart.exe run inside a test world of plugged USB
 * sticks. The first two tests feed text to rq::diskpart::parse and compare the commands or the
 * error message it returns. The fixture writes each script into a work folder with CR LF endings,
 * starts the program through rq::Process, collects its output and returns its exit code. volumes()
 * and letterTable() then read back the drive letters, file systems, sizes and remembered letters
 * that the run left.
 */
#include "platform/diskmodel.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "platform/tools/diskpartscript.h"
#include "platform/volumes.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using rq::diskpart::Command;
using Kind = rq::diskpart::Command::Kind;

namespace {

constexpr quint64 MiB = 1ull << 20;
constexpr quint64 GiB = 1ull << 30;

// Builds the Command expected from a one-line script, so line is always 1. Fields not passed stay
// empty, unset or false, which the cases rely on when they compare whole Commands with ==.
Command make(Kind kind, const QString &letter = {}, std::optional<quint64> size = {}, const QString &fs = {},
             bool quick = false, const QString &label = {})
{
    Command command;
    command.kind = kind;
    command.line = 1;
    command.letter = letter;
    command.sizeMb = size;
    command.fileSystem = fs;
    command.quick = quick;
    command.label = label;
    return command;
}

TEST(DiskpartScript, ReadsEveryCommandTheWayTheScriptsWriteIt)
{
    const struct
    {
        QString line;
        Command command;
    } cases[] = {
        {u"SELECT VOLUME E"_s, make(Kind::SelectVolume, u"E"_s)},
        {u"SELECT VOLUME P "_s, make(Kind::SelectVolume, u"P"_s)},
        {u"  select volume=e:"_s, make(Kind::SelectVolume, u"E"_s)},
        {u"CLEAN"_s, make(Kind::Clean)},
        {u"clean\r"_s, make(Kind::Clean)},
        {u"CREATE PARTITION PRIMARY"_s, make(Kind::CreatePartitionPrimary)},
        {u"create partition primary size=2000"_s, make(Kind::CreatePartitionPrimary, {}, 2000)},
        {u"Create Partition Primary SIZE = 16"_s, make(Kind::CreatePartitionPrimary, {}, 16)},
        {u" FORMAT FS=FAT32 QUICK"_s, make(Kind::Format, {}, {}, u"FAT32"_s, true)},
        {u"format quick fs=fat32 label=\"WinPE\""_s,
         make(Kind::Format, {}, {}, u"FAT32"_s, true, u"WinPE"_s)},
        {u"format fs=ntfs quick label=\"USB-B\""_s, make(Kind::Format, {}, {}, u"NTFS"_s, true, u"USB-B"_s)},
        {u"FORMAT LABEL=\"Meu Stick\" FS=ntfs"_s,
         make(Kind::Format, {}, {}, u"NTFS"_s, false, u"Meu Stick"_s)},
        {u"ASSIGN LETTER E"_s, make(Kind::AssignLetter, u"E"_s)},
        {u"assign letter=P"_s, make(Kind::AssignLetter, u"P"_s)},
        {u"assign letter = o"_s, make(Kind::AssignLetter, u"O"_s)},
        {u"active"_s, make(Kind::Active)},
    };
    // Each case must parse to exactly one command with no error. Letters and file systems come
    // back upper-cased, a colon after a letter and blanks around = are dropped, and a trailing CR
    // is ignored. The label keeps its case, and quick stays false when QUICK is absent.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const rq::diskpart::Script script = rq::diskpart::parse(c.line);
        EXPECT_EQ(script.error, QString());
        ASSERT_EQ(script.commands.size(), 1);
        EXPECT_EQ(script.commands[0], c.command);
    }

    // Blank lines count for the line numbers and nothing else.
    const rq::diskpart::Script script = rq::diskpart::parse(u"\r\nSELECT VOLUME E\r\n\r\n   \r\nCLEAN\r\n"_s);
    ASSERT_EQ(script.commands.size(), 2);
    EXPECT_EQ(script.commands[0].line, 2);
    EXPECT_EQ(script.commands[1].line, 5);
}

TEST(DiskpartScript, AMistakeAnywhereLeavesNoCommandToRun)
{
    const struct
    {
        QString text;
        QString error;
    } cases[] = {
        {u"SELECT VOLUME E\nCLEAN\nDELETE PARTITION"_s,
         u"line 3: \"DELETE\" is not a command this DiskPart knows"_s},
        {u"select volume 3"_s, u"line 1: \"3\" is not a drive letter (a volume is selected by its letter)"_s},
        {u"select disk 1"_s, u"line 1: VOLUME expected after SELECT"_s},
        {u"select volume"_s, u"line 1: VOLUME needs a drive letter"_s},
        {u"clean all"_s, u"line 1: \"all\" is not understood here"_s},
        {u"create partition primary size=2GB"_s, u"line 1: SIZE=2GB is not a size in MB"_s},
        {u"create partition extended"_s, u"line 1: PRIMARY expected after PARTITION"_s},
        {u"format quick"_s, u"line 1: FORMAT needs FS=FAT32 or FS=NTFS"_s},
        {u"format fs=exfat"_s, u"line 1: the file system EXFAT is not supported"_s},
        {u"format fs=fat32 label=\"WinPE"_s, u"line 1: a quote is not closed"_s},
        {u"format fs=fat32 label="_s, u"line 1: LABEL= without a value"_s},
        {u"assign letter=PQ"_s,
         u"line 1: \"PQ\" is not a drive letter (a volume is selected by its letter)"_s},
        {u"active now"_s, u"line 1: \"now\" is not understood here"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const rq::diskpart::Script script = rq::diskpart::parse(c.text);
        EXPECT_EQ(script.error, c.error);
        EXPECT_TRUE(script.commands.isEmpty());
    }
}

// The stand-in run as the assistant runs it, on sticks of the test world.
class DiskpartTest : public ::testing::Test
{
  protected:
    // Scripts are written under the test world's folder, so each test's files belong to its own
    // world.
    QString work() const { return world.folder() + u"/work"_s; }

    // Writes the script as the assistant does (CR LF after every line).
    static void writeScript(const QString &path, const QStringList &lines)
    {
        rq::test::TestWorld::writeFile(path, (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
    }

    // Writes the script and runs diskpart.exe on it; the parameters begin with a blank and use
    // "/s:" with the colon, one of the forms the program must accept.
    quint32 diskpart(const QStringList &lines, const QString &name = u"DiskPartRest1.txt"_s)
    {
        writeScript(work() + u'/' + name, lines);
        return run(u"diskpart.exe"_s, u" /s: "_s + work() + u'/' + name);
    }

    // Returns the exit code given back by readOutput and leaves the printed text in output,
    // cleared first so a test only sees the last run.
    quint32 run(const QString &program, const QString &parameters, const QString &workingDir = {})
    {
        rq::Process process =
            rq::Process::startWithOutput(rq::StartInfo(program, parameters, workingDir, true));
        EXPECT_TRUE(process.started()) << process.startError().toStdString();
        output.clear();
        return process.readOutput([&](const QString &piece) { output += piece; });
    }

    static QMap<QString, rq::drives::Volume> volumes()
    {
        QMap<QString, rq::drives::Volume> result;
        // Map keys come out in letter order, which the key lists compared in the tests depend on;
        // C: is left out so only the sticks' volumes are compared.
        for (const rq::drives::Volume &volume : rq::drives::logicalDrives()) {
            if (volume.letter != u"C:"_s)
                result.insert(volume.letter, volume);
        }
        return result;
    }

    // The table's lines in letter order (the file keeps them in the order last seen).
    static QByteArray letterTable()
    {
        // Returns an empty array when the table cannot be opened, and drops empty pieces of the
        // split so the trailing newline adds no blank line before sorting.
        QFile table(rq::drives::lettersFile());
        if (!table.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = table.readAll().split('\n');
        lines.removeAll(QByteArray());
        std::sort(lines.begin(), lines.end());
        return lines.join('\n') + '\n';
    }

    rq::test::TestWorld world;
    // Declared after world so it is initialised after it, since installSystemTools takes the
    // world.
    const QString system32 = rq::test::installSystemTools(world);
    QString output;
};

TEST_F(DiskpartTest, TheFourTvScriptsLeaveOneEmptyFat32VolumeOnTheChosenStick)
{
    const rq::test::UsbDisk stick =
        world.plugUsbDisk({{4 * GiB, u"FAT32"_s, u"FOTOS"_s}, {4 * GiB, u"NTFS"_s, u"DADOS"_s}});
    rq::test::TestWorld::writeFile(stick.volumes[0] + u"/ferias.jpg"_s, "old");
    // E: and F: are the stick's two volumes before any script runs.
    ASSERT_EQ(volumes().keys(), (QStringList{u"E:"_s, u"F:"_s}));

    const struct
    {
        QString command;
        QString fileSystemAfter;
    } steps[] = {
        {u"CLEAN"_s, {}},                    // one blank volume on the whole stick
        {u"CREATE PARTITION PRIMARY"_s, {}}, // a new partition is not formatted
        {u" FORMAT FS=FAT32 QUICK"_s, u"FAT32"_s},
        {u"ASSIGN LETTER E"_s, u"FAT32"_s},
    };
    int n = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.command.toStdString());
        // Each step writes its own script, DiskPartRest1.txt to DiskPartRest4.txt, and selects E:
        // again before its one command, so each run starts from what the previous one left.
        const QString script = u"DiskPartRest%1.txt"_s.arg(++n);
        EXPECT_EQ(diskpart({u"SELECT VOLUME E"_s, step.command}, script), 0u) << output.toStdString();
        const QMap<QString, rq::drives::Volume> now = volumes();
        // After CLEAN the second volume and its F: are gone, and every later step must still leave
        // E: as the only volume.
        ASSERT_EQ(now.keys(), QStringList{u"E:"_s});
        EXPECT_EQ(now[u"E:"_s].fileSystem, step.fileSystemAfter);
    }
    // The label is set after the scripts, none of which gives one.
    rq::volumes::setLabel(u"E:\\"_s, u"Vexlan"_s);

    const rq::drives::Volume e = volumes().value(u"E:"_s);
    EXPECT_EQ(e.device, u"sdb1"_s);
    EXPECT_EQ(e.fileSystem, u"FAT32"_s);
    EXPECT_EQ(e.label, u"Vexlan"_s);
    // One partition now spans the stick after its first MiB: 8589934592 + 512 − 1048576 =
    // 8588886528 bytes.
    EXPECT_EQ(e.size, 8 * GiB + 512 - MiB); // all of the stick after the first MB
    ASSERT_FALSE(e.mountPoint.isEmpty());
    // The old file is gone: the freshly formatted volume is mounted and empty.
    EXPECT_EQ(QDir(e.mountPoint).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // Each table line is a letter, a tab, and the disk identity with the partition number after #.
    EXPECT_EQ(letterTable(), "E:\tRQSTICK0001#1\n"); // F: went with its partition
}

TEST_F(DiskpartTest, TheNotebookPassesLeaveWinPEAtPAndTheRestAtO)
{
    world.plugUsbDisk({{16 * GiB, u"FAT32"_s, u"STICK"_s}});
    const QString program = world.programFiles() + u"/RaverizivaQuelmora"_s;
    // The batch file names Diskpart.exe with a relative script, and run() starts it in the program
    // folder, so the script is found through the working folder.
    rq::test::TestWorld::writeFile(program + u"/runDiskpart.bat"_s, "Diskpart.exe /s: DiskPart.txt\r\n");
    const auto pass = [&](const QStringList &lines) {
        writeScript(program + u"/DiskPart.txt"_s, lines);
        return run(program + u"/runDiskpart.bat"_s, {}, program);
    };

    // First pass: clean the stick at E:, make a 2000 MB partition and give it P:, without
    // formatting.
    ASSERT_EQ(pass({u"SELECT VOLUME E"_s, u"clean"_s, u"create partition primary size=2000"_s,
                    u"assign letter=P"_s}),
              0u)
        << output.toStdString();
    QMap<QString, rq::drives::Volume> now = volumes();
    ASSERT_EQ(now.keys(), QStringList{u"P:"_s});
    EXPECT_EQ(now[u"P:"_s].device, u"sdb1"_s);
    // Created without FORMAT, so no file system; its size is exactly 2000 MiB, since SIZE is in
    // MB.
    EXPECT_EQ(now[u"P:"_s].fileSystem, QString());
    EXPECT_EQ(now[u"P:"_s].size, 2000 * MiB);

    // The second pass selects by "P " with a trailing blank. It rebuilds the stick as a 2000 MB
    // FAT32 partition at P marked active, then an NTFS partition over the rest at O.
    ASSERT_EQ(pass({u"SELECT VOLUME P "_s, u"clean"_s, u"create partition primary size=2000"_s,
                    u"format quick fs=fat32 label=\"WinPE\""_s, u"assign letter=P"_s, u"active"_s,
                    u"create partition primary"_s, u"format fs=ntfs quick label=\"USB-B\""_s,
                    u"assign letter=O"_s}),
              0u)
        << output.toStdString();
    now = volumes();
    ASSERT_EQ(now.keys(), (QStringList{u"O:"_s, u"P:"_s}));
    EXPECT_EQ(now[u"P:"_s].fileSystem, u"FAT32"_s);
    EXPECT_EQ(now[u"P:"_s].label, u"WinPE"_s);
    EXPECT_EQ(now[u"P:"_s].size, 2000 * MiB);
    EXPECT_EQ(now[u"O:"_s].fileSystem, u"NTFS"_s);
    EXPECT_EQ(now[u"O:"_s].label, u"USB-B"_s);
    // The second partition takes the rest: 17179869184 + 512 − 1048576 − 2097152000 = 15081669120
    // bytes.
    EXPECT_EQ(now[u"O:"_s].size, 16 * GiB + 512 - MiB - 2000 * MiB);
    EXPECT_FALSE(now[u"P:"_s].mountPoint.isEmpty());
    EXPECT_FALSE(now[u"O:"_s].mountPoint.isEmpty());

    // The active flag is read back from the disk model of sdb, where only the first partition must
    // carry it.
    const std::optional<rq::diskmodel::Disk> disk = rq::diskmodel::DiskModel(world.machine()).disk(u"sdb"_s);
    ASSERT_TRUE(disk && disk->volumes.size() == 2);
    EXPECT_TRUE(disk->volumes[0].active);
    EXPECT_FALSE(disk->volumes[1].active);
    // The letters hold in the next run.
    EXPECT_EQ(letterTable(), "O:\tRQSTICK0001#2\nP:\tRQSTICK0001#1\n");
}

TEST_F(DiskpartTest, ALetterInUseByAnotherVolumeIsNotTaken)
{
    world.plugUsbDisk({{16 * GiB, u"FAT32"_s, u"STICK"_s}});
    world.plugUsbDisk({{4 * GiB, u"FAT32"_s, u"OUTRO"_s}});
    // The second stick's volume at F: is moved to P:, so P is held by another disk when the script
    // asks for it.
    rq::volumes::assignLetter(rq::volumes::select(u"F:"_s), u"P"_s);

    // Exit code 4 marks the refused letter, and the message names the line of the ASSIGN command.
    EXPECT_EQ(diskpart({u"SELECT VOLUME E"_s, u"clean"_s, u"create partition primary size=2000"_s,
                        u"assign letter=P"_s}),
              4u);
    EXPECT_TRUE(output.contains(u"line 4: the drive letter P: is in use by another volume"_s))
        << output.toStdString();
    // P: still belongs to the second stick's partition sdc1.
    EXPECT_EQ(volumes().value(u"P:"_s).device, u"sdc1"_s);
}

TEST_F(DiskpartTest, RefusesWhatItMustNotTouchAndChangesNothing)
{
    world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"STICK"_s}}); // E:
    rq::test::UsbDiskOptions hardDisk;
    hardDisk.removable = false;
    // A non-removable disk on USB, which the program must refuse even though it is plugged in like
    // the stick.
    world.plugUsbDisk({{500 * GiB, u"exFAT"_s, u"Backup"_s}}, hardDisk); // F:, a USB hard disk
    const QMap<QString, rq::drives::Volume> before = volumes();

    const struct
    {
        QStringList script;
        quint32 code;
        QString says;
    } cases[] = {
        {{u"SELECT VOLUME F"_s, u"CLEAN"_s}, 5, u"the disk sdc is not a removable USB disk"_s},
        {{u"SELECT VOLUME C"_s, u"CLEAN"_s}, 5, u"C: is the system disk"_s},
        {{u"SELECT VOLUME Z"_s, u"CLEAN"_s}, 5, u"there is no volume Z:"_s},
        {{u"CLEAN"_s}, 5, u"There is no volume selected (line 1)"_s},
        {{u"SELECT VOLUME E"_s, u"CLEAN"_s, u"DELETE VOLUME"_s}, 2, u"Nothing was done"_s},
    };
    // A refused target exits with 5 and a reason, and a bad command anywhere exits with 2 before
    // any line runs. Each time, both volumes must keep their letters and file systems.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.join(u" / "_s).toStdString());
        EXPECT_EQ(diskpart(c.script), c.code);
        EXPECT_TRUE(output.contains(c.says)) << output.toStdString();
        const QMap<QString, rq::drives::Volume> after = volumes();
        ASSERT_EQ(after.keys(), before.keys());
        EXPECT_EQ(after[u"E:"_s].fileSystem, u"FAT32"_s);
        EXPECT_EQ(after[u"F:"_s].fileSystem, u"exFAT"_s);
    }

    // A script file that does not exist gives 3, and no parameters at all give 1.
    EXPECT_EQ(run(u"diskpart.exe"_s, u"/s: "_s + work() + u"/missing.txt"_s), 3u);
    EXPECT_EQ(run(u"diskpart.exe"_s, {}), 1u);
}

TEST_F(DiskpartTest, ARelativeScriptIsTakenFromTheWorkingFolderAndAPathWithBlanksArrivesWhole)
{
    world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"STICK"_s}});
    const QString folder = world.folder() + u"/Meus Dados/trabalho"_s;
    writeScript(folder + u"/DiskPart.txt"_s, {u"select volume e"_s, u"assign letter=G"_s});
    // The script name without a colon is taken relative to the working folder, whose path contains
    // a blank.
    EXPECT_EQ(run(u"diskpart.exe"_s, u"/s DiskPart.txt"_s, folder), 0u) << output.toStdString();
    writeScript(folder + u"/DiskPart.txt"_s, {u"select volume g"_s, u"assign letter=H"_s});
    // The absolute path, with a blank in it, follows "/s:" unquoted and must arrive as one path.
    EXPECT_EQ(run(u"diskpart.exe"_s, u" /s: "_s + folder + u"/DiskPart.txt"_s), 0u) << output.toStdString();
    // G: from the first run became H: in the second, so both scripts ran in order.
    EXPECT_EQ(volumes().keys(), QStringList{u"H:"_s});
}

} // namespace
