// The rules of the screens that fetch a list of files, without a screen.

#include "system/downloads/core/downloadplan.h"
#include "system/downloads/core/toolarchive.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(DownloadPlan, TheRequestIsLowerCaseAndTheFileKeepsTheUrlsName)
{
    const rq::core::PlannedDownload file =
        rq::core::PlanDownload(u"https://Host/Quelmora\\Tools/My Tool.ZIP"_s, u"/work/tools/"_s);
    EXPECT_EQ(file.request, u"https://host/quelmora/tools/my%20tool.zip"_s);
    EXPECT_EQ(file.target, u"/work/tools/My Tool.ZIP"_s);
}

TEST(DownloadPlan, ZeroReadsAsDoneLikeAHundred)
{
    EXPECT_EQ(rq::core::DownloadProgressText(0), u"Progresso: 100%"_s);
    EXPECT_EQ(rq::core::DownloadProgressText(100), u"Progresso: 100%"_s);
    EXPECT_EQ(rq::core::DownloadProgressText(37), u"Progresso: 37% "_s);
    EXPECT_EQ(rq::core::UnzipProgressText(37), u"Progresso: 37%"_s);
}

TEST(DownloadPlan, TheScreenIsPaintedAtMostEvery40MsAndAtEveryFilesEnd)
{
    rq::test::VirtualClock clock;
    rq::core::DownloadPaintPace pace(clock);
    EXPECT_TRUE(pace.due(1)) << "the first step";
    clock.advance(39);
    EXPECT_FALSE(pace.due(2));
    EXPECT_TRUE(pace.due(100)) << "a file's end, however soon";
    clock.advance(39);
    EXPECT_FALSE(pace.due(0)) << "the next file's start, 39 ms after the last paint";
    clock.advance(1);
    EXPECT_TRUE(pace.due(3));
    // The tick count wraps at 32 bits.
    clock.setTick(0xfffffff0);
    EXPECT_TRUE(pace.due(4));
    clock.setTick(0x17);
    EXPECT_FALSE(pace.due(5));
    clock.setTick(0x18);
    EXPECT_TRUE(pace.due(6));
}

TEST(ToolArchive, OnlyZipsAreUnpackedIntoTheirFolderOrASubfolderNamedAfterThem)
{
    struct Case
    {
        QString file;
        bool subfolder;
        bool zip;
        QString target;
    };
    const Case cases[] = {
        {u"Tool.zip"_s, true, true, u"/t/Tool"_s},
        {u"Tool.ZIP"_s, true, true, u"/t/Tool"_s},
        {u"Tool.zip"_s, false, true, u"/t/"_s},
        {u"notes.txt"_s, true, false, u"/t/notes.txt"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(rq::core::IsZipArchive(c.file), c.zip);
        EXPECT_EQ(rq::core::ExtractionFolder(u"/t/"_s, c.file, c.subfolder), c.target);
    }
}

TEST(ToolArchive, TheOverallBarHasTwoStepsAFileAndNeverNone)
{
    EXPECT_EQ(rq::core::OverallSteps(0), 1);
    EXPECT_EQ(rq::core::OverallSteps(3), 6);
}
