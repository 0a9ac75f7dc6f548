// The rules of the download screens, without a screen: those of the screens that fetch a
// list of files, and when a screen says it waits for a silent server.

#include "system/downloads/core/downloadplan.h"
#include "system/downloads/core/serverwait.h"
#include "system/downloads/core/toolarchive.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <QList>

#include <ostream>

// gtest uses this overload to print QString values, so a failed comparison shows the text in
// quotes instead of as raw bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::Literals::StringLiterals;

// The request is the URL with its backslash made a slash, its space percent-encoded and everything
// lower-cased, while the target is the folder, which here ends in a slash, plus the URL's last
// segment in its own case: "Quelmora\\Tools/My Tool.ZIP" asks for "quelmora/tools/my%20tool.zip"
// and saves "My Tool.ZIP".
TEST(DownloadPlan, TheRequestIsLowerCaseAndTheFileKeepsTheUrlsName)
{
    const rq::core::PlannedDownload file =
        rq::core::PlanDownload(u"https://Host/Quelmora\\Tools/My Tool.ZIP"_s, u"/work/tools/"_s);
    EXPECT_EQ(file.request, u"https://host/quelmora/tools/my%20tool.zip"_s);
    EXPECT_EQ(file.target, u"/work/tools/My Tool.ZIP"_s);
}

// A zero percentage reads as done, like 100; a download text for a value in between ends in a
// space that the unzip text lacks, so a label's texts tell which of the two wrote them.
TEST(DownloadPlan, ZeroReadsAsDoneLikeAHundred)
{
    EXPECT_EQ(rq::core::DownloadProgressText(0), u"Progresso: 100%"_s);
    EXPECT_EQ(rq::core::DownloadProgressText(100), u"Progresso: 100%"_s);
    EXPECT_EQ(rq::core::DownloadProgressText(37), u"Progresso: 37% "_s);
    EXPECT_EQ(rq::core::UnzipProgressText(37), u"Progresso: 37%"_s);
}

// Trace: step 1 paints at tick 0; step 2 at 39 ms does not; step 100 paints at once as a file's
// end and restarts the 40 ms window; step 0 at 78 ms is 39 ms after that paint and waits; step 3
// at 79 ms is 40 ms after and paints.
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
    // From 0xfffffff0 the wrap is 16 ms away, so 0x17 is 39 ms after this paint and 0x18 is 40:
    // the time is counted across the wrap, not from the smaller raw tick.
    EXPECT_TRUE(pace.due(4));
    clock.setTick(0x17);
    EXPECT_FALSE(pace.due(5));
    clock.setTick(0x18);
    EXPECT_TRUE(pace.due(6));
}

// The extension check ignores case; a zip with the subfolder flag goes into the folder plus its
// name without extension and no trailing slash, one without the flag into the folder itself, and
// any other file keeps folder plus full name whatever the flag.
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
    // Two steps per file, so three files give 6; an empty list still gets 1, so the bar's maximum
    // is never zero.
    EXPECT_EQ(rq::core::OverallSteps(0), 1);
    EXPECT_EQ(rq::core::OverallSteps(3), 6);
}

TEST(ServerWait, TheScreenWaitsForTheServerOnlyAfterMoreThanFiveSecondsWithoutAByte)
{
    // Each step: the time since the last one, what the transfer has received by then
    // and on which try, and the waiting text the screen shows.
    struct Step
    {
        quint32 afterMs;
        qint64 received;
        int attempt;
        QString shown;
    };
    struct Case
    {
        const char *what;
        int tries;
        QList<Step> steps;
    };
    const QString first = u"Aguardando resposta do servidor (tentativa 1 de 5)..."_s;
    const QString second = u"Aguardando resposta do servidor (tentativa 2 de 5)..."_s;
    // Traced: any growth in the count resets the silence, so 4999 ms gaps never wait; without
    // growth 5000 ms is still a slow line and 5001 waits; after bytes return, silence counts from
    // that growth; a new try on an unchanged or reset count keeps waiting with its own number
    // until the count rises; a falling count is no growth; zero tries drops the "de N".
    const Case cases[] = {
        {"bytes flowing, however slowly", 5, {{4000, 10, 1, {}}, {4000, 11, 1, {}}, {4999, 12, 1, {}}}},
        {"a silence of five seconds is a slow line", 5, {{1000, 500, 1, {}}, {5000, 500, 1, {}}}},
        {"a longer one is a silent server", 5, {{1000, 500, 1, {}}, {5001, 500, 1, first}}},
        {"no byte since the start", 5, {{5001, 0, 1, first}}},
        {"the bytes come back, and with a new silence the wait",
         5,
         {{6000, 0, 1, first}, {200, 501, 1, {}}, {5000, 501, 1, {}}, {1, 501, 1, first}}},
        {"a new try that goes on from the bytes already here brings none",
         5,
         {{1000, 500, 1, {}},
          {60000, 500, 1, first},
          {0, 500, 2, second},
          {30000, 500, 2, second},
          {100, 900, 2, {}}}},
        {"nor one that counts afresh, until its count grows",
         5,
         {{1000, 800, 1, {}},
          {5001, 800, 1, first},
          {0, 0, 2, second},
          {100, 0, 2, second},
          {100, 1, 2, {}}}},
        {"a count that went back is no byte", 5, {{1000, 800, 1, {}}, {5001, 0, 1, first}}},
        {"a downloader without a limit of tries",
         0,
         {{6000, 0, 1, u"Aguardando resposta do servidor (tentativa 1)..."_s},
          {0, 0, 3, u"Aguardando resposta do servidor (tentativa 3)..."_s}}},
        {"a tool download's second and last try",
         2,
         {{6000, 0, 2, u"Aguardando resposta do servidor (tentativa 2 de 2)..."_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The silence is counted across the wrap of the tick count.
        rq::test::VirtualClock clock(0xffffff00);
        rq::core::ServerWait wait(clock, c.tries);
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step &step = c.steps[i];
            clock.advance(step.afterMs);
            wait.observe(step.received, step.attempt);
            EXPECT_EQ(wait.waiting(), !step.shown.isEmpty());
            EXPECT_EQ(wait.text(), step.shown);
        }
    }
}

// After restart() the silence counts from that moment, not from construction: 5000 ms on it is not
// waiting, and one more ms makes text() show try 1 of 2 with no further observe, taking the try
// from the last observe.
TEST(ServerWait, ANewTransferCountsItsSilenceFromItsStartOnItsFirstTry)
{
    rq::test::VirtualClock clock;
    rq::core::ServerWait wait(clock, 2);
    clock.advance(9000);
    wait.observe(0, 2);
    ASSERT_TRUE(wait.waiting());

    wait.restart();
    clock.advance(5000);
    wait.observe(0, 1);
    EXPECT_FALSE(wait.waiting()) << "the next file's start is no silence of the last one";
    clock.advance(1);
    EXPECT_EQ(wait.text(), u"Aguardando resposta do servidor (tentativa 1 de 2)..."_s);
}
