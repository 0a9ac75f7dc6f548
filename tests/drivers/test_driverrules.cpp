// The rules of the unpacking and driver screens without a screen: which firmware is
// unpacked, how the model's folder is emptied, the RAR percentages, how often the bars
// reach a screen, and the line and choice that add a driver package.
#include "platform/process.h"
#include "system/controller/core/mainprocess.h"
#include "system/drivers/core/driverinstall.h"
#include "system/drivers/core/firmwareunpack.h"
#include "tests/support/testworld.h"
#include "tests/support/virtualclock.h"
#include "tests/support/zipfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::Literals::StringLiterals;
using rq::core::FirmwareArchive;
using rq::test::folderTree;

TEST(FirmwareRules, OnlyZipAndRarInAnyLetterCaseAreUnpacked)
{
    const struct
    {
        QString fileName;
        QString extension;
        FirmwareArchive kind;
    } cases[] = {
        {u"/data/Firmwares/VexlanFoneF1_V1.3.ZIP"_s, u".zip"_s, FirmwareArchive::Zip},
        {u"Kotor7.RaR"_s, u".rar"_s, FirmwareArchive::Rar},
        {u"update.tar.zip"_s, u".zip"_s, FirmwareArchive::Zip},
        {u"system.img"_s, u".img"_s, FirmwareArchive::None},
        {u"fw.zip?token=1"_s, u".zip?token=1"_s, FirmwareArchive::None}, // a query stays part of the name
        {u"/data/Firmwares.v2/firmware"_s, QString(), FirmwareArchive::None},
        {u"C:\\Firmwares.v2\\firmware"_s, QString(), FirmwareArchive::None},
        {u"firmware."_s, u"."_s, FirmwareArchive::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        EXPECT_EQ(rq::core::FileExtension(c.fileName), c.extension);
        EXPECT_EQ(rq::core::ArchiveKind(c.extension), c.kind);
    }
}

TEST(FirmwareRules, TheModelsFolderIsEmptiedWhateverItHoldsAndMadeAgain)
{
    QTemporaryDir dir;
    const QString iso = dir.path() + u"/Firmwares/"_s;
    const QString model = rq::core::firmwarePaths(iso, u"https://srv/fw/Kotor5.zip"_s, u"21"_s).unpackFolder;
    ASSERT_EQ(model, iso + u"21/"_s);
    // Nothing there yet, not even the firmware folder.
    EXPECT_TRUE(rq::core::RecreateFolder(model));
    EXPECT_TRUE(QDir(model).exists());

    const QString outside = dir.path() + u"/outside/"_s;
    rq::test::TestWorld::writeFile(outside + u"keep.txt"_s, "not the model's");
    rq::test::TestWorld::writeFile(model + u"old.pac"_s, "old");
    rq::test::TestWorld::writeFile(model + u".hidden"_s, "old");
    rq::test::TestWorld::writeFile(model + u"Locked/deep/readonly.img"_s, "old");
    QFile::setPermissions(model + u"Locked/deep/readonly.img"_s, QFile::ReadOwner);
    QFile::setPermissions(model + u"Locked/deep"_s, QFile::ReadOwner | QFile::ExeOwner);
    QFile::setPermissions(model + u"Locked"_s, QFile::ReadOwner | QFile::ExeOwner);
    QFile::link(outside, model + u"link"_s);

    EXPECT_TRUE(rq::core::RecreateFolder(model));
    EXPECT_EQ(folderTree(model), QStringList());
    EXPECT_EQ(folderTree(outside), QStringList{u"keep.txt"_s}) << "a link is not followed";

    // A link standing in the model folder's own place goes, and what it points to stays.
    QDir(model).removeRecursively();
    QFile::link(outside, iso + u"21"_s);
    EXPECT_TRUE(rq::core::RecreateFolder(model));
    EXPECT_FALSE(QFileInfo(iso + u"21"_s).isSymLink());
    EXPECT_EQ(folderTree(model), QStringList());
    EXPECT_EQ(folderTree(outside), QStringList{u"keep.txt"_s});
}

TEST(FirmwareRules, RarPercentagesAreWholeSharesHeldBetweenZeroAndAHundred)
{
    const struct
    {
        quint32 done, total;
        int percent;
    } cases[] = {
        {0, 0, 0},
        {7, 0, 0}, // a zero-byte entry
        {1, 3, 33},
        {2, 3, 66},
        {250, 1000, 25}, // integer part, never rounded up
        {100, 100, 100},
        {150, 100, 100}, // totals that wrapped at 32 bits
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100},
        {0x80000000u, 0xFFFFFFFFu, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        EXPECT_EQ(rq::core::RarPercent(c.done, c.total), c.percent);
    }
}

// Many small files: the entry bar runs from 0 to 100 per file while the archive's share
// barely moves. Only a new share of the archive, at most at a screen's pace, or the
// pace's interval, gives the screen its bars; what is left over at a step's end is given
// once.
TEST(FirmwareRules, TheBarsReachTheScreenOnANewShareAtAScreensPaceOrAfterTheirInterval)
{
    enum Event { Entry, Archive, Both, Pending, Restart };
    const struct
    {
        quint32 afterMs;
        Event event;
        int archive, entry;
        bool due;
    } script[] = {
        {0, Entry, -1, 0, true},     // the step's first event
        {0, Archive, 0, -1, false},  // the archive's first share, too soon for a screen
        {16, Entry, -1, 100, true},  // 16 ms: the new share is given with it
        {10, Entry, -1, 100, false}, // 10 ms since the bars were given
        {10, Entry, -1, 0, false},   // 20 ms
        {19, Entry, -1, 100, false}, // 39 ms
        {1, Entry, -1, 0, true},     // 40 ms
        {5, Archive, 1, -1, false},  // a new share after 5 ms
        {11, Archive, 1, -1, true},  // and still new after 16 ms
        {0, Archive, 1, -1, false},  // the same share again
        {1, Entry, -1, 100, false},  // 1 ms
        {0, Pending, 1, 100, true},  // the step ended: its last event is still to be shown
        {0, Pending, 1, 100, false}, // and only once
        {0, Both, 1, 100, false},    // a RAR event with nothing new
        {0, Both, 2, 3, false},      // a RAR event with a new share, at once
        {16, Both, 2, 3, true},      // and 16 ms later
        {0, Pending, 2, 3, false},   // nothing left over
        {0, Restart, -1, -1, false}, // a new step
        {0, Both, 2, 3, true},       // shows its first event whatever it holds
    };
    rq::test::VirtualClock clock(0xFFFFFFF0u); // the tick count wraps on the way
    rq::core::UnpackBars bars(clock);
    int line = 0;
    for (const auto &s : script) {
        SCOPED_TRACE(testing::Message() << "line " << line++);
        clock.advance(s.afterMs);
        bool due = false;
        switch (s.event) {
        case Entry:
            due = bars.setEntry(s.entry);
            break;
        case Archive:
            due = bars.setArchive(s.archive);
            break;
        case Both:
            due = bars.setBoth(s.archive, s.entry);
            break;
        case Pending:
            due = bars.takePending();
            break;
        case Restart:
            bars.restart();
            break;
        }
        EXPECT_EQ(due, s.due);
        if (s.event == Pending || s.event == Restart) {
            EXPECT_EQ(bars.archive(), s.archive);
            EXPECT_EQ(bars.entry(), s.entry);
        }
    }
}

TEST(DriverRules, ThePackagePathReachesPnputilAsOneArgument)
{
    const QString win32 = u"/stage/windows/SysNative/"_s;
    const QString package = u"/home/ana maria/.local/share/RaverizivaQuelmora/SoftwareDrivers/USB Serial/"
                            u"win7/vexlan serial.inf"_s;
    const QString line = rq::core::PnputilCommand(win32, package);
    EXPECT_EQ(line, win32 + u"pnputil.exe -a \""_s + package + u'"');
    EXPECT_EQ(rq::splitCommandLine(line), (QStringList{win32 + u"pnputil.exe"_s, u"-a"_s, package}));

    EXPECT_TRUE(rq::core::FitsCommandLine(package));
    for (const QString &odd :
         {u"/drivers/a\"b.inf"_s, u"/drivers/a\nrq-batch x/b.inf"_s, u"/drivers/a\rb.inf"_s}) {
        EXPECT_FALSE(rq::core::FitsCommandLine(odd)) << odd.toStdString();
    }
}

TEST(DriverRules, OnWindows7OnlyPackagesBelowWin7AreAdded)
{
    const QString win7 = u"/drivers/Serial/win7/serial.inf"_s;
    const QString win10 = u"/drivers/Serial/win10/serial.inf"_s;
    const QString upper = u"/drivers/Serial/Win7/serial.inf"_s;
    const struct
    {
        QString os;
        bool win7, win10, upper;
    } cases[] = {
        {u"Windows 7"_s, true, false, false},
        {u"Debian GNU/Linux 12 (bookworm)"_s, true, true, true},
        {u"Windows 7 Professional"_s, true, true, true}, // only the exact name
        {QString(), true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.os.toStdString());
        EXPECT_EQ(rq::core::ShouldAddPackage(c.os, win7), c.win7);
        EXPECT_EQ(rq::core::ShouldAddPackage(c.os, win10), c.win10);
        EXPECT_EQ(rq::core::ShouldAddPackage(c.os, upper), c.upper);
    }
}

TEST(DriverRules, TheBarHasAtLeastOneStep)
{
    const struct
    {
        qsizetype packages;
        int maximum;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {5, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(rq::core::DriverBarMaximum(c.packages), c.maximum) << c.packages;
}
