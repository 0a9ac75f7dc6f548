// The Rockchip screen's rules without the screen: the verdict of a supervision tick and
// the countdown's text.
#include "system/rockchip/core/rockchipflow.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using rq::core::FlashVerdict;

namespace {

// Turns a verdict into a word, so a mismatch prints as readable text and EXPECT_STREQ compares the
// words rather than the enum values.
const char *nameOf(FlashVerdict verdict)
{
    switch (verdict) {
    case FlashVerdict::Running:
        return "flashing";
    case FlashVerdict::Succeeded:
        return "succeeded";
    case FlashVerdict::Failed:
        return "failed";
    }
    // Reached only for a value outside the three named verdicts.
    return "?";
}

TEST(RockchipSupervision, DecidesOnTheElapsedSecondsAndTheDevicesPresence)
{
    const struct
    {
        // Seconds since the flashing began. The cases pin both limits: a device that is gone at 20
        // s is still Running, but at 21 s it Succeeded. Anything past 600 s Failed, up to
        // 0xFFFFFFFFu / 1000 = 4294967 s.
        quint32 elapsed;
        bool connected;
        FlashVerdict verdict;
    } cases[] = {
        // A device gone in the first 20 seconds may only be restarting.
        {5, false, FlashVerdict::Running},
        {20, false, FlashVerdict::Running},
        {21, false, FlashVerdict::Succeeded},
        {25, false, FlashVerdict::Succeeded},
        {25, true, FlashVerdict::Running},
        {600, true, FlashVerdict::Running},
        {600, false, FlashVerdict::Succeeded},
        // Past the flashing time nothing else counts.
        {601, true, FlashVerdict::Failed},
        {605, false, FlashVerdict::Failed},
        {0xFFFFFFFFu / 1000, false, FlashVerdict::Failed},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(nameOf(rq::core::superviseRockchipFlashing(c.elapsed, c.connected)), nameOf(c.verdict))
            << c.elapsed << " s, " << (c.connected ? "connected" : "gone");
    }
}

TEST(RockchipCountdown, ShowsWhatIsLeftAndPastTheEndWhatHasPassed)
{
    const QDateTime end(QDate(2026, 3, 9), QTime(14, 15, 7, 123));
    const struct
    {
        // A negative value puts the clock past the end, where the text counts the time already
        // passed. For example, -4999 ms shows 00:00:04 because part-seconds are cut.
        qint64 msBeforeEnd;
        QString text;
    } cases[] = {
        {600000, u"Tempo Restante: 00:10:00"_s},  {599000, u"Tempo Restante: 00:09:59"_s},
        {599001, u"Tempo Restante: 00:09:59"_s}, // whole seconds cut
        {999, u"Tempo Restante: 00:00:00"_s},     {0, u"Tempo Restante: 00:00:00"_s},
        {-4999, u"Tempo Restante: 00:00:04"_s},   {-5000, u"Tempo Restante: 00:00:05"_s},
        {4000000, u"Tempo Restante: 01:06:40"_s},
    };
    // Each case's "now" is end minus msBeforeEnd. For example, 4000000 ms is 4000 s, which is 1 h
    // 6 min 40 s and shows as 01:06:40.
    for (const auto &c : cases)
        EXPECT_EQ(rq::core::countdownText(rq::core::FamilyFlow::Rockchip, end.addMSecs(-c.msBeforeEnd), end),
                  c.text)
            << c.msBeforeEnd;
}

} // namespace
