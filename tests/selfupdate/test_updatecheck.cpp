// The self-update check's rules, without a screen or a server.

#include "system/selfupdate/core/updatecheck.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(UpdateCheck, AnArchiveIsNewerThanItsRecordOrThanTheBaseVersion)
{
    struct Case
    {
        int version;
        std::optional<int> recorded;
        bool newer;
    };
    // With no record, only 1001 passes the base of 1000. With a record, 1000 over 999 and 1200
    // over 1100 pass, but 999 over 1 fails.
    const Case cases[] = {
        {999, std::nullopt, false}, {999, 1, false},    {1000, std::nullopt, false}, {1000, 999, true},
        {1200, 1200, false},        {1200, 1100, true}, {1001, std::nullopt, true},  {1200, 1300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " over " << c.recorded.value_or(-1));
        EXPECT_EQ(rq::core::IsNewerArchive(c.version, c.recorded, 1000), c.newer);
    }
}

TEST(UpdateCheck, VersionsAreWholeNumbersAndTheReplyIsNamedAfterTheProgram)
{
    // Blanks around the digits are trimmed; empty text and trailing letters give no number.
    EXPECT_EQ(rq::core::WholeNumber(u" 1200 "_s), 1200);
    EXPECT_EQ(rq::core::WholeNumber(QString()), std::nullopt);
    EXPECT_EQ(rq::core::WholeNumber(u"12a"_s), std::nullopt);
    EXPECT_EQ(rq::core::ReplyFileName(u"/opt/Rq/RaverizivaQuelmora.exe"_s), u"RaverizivaQuelmora"_s);
    // Only a lowercase ".exe" is dropped, and the folder goes in both cases.
    EXPECT_EQ(rq::core::ReplyFileName(u"/opt/Rq/Program.EXE"_s), u"Program.EXE"_s);
}
