// The MediaTek flashing screen's rules: the batch line, the verdict on the device's
// presence and the countdown text.
#include "platform/process.h"
#include "system/mediatek/core/mtkflashing.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::Literals::StringLiterals;
using rq::core::FlashVerdict;

namespace {

// The parameters begin with a blank and mtkCommandLine adds another after the tool name, which
// gives the two blanks in the expected lines.
const QString kParam = u" -d \"/tmp/w/Mira/DA_SWSEC_2128.bin\" -c firmware-upgrade -s"_s;

} // namespace

TEST(MtkCommandLine, IsTheToolTwoBlanksItsParametersAndTheQuotedScatterFile)
{
    EXPECT_EQ(
        rq::core::mtkCommandLine(u"flash_tool.exe"_s, kParam, u"/tmp/w/Mira/MT6765_Android_scatter.txt"_s),
        u"flash_tool.exe  -d \"/tmp/w/Mira/DA_SWSEC_2128.bin\" -c firmware-upgrade -s "
        "\"/tmp/w/Mira/MT6765_Android_scatter.txt\""_s);
    // With an empty scatter path the quotes remain, so -s still receives an argument, an empty
    // one.
    EXPECT_EQ(rq::core::mtkCommandLine(u"flash_tool.exe"_s,
                                       u" -d MTK_AllInOne_DA.bin -c firmware-upgrade -s"_s, QString()),
              u"flash_tool.exe  -d MTK_AllInOne_DA.bin -c firmware-upgrade -s \"\""_s);
}

TEST(MtkCommandLine, NamesFromTheArchiveNeitherStartASecondProgramNorSplitTheScatterPath)
{
    const struct
    {
        const char *why;
        QString param, scatter;
        // Each case is split by splitCommandLine below, and the expected words are what the tool
        // must receive as its arguments.
        QStringList arguments; // as the batch runner hands them to the tool
    } cases[] = {
        {"blanks and a backslash stay inside the path",
         kParam,
         u"/tmp/w/my fw\\x/MT65.txt"_s,
         {u"-d"_s, u"/tmp/w/Mira/DA_SWSEC_2128.bin"_s, u"-c"_s, u"firmware-upgrade"_s, u"-s"_s,
          u"/tmp/w/my fw\\x/MT65.txt"_s}},
        {"a quote in the scatter path",
         kParam,
         u"/tmp/w/a\" -c format \"/MT65.txt"_s,
         {u"-d"_s, u"/tmp/w/Mira/DA_SWSEC_2128.bin"_s, u"-c"_s, u"firmware-upgrade"_s, u"-s"_s,
          u"/tmp/w/a\" -c format \"/MT65.txt"_s}},
        {"a quote after backslashes, and backslashes at the end",
         kParam,
         u"/tmp/w/a\\\"b\\\\"_s,
         {u"-d"_s, u"/tmp/w/Mira/DA_SWSEC_2128.bin"_s, u"-c"_s, u"firmware-upgrade"_s, u"-s"_s,
          u"/tmp/w/a\\\"b\\\\"_s}},
        {"a line break in the scatter path",
         kParam,
         u"/tmp/w/x\r\nrm -rf ~\n/MT65.txt"_s,
         {u"-d"_s, u"/tmp/w/Mira/DA_SWSEC_2128.bin"_s, u"-c"_s, u"firmware-upgrade"_s, u"-s"_s,
          u"/tmp/w/x rm -rf ~ /MT65.txt"_s}},
        {"a line break in the agent's path",
         u" -d \"/tmp/w/DA\rreboot\" -c firmware-upgrade -s"_s,
         u"/tmp/w/MT65.txt"_s,
         {u"-d"_s, u"/tmp/w/DA reboot"_s, u"-c"_s, u"firmware-upgrade"_s, u"-s"_s, u"/tmp/w/MT65.txt"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QString line = rq::core::mtkCommandLine(u"flash_tool.exe"_s, c.param, c.scatter);
        // A line break left in the line would be read as a further line of the batch file, so none
        // may survive.
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n'));
        const QStringList words = rq::splitCommandLine(line);
        ASSERT_FALSE(words.isEmpty());
        EXPECT_EQ(words.first(), u"flash_tool.exe"_s);
        // The tool name is word 0, and everything after it must be exactly the expected arguments.
        EXPECT_EQ(words.mid(1), c.arguments);
    }
}

TEST(MtkSupervision, ADeviceGoneBefore40SecondsOrStillThereAfter720Failed)
{
    const struct
    {
        quint32 elapsed;
        bool connected;
        // Up to second 39 an absent device fails. From 40 through 720 an absent device succeeds
        // and a present one keeps running. Past 720 both fail: 720 with the device present is
        // Running, while 721 present and 725 absent are Failed.
        FlashVerdict verdict;
    } cases[] = {
        {5, true, FlashVerdict::Running},      {5, false, FlashVerdict::Failed},
        {39, false, FlashVerdict::Failed},     {40, false, FlashVerdict::Succeeded},
        {45, false, FlashVerdict::Succeeded},  {720, true, FlashVerdict::Running},
        {720, false, FlashVerdict::Succeeded}, {721, true, FlashVerdict::Failed},
        {725, false, FlashVerdict::Failed},    {4000000, true, FlashVerdict::Failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsed << " s, connected " << c.connected);
        int queries = 0;
        // The lambda counts its calls, so a verdict that asked twice would show up in the check
        // below.
        const FlashVerdict verdict = rq::core::superviseMtkFlashing(c.elapsed, [&] {
            ++queries;
            return c.connected;
        });
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_LE(queries, 1) << "one verdict, one answer: a device leaving between two looks "
                                 "before the 40th second must not count as flashed";
    }
}

TEST(MtkCountdown, ShowsWhatIsLeftAndPastTheEndByHowMuchItWasPassed)
{
    // Giving start 123 ms shows that the count runs from start itself and not from a whole second.
    const QDateTime start(QDate(2026, 3, 9), QTime(14, 5, 7, 123));
    const QDateTime end = start.addSecs(rq::core::MtkCountdownSeconds);
    const struct
    {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "00:10:00"},      {1000, "00:09:59"},   {1500, "00:09:58"},
                 {600000, "00:00:00"}, {601000, "00:00:01"}, {725000, "00:02:05"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        // Each text is expected with the "Tempo Restante: " prefix in front of the time.
        EXPECT_EQ(rq::core::countdownText(rq::core::FamilyFlow::MediaTek, start.addMSecs(c.ms), end),
                  u"Tempo Restante: "_s + QString::fromLatin1(c.text));
    }
}
