// Parts of libunrar.so that its entry points do not show on their own.
#include "platform/unrar/crc32.h"
#include "platform/unrar/names.h"
#include "platform/unrar/rarformat.h"
#include "tests/support/rar4writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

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

// Every length around the folded blocks' bounds, in one piece and split where a read
// may end, against zlib's own.
TEST(UnrarEngine, ChecksumsAsZlibDoes)
{
    std::vector<unsigned char> bytes(5000);
    uint32_t seed = 0x2545F491;
    for (unsigned char &byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(seed >> 24);
    }
    for (size_t size : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 200, 1024, 4099, 5000}) {
        const uint32_t expected = uint32_t(::crc32(0, bytes.data(), uInt(size)));
        EXPECT_EQ(rq::unrar::crc32(0, bytes.data(), size), expected) << size;
        for (size_t cut : {size_t(1), size_t(17), size / 2, size - std::min<size_t>(size, 3)}) {
            if (cut > size)
                continue;
            const uint32_t first = rq::unrar::crc32(0, bytes.data(), cut);
            EXPECT_EQ(rq::unrar::crc32(first, bytes.data() + cut, size - cut), expected)
                << size << " cut " << cut;
        }
    }
}

// A listing's volume goes to the extraction of the same unchanged file that follows, once;
// one read within a step of the file system's clock, or of a file changed since, is read
// again.
TEST(UnrarEngine, AListedVolumeGoesOnlyToTheExtractionOfTheSameUnchangedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto archive = [&](const char *name, const QByteArray &data) {
        rq::test::Rar4Writer rar;
        rar.file("readme.txt", data);
        const QString file = dir.filePath(QString::fromLatin1(name));
        rar.write(file);
        return QFile::encodeName(file).toStdString();
    };
    const auto scanned = [](const std::string &path) {
        rq::unrar::Volume volume;
        EXPECT_EQ(rq::unrar::scanVolume(path, volume), 0);
        return volume;
    };
    const auto timeAfter = [](const rq::unrar::Volume &volume, std::time_t seconds) {
        return timespec{volume.identity.changed + seconds, volume.identity.changedNs};
    };
    const std::string first = archive("first.rar", "first");
    const std::string second = archive("second.rar", "second");
    rq::unrar::Volume taken;

    rq::unrar::ListedVolumes listed;
    const rq::unrar::Volume settled = scanned(first);
    listed.keep(first, settled, timeAfter(settled, 3));
    EXPECT_FALSE(listed.take(second, taken));
    ASSERT_TRUE(listed.take(first, taken));
    EXPECT_EQ(taken.entries.at(0).name, "readme.txt");
    EXPECT_EQ(taken.identity, settled.identity);
    EXPECT_FALSE(listed.take(first, taken)) << "taken twice";

    listed.keep(first, settled, timeAfter(settled, 2));
    EXPECT_FALSE(listed.take(first, taken)) << "kept within a step of the clock";

    listed.keep(first, settled, timeAfter(settled, 3));
    // (Changed within the same tick of its clock, its times may stay; its size does not.)
    archive("first.rar", "the first, longer");
    EXPECT_FALSE(listed.take(first, taken)) << "taken after the file changed";

    // A listing of the path again replaces what it left.
    rq::unrar::Volume old = scanned(second);
    listed.keep(second, old, timeAfter(old, 3));
    rq::unrar::Volume newer = old;
    newer.entries.clear();
    listed.keep(second, newer, timeAfter(newer, 3));
    ASSERT_TRUE(listed.take(second, taken));
    EXPECT_TRUE(taken.entries.empty());
}
