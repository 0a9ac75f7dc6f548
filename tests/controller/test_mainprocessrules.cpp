/*
 * Checks the per-family rules of the main process as tables of inputs and expected results. The
 * rules cover whether a family needs drivers and a tool, and which tool archive, flashing tool and
 * arguments it uses. They also cover its flow, the download titles, the firmware file and unpack
 * paths derived from a URL, the folder of a found tool and each flashing screen's countdown text.
 * Each test feeds fixed inputs to one core function and compares what it returns.
 */
#include "system/controller/core/devicefamilies.h"
#include "system/controller/core/flashingend.h"
#include "system/controller/core/mainprocess.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace rq::core;

TEST(MainProcessRules, StepsAndToolArchiveOfEachFamily)
{
    struct Case
    {
        int family;
        bool driversAndTool;
        const char16_t *archive;
    };
    const Case cases[] = {
        {1, true, u"SpreadstrumTool.zip"},  {5, true, u"SpreadstrumTool.zip"},
        {2, true, u"MediaTekTools.zip"},    {6, true, u"MediaTekTools.zip"},
        {3, true, u"RockChipToolsNew.zip"}, {4, false, u"earlier.zip"},
        {7, false, u"earlier.zip"},         {40, true, u"earlier.zip"},
        {0, true, u"earlier.zip"},
    };
    for (const Case &c : cases) {
        // Families 4 and 7 need no drivers or tool; 40 and 0 do.
        EXPECT_EQ(NeedsDriversAndTool(c.family), c.driversAndTool) << c.family;
        // Families 1, 5, 2, 6 and 3 get fixed archive names. Every other family falls back to the
        // name passed in.
        EXPECT_EQ(ToolArchiveName(c.family, u"earlier.zip"_s), QString::fromUtf16(c.archive)) << c.family;
    }
}

TEST(MainProcessRules, DownloadTitles)
{
    // The part number shows only when there is more than one part. The index is zero-based, so
    // index 1 of 3 reads 2/3.
    EXPECT_EQ(DownloadTitle(0, 1), u"Baixando Imagem"_s);
    EXPECT_EQ(DownloadTitle(0, 3), u"Baixando Imagem 1/3"_s);
    EXPECT_EQ(DownloadTitle(1, 3), u"Baixando Imagem 2/3"_s);
    EXPECT_EQ(DownloadTitle(11, 12), u"Baixando Imagem 12/12"_s);
}

TEST(MainProcessRules, QueueFileIsTheFirmwareFolderAndTheUrlsFileName)
{
    const QString iso = u"/data/Firmwares/"_s;
    EXPECT_EQ(QueueFile(iso, u"https://srv/quelmora/firmwares/Kotor5_modem.bin"_s),
              iso + u"Kotor5_modem.bin"_s);
    // Only the last path segment counts, so two hosts or folders with the same file name map to
    // one path.
    EXPECT_EQ(QueueFile(iso, u"https://other/x/Kotor5_modem.bin"_s), iso + u"Kotor5_modem.bin"_s)
        << "two URLs that end alike share one file";
    // Percent escapes and the query stay in the name as they are.
    EXPECT_EQ(QueueFile(iso, u"https://srv/fw/A%20B.zip?v=2"_s), iso + u"A%20B.zip?v=2"_s);
}

TEST(MainProcessRules, AFirmwaresFileAndUnpackFolderFollowTheUrlAndTheModel)
{
    struct Case
    {
        const char16_t *url;
        const char16_t *model;
        const char16_t *file;
        const char16_t *unpackFolder;
    };
    // The folder is the model's whatever the file is called, so two models whose URLs
    // end alike share the file but never unpack over each other.
    const Case cases[] = {
        {u"https://srv/fw/Kotor7_V2.zip", u"21", u"/data/Firmwares/Kotor7_V2.zip", u"/data/Firmwares/21/"},
        {u"https://srv/other/Kotor7_V2.zip", u"22", u"/data/Firmwares/Kotor7_V2.zip", u"/data/Firmwares/22/"},
        {u"https://srv/fw/MiraM6.rar?v=3", u"7", u"/data/Firmwares/MiraM6.rar?v=3", u"/data/Firmwares/7/"},
        {u"https://srv/fw/tab.img", u"9", u"/data/Firmwares/tab.img", u"/data/Firmwares/9/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.url).toStdString());
        const FirmwarePaths paths =
            firmwarePaths(u"/data/Firmwares/"_s, QString::fromUtf16(c.url), QString::fromUtf16(c.model));
        EXPECT_EQ(paths.file.toStdString(), QString::fromUtf16(c.file).toStdString());
        EXPECT_EQ(paths.unpackFolder.toStdString(), QString::fromUtf16(c.unpackFolder).toStdString());
    }
}

TEST(MainProcessRules, TheToolsEveryEndEndsInTheirOrder)
{
    EXPECT_EQ(toolsEndedWithRun().join(u' ').toStdString(),
              "UpgradeDownload.exe CmdDloader.exe AndroidConsoleTool.exe FactoryTool.exe");
}

TEST(MainProcessRules, ToolFolderIsTheFolderOfTheFileFound)
{
    EXPECT_EQ(ToolFolder(u"/tmp/W/SoftRewriters/SpreadstrumTool/Bin/CmdDloader.exe"_s),
              u"/tmp/W/SoftRewriters/SpreadstrumTool/Bin/"_s);
    // The search ignores letter case, and a folder may carry the tool's name.
    EXPECT_EQ(ToolFolder(u"/tmp/W/SoftRewriters/Tool/cmddloader.exe"_s), u"/tmp/W/SoftRewriters/Tool/"_s);
    // Cuts at the last separator, so a folder named like the tool stays in the result.
    EXPECT_EQ(ToolFolder(u"/tmp/W/FactoryTool.exe/FactoryTool.exe"_s), u"/tmp/W/FactoryTool.exe/"_s);
    // An empty path gives an empty folder.
    EXPECT_EQ(ToolFolder(QString()), QString());
}

TEST(MainProcessRules, FlashingToolAndItsArgumentsOfEachFamily)
{
    struct Case
    {
        int family;
        const char16_t *tool;
        const char16_t *parameters;
    };
    const Case cases[] = {
        {1, u"CmdDloader.exe", u" -C -pac"},
        {5, u"CmdDloader.exe", u" -C -pac"},
        {3, u"FactoryTool.exe", u""},
        {6, u"flash_tool.exe", u" -d \"/f/60/DA_SWSEC.bin\" -c firmware-upgrade -s"},
        {2, u"", u""},
        {4, u"", u""},
        {7, u"", u""},
    };
    for (const Case &c : cases) {
        const DeviceFamily &family = deviceFamily(c.family);
        EXPECT_EQ(family.tool, QString::fromUtf16(c.tool)) << c.family;
        // The given file is placed after -d only for family 6. Families 1 and 5 take fixed
        // arguments, and the others take none.
        EXPECT_EQ(toolParametersOf(family, u"\"/f/60/DA_SWSEC.bin\""_s), QString::fromUtf16(c.parameters))
            << c.family;
    }
    // The file is inserted as given, so quoting is left to the caller.
    EXPECT_EQ(toolParametersOf(deviceFamily(6), u"MTK_AllInOne_DA.bin"_s),
              u" -d MTK_AllInOne_DA.bin -c firmware-upgrade -s"_s);
}

TEST(MainProcessRules, EachFamilysFlowAndWhatItsFlashingNeeds)
{
    using F = FamilyFlow;
    const std::pair<int, FamilyFlow> cases[] = {
        {1, F::SerialPort}, {2, F::None},          {3, F::Rockchip}, {4, F::TvStick}, {5, F::FeaturePhone},
        {6, F::MediaTek},   {7, F::NotebookStick}, {40, F::None},    {0, F::None},    {99, F::None},
    };
    for (const auto &[number, flow] : cases) {
        SCOPED_TRACE(number);
        const DeviceFamily &family = deviceFamily(number);
        EXPECT_EQ(family.flow, flow);
        // Family 40 is the only one with a plain HTTP download.
        EXPECT_EQ(family.plainHttpDownload, number == 40);
        // These three flows, and None, flash nothing, so they have no tool requirements to check.
        if (flow == F::None || flow == F::TvStick || flow == F::NotebookStick)
            continue;
        // A flashing flow finds its tool in the family's archive and waits for its device.
        EXPECT_FALSE(family.tool.isEmpty());
        EXPECT_FALSE(family.toolArchive.isEmpty());
        EXPECT_FALSE(family.vendorIds.isEmpty());
        EXPECT_TRUE(family.installsDrivers);
    }
}

TEST(FlashingScreens, EachFlowsCountdownBeforeAndPastItsEnd)
{
    const QDateTime end(QDate(2026, 3, 9), QTime(14, 15, 7, 123));
    const struct
    {
        rq::core::FamilyFlow flow;
        QString before, past; // a minute and a half before the end, five seconds after
    } cases[] = {
        {rq::core::FamilyFlow::SerialPort, u"Tempo Restante: 00:01:30"_s, u"Tempo Restante: 00:00:00"_s},
        {rq::core::FamilyFlow::FeaturePhone, u"Tempo Restante: 00:01:30"_s, u"Tempo Restante: 00:00:00"_s},
        {rq::core::FamilyFlow::MediaTek, u"Tempo Restante: 00:01:30"_s, u"Tempo Restante: 00:00:05"_s},
        {rq::core::FamilyFlow::Rockchip, u"Tempo Restante: 00:01:30"_s, u"Tempo Restante: 00:00:05"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.flow));
        // Ninety seconds before the end, every flow shows 00:01:30. Past the end, SerialPort and
        // FeaturePhone hold at zero, while MediaTek and Rockchip show the five seconds elapsed.
        EXPECT_EQ(rq::core::countdownText(c.flow, end.addMSecs(-90000), end), c.before);
        EXPECT_EQ(rq::core::countdownText(c.flow, end.addMSecs(5000), end), c.past);
    }
}
