// Parts of libunrar.so that its entry points do not show on their own.
#include "platform/unrar/names.h"

#include <gtest/gtest.h>

using rq::unrar::decodeRar4WideName;
using rq::unrar::nextVolumeName;

TEST(UnrarEngine, NamesTheVolumeThatFollows)
{
    struct Case
    {
        const char *current;
        bool newNumbering;
        const char *next;
    };
    for (const Case &c : {
             Case{"/a/set.part1.rar", true, "/a/set.part2.rar"},
             Case{"set.part9.rar", true, "set.part10.rar"},
             Case{"set.part09.rar", true, "set.part10.rar"},
             Case{"set.part99.rar", true, "set.part100.rar"},
             Case{"/v1.2/set.rar", false, "/v1.2/set.r00"},
             Case{"set.r00", false, "set.r01"},
             Case{"set.r99", false, "set.s00"},
             Case{"SET.RAR", false, "SET.R00"},
             Case{"setup.exe", false, "setup.r00"},
         })
        EXPECT_EQ(nextVolumeName(c.current, c.newNumbering), c.next) << c.current;
}

TEST(UnrarEngine, DecodesRar4WideNames)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string stored;
        std::string utf8;
    };
    for (const Case &c : {
             // A run copied from the byte form.
             Case{"abc.txt\0\x00\xC0\x05"s, "abc.txt"},
             // Two characters with the shared high byte, then the byte form's run.
             Case{"??.txt\0\x04\x5C\x1F\x40\x02"s, "\xD0\x9F\xD1\x80.txt"},
             // A run shifted by a correction.
             Case{"\x0F\x30\0\x04\xC0\x80\x10"s, "\xD0\x9F\xD1\x80"},
             // Full two-byte characters.
             Case{"a?\0\x00\x28\x61\xE7\x00"s, "a\xC3\xA7"},
             // Newer archivers put UTF-8 under the same flag, without the byte form.
             Case{"a\xC3\xA7\xC3\xA3o"s, "a\xC3\xA7\xC3\xA3o"},
             // A wide form cut short gives what it has.
             Case{"ab\0\x00\x20\x61\x62"s, "a"},
         })
        EXPECT_EQ(decodeRar4WideName(c.stored), c.utf8) << c.utf8;
}
