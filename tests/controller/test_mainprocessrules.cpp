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
        EXPECT_EQ(NeedsDriversAndTool(c.family), c.driversAndTool) << c.family;
        EXPECT_EQ(ToolArchiveName(c.family, u"earlier.zip"_s), QString::fromUtf16(c.archive)) << c.family;
    }
}

TEST(MainProcessRules, DownloadTitles)
{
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
    EXPECT_EQ(QueueFile(iso, u"https://other/x/Kotor5_modem.bin"_s), iso + u"Kotor5_modem.bin"_s)
        << "two URLs that end alike share one file";
    EXPECT_EQ(QueueFile(iso, u"https://srv/fw/A%20B.zip?v=2"_s), iso + u"A%20B.zip?v=2"_s);
}

TEST(MainProcessRules, ToolFolderIsTheFolderOfTheFileFound)
{
    EXPECT_EQ(ToolFolder(u"/tmp/W/SoftRewriters/SpreadstrumTool/Bin/CmdDloader.exe"_s),
              u"/tmp/W/SoftRewriters/SpreadstrumTool/Bin/"_s);
    // The search ignores letter case, and a folder may carry the tool's name.
    EXPECT_EQ(ToolFolder(u"/tmp/W/SoftRewriters/Tool/cmddloader.exe"_s), u"/tmp/W/SoftRewriters/Tool/"_s);
    EXPECT_EQ(ToolFolder(u"/tmp/W/FactoryTool.exe/FactoryTool.exe"_s), u"/tmp/W/FactoryTool.exe/"_s);
    EXPECT_EQ(ToolFolder(QString()), QString());
}

TEST(MainProcessRules, MediaTekParametersAroundTheDownloadAgent)
{
    EXPECT_EQ(MediaTekParameters(u"\"/f/60/DA_SWSEC.bin\""_s),
              u" -d \"/f/60/DA_SWSEC.bin\" -c firmware-upgrade -s"_s);
    EXPECT_EQ(MediaTekParameters(u"MTK_AllInOne_DA.bin"_s),
              u" -d MTK_AllInOne_DA.bin -c firmware-upgrade -s"_s);
}
