// The rules of the notebook stick: the size of a stick, what a detection's volumes add up
// to, the two scripts of the disk tool with the proof between them, the partition check
// and the boot archive of a model.
#include "platform/tools/diskpartscript.h"
#include "system/notebook/core/stickchoice.h"
#include "system/notebook/core/stickcopy.h"
#include "system/notebook/core/stickpreparation.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace rq::core;

// The cases put the limit at 16 GiB, which is 17,179,869,184 bytes. 16,000,000,000 bytes is about
// 14.9 GiB and fails. One byte under the limit counts as 15 whole GiB and fails too. Zero fails
// and 256 GiB passes.
TEST(StickChoice, AStickQualifiesFromSixteenWholeGiB)
{
    const struct
    {
        quint64 bytes;
        bool ok;
    } cases[] = {
        {16'000'000'000ull, false}, // 14.9 GiB: sold as 16 GB, still too small
        {17'179'869'184ull, true},  // 16 GiB exactly
        {17'179'869'183ull, false}, // a byte short: 15 whole GiB
        {16ull << 30, true},        {15ull << 30, false}, {0, false}, {256ull << 30, true},
    };
    // Printing the byte count names the case that failed.
    for (const auto &c : cases)
        EXPECT_EQ(StickSizeOk(c.bytes), c.ok) << c.bytes;
}

// add records the name of each named volume, in the order added, and skips a volume without a
// name. A file system sets formatted and an empty one sets damaged, so the two flags can both be
// set by one detection.
TEST(StickChoice, TheVerdictNeedsAFormattedVolumeBeforeCountAndSizeMatter)
{
    StickVolumes formatted;
    formatted.add(u"E:"_s, u"FAT32"_s);
    formatted.add(QString(), u"NTFS"_s); // a volume without a name is no drive
    formatted.add(u"F:"_s, QString());
    EXPECT_EQ(formatted.names, (QStringList{u"E:"_s, u"F:"_s}));
    EXPECT_TRUE(formatted.formatted);
    EXPECT_TRUE(formatted.damaged);

    StickVolumes damagedOnly;
    damagedOnly.add(u"E:"_s, QString());
    // A default StickVolumes, with nothing added, is judged like one that holds only a damaged
    // volume.
    const StickVolumes none;

    const struct
    {
        const char *name;
        // The reference binds to the locals above, which outlive the array.
        const StickVolumes &volumes;
        bool severalDisks;
        bool sizeOk;
        // The cases fix the order of the checks. Without a formatted volume the verdict is
        // NoneFormatted even with several disks. Otherwise several disks give SeveralSticks
        // whatever the size. Only a single disk lets sizeOk choose between TooSmall and Offer.
        StickVerdict verdict;
    } cases[] = {
        {"one large stick", formatted, false, true, StickVerdict::Offer},
        {"one small stick", formatted, false, false, StickVerdict::TooSmall},
        {"two sticks, large or not", formatted, true, true, StickVerdict::SeveralSticks},
        {"two small sticks", formatted, true, false, StickVerdict::SeveralSticks},
        {"only a damaged volume, whatever the disks", damagedOnly, true, false, StickVerdict::NoneFormatted},
        {"nothing at all", none, false, true, StickVerdict::NoneFormatted},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JudgeSticks(c.volumes, c.severalDisks, c.sizeOk), c.verdict) << c.name;
}

// DriveNoPoint drops only the colon, so "E:\" keeps its backslash as "E\".
TEST(StickChoice, TheTermsMessageQuotesTheCheckBoxAndTheDriveLosesItsColon)
{
    EXPECT_EQ(TermsNotAcceptedText(u"Estou ciente e quero continuar"_s),
              u"É necessário marcar a caixa \"Estou ciente e quero continuar\""_s);
    EXPECT_EQ(DriveNoPoint(u"E:"_s), u"E"_s);
    EXPECT_EQ(DriveNoPoint(u"E:\\"_s), u"E\\"_s);
    EXPECT_EQ(DriveNoPoint(QString()), QString());
}

// The first pass cleans the chosen volume, makes a 2000 MB partition and names it P without
// formatting it. The second pass selects P, cleans it again, builds the FAT32 WinPE partition and
// marks it active, then gives the rest to an NTFS USB-B partition at O. The expected text keeps
// the space after "P" in the select line, so the comparison is exact to the character.
TEST(StickPreparation, TheTwoScriptsAreTheOnesTheDiskToolRunsLineForLine)
{
    EXPECT_EQ(FirstPassScript(DriveNoPoint(u"E:"_s)), u"SELECT VOLUME E\n"
                                                      u"clean\n"
                                                      u"create partition primary size=2000\n"
                                                      u"assign letter=P"_s);
    EXPECT_EQ(SecondPassScript(), u"SELECT VOLUME P \n"
                                  u"clean\n"
                                  u"create partition primary size=2000\n"
                                  u"format quick fs=fat32 label=\"WinPE\"\n"
                                  u"assign letter=P\n"
                                  u"active\n"
                                  u"create partition primary\n"
                                  u"format fs=ntfs quick label=\"USB-B\"\n"
                                  u"assign letter=O"_s);

    using Kind = rq::diskpart::Command::Kind;
    // Parsing with the disk tool's own reader shows the text is accepted: there is no error, and
    // there is one command per line, 4 in the first script and 9 in the second.
    const rq::diskpart::Script first = rq::diskpart::parse(FirstPassScript(u"E"_s));
    ASSERT_EQ(first.error, QString());
    ASSERT_EQ(first.commands.size(), 4);
    EXPECT_EQ(first.commands[0].letter, u"E"_s);
    EXPECT_EQ(first.commands[2].sizeMb, 2000u);
    EXPECT_EQ(first.commands[3].letter, u"P"_s);

    const rq::diskpart::Script second = rq::diskpart::parse(SecondPassScript());
    ASSERT_EQ(second.error, QString());
    ASSERT_EQ(second.commands.size(), 9);
    EXPECT_EQ(second.commands[0].letter, u"P"_s);
    // Index 3 is the FAT32 format line and index 6 is the create line without a size.
    EXPECT_EQ(second.commands[3].kind, Kind::Format);
    EXPECT_EQ(second.commands[3].fileSystem, u"FAT32"_s);
    EXPECT_EQ(second.commands[3].label, u"WinPE"_s);
    EXPECT_EQ(second.commands[6].sizeMb, std::nullopt) << "the data partition takes the rest";
    EXPECT_EQ(second.commands[7].fileSystem, u"NTFS"_s);
    EXPECT_EQ(second.commands[7].label, u"USB-B"_s);
    EXPECT_EQ(second.commands[8].letter, u"O"_s);
}

// Only the first case is proven: exit code 0 and the disk holding P: equal to the chosen disk. A
// nonzero code fails even when P: is on the stick. In the last case both disks are empty strings
// and so equal, yet the result is false, so a chosen disk that is gone fails on its own.
TEST(StickPreparation, TheSecondPassRunsOnlyWhenPIsTheChosenStickAfterAClearFirstPass)
{
    const struct
    {
        const char *name;
        quint32 exitCode;
        QString chosen, diskOfP;
        bool proven;
    } cases[] = {
        {"P: on the chosen stick", 0, u"sdb"_s, u"sdb"_s, true},
        {"P: held by another stick's volume", 4, u"sdb"_s, u"sdc"_s, false},
        {"P: on the stick, but the tool failed", 4, u"sdb"_s, u"sdb"_s, false},
        {"the batch file could not be started", 999, u"sdb"_s, u"sdb"_s, false},
        {"P: elsewhere although the tool said nothing", 0, u"sdb"_s, u"sdc"_s, false},
        {"no P: at all", 0, u"sdb"_s, QString(), false},
        {"the chosen drive was gone before", 0, QString(), QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirstPassProven(c.exitCode, c.chosen, c.diskOfP), c.proven) << c.name;
}

// ok() needs both P: and O: present with a file system, and other letters such as E: are ignored.
// A missing O: fails just as an unformatted P: does.
TEST(StickPreparation, BothPartitionsMustBeThereWithAFileSystem)
{
    PartitionCheck both;
    both.add(u"E:"_s, u"FAT32"_s);
    both.add(u"P:"_s, u"FAT32"_s);
    both.add(u"O:"_s, u"NTFS"_s);
    EXPECT_TRUE(both.ok());

    PartitionCheck unformattedP;
    unformattedP.add(u"P:"_s, QString());
    unformattedP.add(u"O:"_s, u"NTFS"_s);
    EXPECT_FALSE(unformattedP.PIntegrit);
    EXPECT_TRUE(unformattedP.OIntegrit);
    EXPECT_FALSE(unformattedP.ok());

    PartitionCheck onlyP;
    onlyP.add(u"P:"_s, u"FAT32"_s);
    EXPECT_FALSE(onlyP.ok());
}

// " 156" is accepted, so leading space is ignored. "1560" is refused, so the whole id is compared,
// not its start. Every other id gives an empty name.
TEST(StickCopy, OnlyRow156HasABootArchive)
{
    const std::pair<QString, QString> cases[] = {
        {u"156"_s, u"TQL22Winpe.rar"_s}, {u" 156"_s, u"TQL22Winpe.rar"_s}, {u"157"_s, QString()},
        {u"1560"_s, QString()},          {QString(), QString()},           {u"abc"_s, QString()},
    };
    for (const auto &[id, archive] : cases)
        EXPECT_EQ(NotebookBootArchive(id), archive) << id.toStdString();
}
