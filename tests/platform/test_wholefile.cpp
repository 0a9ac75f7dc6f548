// Files that replace others are written whole or not at all.
#include "platform/wholefile.h"
#include "tests/support/killedchild.h"
#include "tests/support/ownmounts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using rq::files::Durability;
using rq::files::Readers;
using rq::files::WriteError;

namespace {

// Returns "<missing>" when the file cannot be opened, so a vanished file shows up as a plain
// mismatch in EXPECT_EQ instead of as empty contents.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// chmod after writing sets mode exactly, whatever the umask; being void lets each ASSERT_ leave
// only this helper on failure.
void put(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// lstat reports the path itself, not a link's target; the mask 07777 keeps only the permission
// bits, and 0 is returned when the path cannot be read.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Writes until the file system has no byte left.
void fill(const QString &folder)
{
    // Unbuffered, so each write goes to the file system at once and a short write means the disk
    // is full; the loop stops at the first write that does not take a whole 4096-byte block.
    QFile filler(folder + u"/filler"_s);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
}

} // namespace

TEST(WholeFile, AFullDiskLeavesTheOldFileAsItWasAndNothingBeside)
{
    // Mounting needs a mount namespace of its own; without one, or when the 256 KiB mount fails,
    // the test returns and passes without checking anything.
    if (!rq::test::inOwnMountNamespace())
        return;
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"full"_s);
    if (!rq::test::mountSmallFileSystem(folder, 256 * 1024))
        return;
    const QString file = folder + u"/state.ini"_s;
    put(file, "[Download]\r\nURL=kept\r\n");
    fill(folder);

    const QByteArray larger(600, 'x');
    // Both durability levels and both the throwing and the bool-returning call must fail on the
    // full disk, four failed writes in all.
    for (Durability durability : {Durability::Checked, Durability::Synced}) {
        EXPECT_THROW(rq::files::writeWhole(file, larger, durability), WriteError);
        EXPECT_FALSE(rq::files::tryWriteWhole(file, "[Download]\r\nURL=new\r\n" + larger, durability));
    }
    EXPECT_EQ(contents(file), "[Download]\r\nURL=kept\r\n");
    // After the four failures the old text is intact and only filler and state.ini exist, so no
    // temporary file was left beside them.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{u"filler"_s, u"state.ini"_s}));

    // Once there is room again, the same write goes through.
    QFile::remove(folder + u"/filler"_s);
    // With the filler gone there is room again, and the same 600 bytes now go through.
    rq::files::writeWhole(file, larger, Durability::Synced);
    EXPECT_EQ(contents(file), larger);
    ::umount(QFile::encodeName(folder).constData());
}

TEST(WholeFile, KeepsWhoMayReadItAndWritesThroughALink)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(u"kept.txt"_s);
    // put sets 0640 by hand, so the check below shows writeWhole carries the old file's mode over
    // instead of using a default.
    put(kept, "old", 0640);
    rq::files::writeWhole(kept, "new");
    EXPECT_EQ(contents(kept), "new");
    EXPECT_EQ(modeOf(kept), 0640u);

    const QString secret = dir.filePath(u"hive.reg"_s);
    put(secret, "old", 0644);
    // OwnerOnly narrows an existing 0644 file to 0600, and gives 0600 to a file that did not exist
    // before.
    rq::files::writeWhole(secret, "new", Durability::Synced, Readers::OwnerOnly);
    EXPECT_EQ(modeOf(secret), 0600u);
    const QString fresh = dir.filePath(u"fresh.reg"_s);
    rq::files::writeWhole(fresh, "new", Durability::Checked, Readers::OwnerOnly);
    EXPECT_EQ(modeOf(fresh), 0600u);

    const QString link = dir.filePath(u"link.txt"_s);
    ASSERT_TRUE(QFile::link(kept, link));
    // Writing through the link changes the target's content while the link stays a link; the
    // listing then shows that no other file appeared.
    rq::files::writeWhole(link, "through the link");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(kept), "through the link");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System),
              (QStringList{u"fresh.reg"_s, u"hive.reg"_s, u"kept.txt"_s, u"link.txt"_s}));
}

TEST(WholeFile, WhatCannotBeReplacedRaisesAndStays)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"a folder"_s);
    ASSERT_TRUE(QDir().mkpath(folder + u"/inside"_s));
    // A path that is a folder and one whose parent folder does not exist: each must raise
    // WriteError with the fixed message prefix followed by the path.
    for (const QString &path : {folder, dir.filePath(u"missing/file.txt"_s)}) {
        try {
            rq::files::writeWhole(path, "text");
            ADD_FAILURE() << "written: " << path.toStdString();
        } catch (const WriteError &error) {
            EXPECT_TRUE(error.message().startsWith(u"Não foi possível gravar o arquivo "_s + path))
                << error.message().toStdString();
        }
    }
    // The folder keeps its contents and nothing else appears, so a failed write leaves nothing
    // behind.
    EXPECT_TRUE(QFileInfo::exists(folder + u"/inside"_s));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{u"a folder"_s});
}

namespace {

// A file left as a writer's part file would be; with `live`, held as a writer at work
// holds it (the descriptor stays open, locked, for the rest of the test).
void leavePartFile(const QString &path, bool live)
{
    // With live, the descriptor is left open, so the exclusive flock holds until the test process
    // ends, as for a writer still at work.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "half", 4), 4);
    if (!live) {
        ::close(fd);
        return;
    }
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
}

} // namespace

TEST(WholeFile, ANewWriteRemovesWhatAKilledOneLeftButNotWhatAWriterAtWorkHolds)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"DS.ini"_s);
    put(file, "old");
    // The unlocked part file counts as left by a killed writer and must go; the locked one must
    // stay.
    leavePartFile(dir.filePath(u".DS.ini.4711.part"_s), false);
    leavePartFile(dir.filePath(u".DS.ini.815.part"_s), true);
    // Names that only look alike stay: another file's part, and files of the user's.
    const QStringList others{u".config.ini.12.part"_s, u".DS.ini.part"_s, u".DS.ini.1234567.part"_s,
                             u"DS.ini.12.part"_s,      u"DS.ini.bak"_s,   u".DS.ini.12x.part"_s};
    // Each look-alike breaks the pattern in one way: another file name, no number, a seven-digit
    // number, no leading dot, another suffix, or a letter among the digits.
    for (const QString &name : others)
        put(dir.filePath(name), "mine");

    rq::files::writeWhole(file, "new", Durability::Synced);
    EXPECT_EQ(contents(file), "new");
    // Sorted so it can be compared with the listing taken in name order.
    QStringList expected = others + QStringList{u"DS.ini"_s, u".DS.ini.815.part"_s};
    expected.sort();
    // Joined into one string, so a failure prints both listings whole.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ').toStdString(),
              expected.join(u' ').toStdString());
}

TEST(WholeFile, AWriterKilledAtAnyMomentLeavesNothingBesideOnceTheFileIsWrittenAgain)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"HKEY_CURRENT_USER.reg"_s);
    // Writes on and on, most of its time in the middle of a file.
    ASSERT_TRUE(rq::test::killOnceReady([&](const std::function<void()> &ready) {
        // 4 << 20 is 4194304 bytes, large enough that each write takes a while and a kill is
        // likely to land in the middle of one.
        const QByteArray big(4 << 20, 'r');
        for (;;) {
            rq::files::writeWhole(file, big, Durability::Checked, Readers::OwnerOnly);
            ready();
        }
    }));

    // This write must clear whatever part file the killed writer left, so only the target remains;
    // Hidden and System make any leftover dot-file show in the listing.
    rq::files::writeWhole(file, "after", Durability::Synced, Readers::OwnerOnly);
    EXPECT_EQ(contents(file), "after");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).join(u' ').toStdString(),
              "HKEY_CURRENT_USER.reg");
}
