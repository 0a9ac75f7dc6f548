/*
 * Checks that rq::fileVersion reads back the version stamped into the running program by
 * RQ_STAMP_FILE_VERSION, and gives an empty string both for a file without a stamp and for a
 * missing file.
 */
#include "platform/fileversion.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

RQ_STAMP_FILE_VERSION("3.14.15.92")

using namespace Qt::Literals::StringLiterals;

TEST(FileVersion, ReadsTheStampBackFromTheFile)
{
    EXPECT_EQ(rq::fileVersion(rq::runningProgramFile()), u"3.14.15.92"_s);
}

TEST(FileVersion, AFileWithoutAStampHasNoVersion)
{
    rq::test::TestWorld world;
    const QString plain = world.folder() + u"/plain.exe"_s;
    rq::test::TestWorld::writeFile(plain, "MZ not an ELF file");
    EXPECT_EQ(rq::fileVersion(plain), QString());
    EXPECT_EQ(rq::fileVersion(world.folder() + u"/missing"_s), QString());
}
