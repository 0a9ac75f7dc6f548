// The rules of the download screen that fetches a firmware file in passes: what each
// pass's end leads to, how a success closes the screen, and the figures it shows.
#include "system/downloads/core/isodownload.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
namespace core = rq::core;
using core::IsoPassEnd;
using core::IsoSuccessClose;

namespace {

// A 64-bit constant, so a product such as 5 * 1024 * MiB (5368709120 bytes) is computed in 64 bits
// and does not overflow an int.
constexpr qint64 MiB = 1024 * 1024;

} // namespace

TEST(IsoDownloadRules, APassEndsInContinueLaterSuccessRestartOrAnotherTry)
{
    struct Case
    {
        bool later;
        bool verified;
        qint64 retries;
        IsoPassEnd end;
    };
    // When later is true the result is always ContinueLater. Otherwise an unverified file gives
    // ForcedRetry at any retry count, and a verified one gives Success at 0 or 1 retries and
    // Restart from 2 upward.
    const Case cases[] = {
        {true, true, 0, IsoPassEnd::ContinueLater}, // the user's choice wins over a good file
        {true, false, 3, IsoPassEnd::ContinueLater}, {false, false, 0, IsoPassEnd::ForcedRetry},
        {false, false, 40, IsoPassEnd::ForcedRetry}, // without limit
        {false, true, 0, IsoPassEnd::Success},       {false, true, 1, IsoPassEnd::Success},
        {false, true, 2, IsoPassEnd::Restart},       {false, true, 7, IsoPassEnd::Restart},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.later << c.verified << " after " << c.retries);
        EXPECT_EQ(core::IsoDecidePass(c.later, c.verified, c.retries), c.end);
    }
}

TEST(IsoDownloadRules, OnlyASuccessOfTheFirstPassClosesAtOnce)
{
    // With a first argument of 0 the second one makes no difference. With 1, false waits for a
    // pause and true waits for the button.
    EXPECT_EQ(core::IsoSuccessCloses(0, false), IsoSuccessClose::AtOnce);
    EXPECT_EQ(core::IsoSuccessCloses(0, true), IsoSuccessClose::AtOnce);
    EXPECT_EQ(core::IsoSuccessCloses(1, false), IsoSuccessClose::AfterPause);
    EXPECT_EQ(core::IsoSuccessCloses(1, true), IsoSuccessClose::OnButton);
}

TEST(IsoDownloadRules, AFullPassLeavesNothingToResume)
{
    // A position equal to the size (5000 of 5000) returns 0, so the next pass starts afresh. Any
    // shorter position is kept as the point to resume from.
    EXPECT_EQ(core::IsoNextPosition(5000, 5000), 0);
    EXPECT_EQ(core::IsoNextPosition(3075, 5000), 3075);
    EXPECT_EQ(core::IsoNextPosition(0, 5000), 0);
}

TEST(IsoDownloadRules, TheReportedSizeIsInWholeMiBAndNeedNotFitIn32Bits)
{
    // The count is truncated: MiB - 1 shows 0 and 18 MiB + 5 shows 18. The last case is 5368709120
    // bytes, beyond 32 bits.
    EXPECT_EQ(core::IsoSizeInMiB(0), u"0"_s);
    EXPECT_EQ(core::IsoSizeInMiB(MiB - 1), u"0"_s);
    EXPECT_EQ(core::IsoSizeInMiB(18 * MiB + 5), u"18"_s);
    EXPECT_EQ(core::IsoSizeInMiB(5 * 1024 * MiB), u"5120"_s);
}

TEST(IsoDownloadRules, SpeedAndTimeLeftCountFromTheFilesStart)
{
    // 3 MiB in 1500 ms is 3072 KiB over 1.5 s, which gives 2048. With 0 ms elapsed, the third
    // argument (the previous speed) is returned unchanged.
    EXPECT_DOUBLE_EQ(core::IsoAverageSpeed(3 * MiB, 1500, 0), 2048.0);
    EXPECT_DOUBLE_EQ(core::IsoAverageSpeed(3 * MiB, 0, 7.5), 7.5) << "no time yet: the last speed stays";

    // The rate uses the whole seconds of the pass, never fewer than one.
    EXPECT_DOUBLE_EQ(core::IsoSecondsLeft(3 * MiB, MiB, 400), 2.0);
    // Here 2999 ms counts as 2 s, so 1 MiB in 2 s leaves 2 MiB at 0.5 MiB/s, which is 4 s. In the
    // line above, 400 ms is raised to 1 s, which gives 2 s.
    EXPECT_DOUBLE_EQ(core::IsoSecondsLeft(3 * MiB, MiB, 2999), 4.0);
    // Nothing done yet gives 0 seconds left rather than a division by zero.
    EXPECT_DOUBLE_EQ(core::IsoSecondsLeft(3 * MiB, 0, 5000), 0.0);
    EXPECT_LT(core::IsoSecondsLeft(0, MiB, 1000), 0.0) << "without a size";
}

TEST(IsoDownloadRules, TheFiguresTexts)
{
    // The speed is truncated to an integer and shown with a dot as the thousands separator, so
    // 1234.5 shows as 1.234.
    EXPECT_EQ(core::IsoSpeedText(3072), u"Velocidade Média: 3.072 Kb/s"_s);
    EXPECT_EQ(core::IsoSpeedText(1234.5), u"Velocidade Média: 1.234 Kb/s"_s);
    EXPECT_EQ(core::IsoSpeedText(0), u"Velocidade Média: 0 Kb/s"_s);

    // 3725.9 s is truncated to 3725 s, which is 1 h 2 min 5 s. Negative times show as zero. 90000
    // s is 25 h, which wraps to 01:00:00.
    EXPECT_EQ(core::IsoTimeLeftText(3725.9), u"Tempo Estimado: 01:02:05"_s);
    EXPECT_EQ(core::IsoTimeLeftText(0), u"Tempo Estimado: 00:00:00"_s);
    EXPECT_EQ(core::IsoTimeLeftText(-40), u"Tempo Estimado: 00:00:00"_s);
    EXPECT_EQ(core::IsoTimeLeftText(90000), u"Tempo Estimado: 01:00:00"_s) << "a time of day";

    EXPECT_EQ(core::IsoTransferText(0, 0), u"Transferindo: 0 Mb de 0 Mb"_s);
    // These figures round half to even, unlike IsoSizeInMiB: 2.5 MiB shows 2, 3.5 MiB shows 4 and
    // 18.5 MiB shows 18.
    EXPECT_EQ(core::IsoTransferText(MiB * 5 / 2, 18 * MiB), u"Transferindo: 2 Mb de 18 Mb"_s);
    EXPECT_EQ(core::IsoTransferText(MiB * 7 / 2, 18 * MiB + MiB / 2), u"Transferindo: 4 Mb de 18 Mb"_s);
}
