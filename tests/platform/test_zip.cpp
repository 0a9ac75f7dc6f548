// ZIP extraction: where entries land with and without their folders, the percentages,
// and archives whose entries try to leave the target folder.
#include "platform/errors.h"
#include "platform/zip.h"
#include "tests/support/testworld.h"
#include "tests/support/zipfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <csignal>
#include <ostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Google Test calls a PrintTo overload it finds for a value's type when it prints a failed
// comparison, so QString and QStringList mismatches show up as quoted text rather than raw bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::Literals::StringLiterals;
using rq::test::folderTree;
using rq::test::RawZipEntry;
using rq::test::ZipEntry;

namespace {

// Each test gets a fresh temporary folder. Every archive, target and "outside" folder lives under
// it, and QTemporaryDir deletes the whole tree when the fixture is destroyed.
class ZipTest : public ::testing::Test
{
  protected:
    // The relative part may name folders that do not exist yet, such as "deep/new/restored";
    // nothing here creates them.
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }

    // The default name means a second write in the same test replaces the first archive, which the
    // loops below rely on when they rebuild a.zip for each case.
    QString write(const QList<ZipEntry> &entries, const QString &name = u"a.zip"_s) const
    {
        rq::test::writeZip(path(name), entries);
        return path(name);
    }

    // Raw entries carry what ZipEntry does not: Unix mode bits and, in the cases below, a
    // compression flag, a declared size and a CRC flag. A failed write only records a failure, so
    // the test goes on and the extraction then fails too.
    QString writeRaw(const QList<RawZipEntry> &entries, const QString &name = u"raw.zip"_s) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(rq::test::rawZip(entries)) < 0)
            ADD_FAILURE() << "cannot write " << name.toStdString();
        return path(name);
    }

    // A file that cannot be opened reads as "<missing>", so an absent file never compares equal to
    // an expected empty content.
    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

// Mixes folder entries, a 70000-byte file, an empty folder, a top-level file and a name split by a
// backslash; the first test shows that name landing as Tool/readme.txt.
const QList<ZipEntry> toolArchive{
    {u"Tool/"_s, {}, ZipEntry::Folder},
    {u"Tool/bin/CmdDloader.exe"_s, QByteArray(70000, 'x')},
    {u"Tool/empty/"_s, {}, ZipEntry::Folder},
    {u"Tool\\readme.txt"_s, "leia-me"},
    {u"top.ini"_s, "[a]"},
};

} // namespace

TEST_F(ZipTest, EntriesKeepTheirFoldersOrLandInTheTargetItself)
{
    const QString archive = write(toolArchive);
    // The third argument keeps each entry's folders; the target is three levels that do not exist
    // yet.
    rq::zip::extractAll(archive, path(u"deep/new/restored"_s), true);
    // Tool/bin/ is listed although the archive has no entry for it, so folders named only inside a
    // file's path are made as well.
    EXPECT_EQ(folderTree(path(u"deep/new/restored"_s)),
              (QStringList{u"Tool/"_s, u"Tool/bin/"_s, u"Tool/bin/CmdDloader.exe"_s, u"Tool/empty/"_s,
                           u"Tool/readme.txt"_s, u"top.ini"_s}));
    EXPECT_EQ(contents(path(u"deep/new/restored/Tool/bin/CmdDloader.exe"_s)), QByteArray(70000, 'x'));

    // Without folders, each file lands under its last name component, and the empty folder entry
    // leaves nothing at all.
    rq::zip::extractAll(archive, path(u"flat"_s), false);
    EXPECT_EQ(folderTree(path(u"flat"_s)), (QStringList{u"CmdDloader.exe"_s, u"readme.txt"_s, u"top.ini"_s}));
    EXPECT_EQ(contents(path(u"flat/readme.txt"_s)), "leia-me");
}

// The old file is 27 bytes and the new one 3; the exact comparison shows that no tail of the older
// content remains.
TEST_F(ZipTest, AnExistingFileIsReplaced)
{
    QDir().mkpath(path(u"out"_s));
    QFile old(path(u"out/top.ini"_s));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and longer version");
    old.close();
    rq::zip::extractAll(write(toolArchive), path(u"out"_s), true);
    EXPECT_EQ(contents(path(u"out/top.ini"_s)), "[a]");
}

// Entries are processed in archive order. Tool/readme.txt fails because a folder has that name,
// and top.ini, which comes after it, never appears, so the first failure ends the extraction.
TEST_F(ZipTest, AFolderWhereAFileEntryGoesStopsTheExtractionAndStaysAsItWas)
{
    const QString target = path(u"out"_s);
    rq::test::TestWorld::writeFile(target + u"/Tool/readme.txt/mine.txt"_s, "mine");
    try {
        rq::zip::extractAll(write(toolArchive), target, true);
        ADD_FAILURE() << "a folder was taken for a file";
    } catch (const rq::Error &error) {
        EXPECT_TRUE(error.message().contains(u"já existe uma pasta com esse nome"_s))
            << error.message().toStdString();
    }
    // The entries before it are there; nothing of the refused one is.
    EXPECT_EQ(folderTree(target),
              (QStringList{u"Tool/"_s, u"Tool/bin/"_s, u"Tool/bin/CmdDloader.exe"_s, u"Tool/empty/"_s,
                           u"Tool/readme.txt/"_s, u"Tool/readme.txt/mine.txt"_s}));
    EXPECT_EQ(contents(target + u"/Tool/readme.txt/mine.txt"_s), "mine");
}

// For every case the callback must be called at least once, rise strictly and end at 100, even
// when there are no bytes to count (folders only, or a zero-byte file).
TEST_F(ZipTest, PercentagesGrowToAHundred)
{
    struct Case
    {
        const char *what;
        QList<ZipEntry> entries;
    };
    const Case cases[] = {
        {"files of several sizes", toolArchive},
        {"nothing but folders", {{u"a/"_s, {}, ZipEntry::Folder}, {u"a/b/"_s, {}, ZipEntry::Folder}}},
        {"an empty file", {{u"empty.txt"_s, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<int> seen;
        // The same target and a.zip are reused for each case; leftovers from an earlier case are
        // simply overwritten.
        rq::zip::extractAll(write(c.entries), path(u"out"_s), true, [&](int percent) { seen << percent; });
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last(), 100);
        for (qsizetype i = 0; i < seen.size(); ++i) {
            EXPECT_GE(seen[i], 0);
            if (i > 0) {
                EXPECT_GT(seen[i], seen[i - 1]);
            }
        }
    }
    // The big file alone is most of the archive: the percentage moves while it is written.
    QList<int> seen;
    // 4 << 20 is 4 MiB. More than three calls for a single entry means progress is reported during
    // the write, not only once per entry.
    rq::zip::extractAll(write({{u"big.bin"_s, QByteArray(4 << 20, 'b')}}), path(u"big"_s), true,
                        [&](int percent) { seen << percent; });
    EXPECT_GT(seen.size(), 3);
}

// The fourth argument is left empty, so only the per-file callback, the fifth, receives
// percentages.
TEST_F(ZipTest, EachFileEntryCountsFromZeroToAHundredOnItsOwn)
{
    QList<int> seen;
    rq::zip::extractAll(write({{u"Tool/"_s, {}, ZipEntry::Folder},
                               {u"Tool/big.bin"_s, QByteArray(3 << 20, 'b')},
                               {u"Tool/empty.txt"_s, {}},
                               {u"Tool/small.txt"_s, "s"}}),
                        path(u"out"_s), true, {}, [&](int percent) { seen << percent; });

    // One run from 0 to 100 for each of the three files, none for the folder.
    QList<QList<int>> runs;
    // A 0 opens a new run. A value seen before any 0 trips the assertion below, and each value
    // after the first must exceed the one before it in its run.
    for (int percent : std::as_const(seen)) {
        if (percent == 0)
            runs.append(QList<int>());
        ASSERT_FALSE(runs.isEmpty()) << "a run begins at 0";
        if (!runs.last().isEmpty()) {
            EXPECT_GT(percent, runs.last().last());
        }
        runs.last() << percent;
    }
    // The three file entries are big.bin (3 MiB), empty.txt and small.txt, so runs[1] belongs to
    // the zero-byte file and holds only 0 and 100.
    ASSERT_EQ(runs.size(), 3);
    for (const QList<int> &run : std::as_const(runs))
        EXPECT_EQ(run.last(), 100);
    EXPECT_GT(runs[0].size(), 3) << "the big file's share moves while it is written";
    EXPECT_EQ(runs[1], (QList<int>{0, 100}));
}

// The names climb with '/', climb after a folder, climb with '\\', give an absolute path under the
// temporary folder, or start with a drive letter. Each is tried with and without folders, so
// dropping the folder part does not rescue an escaping name.
TEST_F(ZipTest, AnEntryThatWouldLeaveTheTargetIsRefusedBeforeAnythingIsWritten)
{
    const QString outside = path(u"outside"_s);
    QDir().mkpath(outside);
    const QString names[] = {
        u"../outside/evil.txt"_s,   u"Tool/../../outside/evil.txt"_s,
        u"..\\outside\\evil.txt"_s, outside + u"/evil.txt"_s,
        u"C:/evil.txt"_s,
    };
    for (const QString &name : names) {
        for (const bool restorePaths : {true, false}) {
            SCOPED_TRACE(name.toStdString() + (restorePaths ? " with paths" : " flat"));
            const QString archive = write({{u"good.txt"_s, "good"}, {name, "evil"}});
            const QString target = path(u"target"_s);
            try {
                rq::zip::extractAll(archive, target, restorePaths);
                ADD_FAILURE() << "extracted";
            } catch (const rq::Error &error) {
                EXPECT_TRUE(error.message().contains(u"fora da pasta de destino"_s)) << error.what();
            }
            EXPECT_EQ(folderTree(outside), QStringList());
            // good.txt comes first in the archive, yet the target stays empty, so every name is
            // checked before any file is written.
            EXPECT_EQ(folderTree(target), QStringList());
            EXPECT_FALSE(QFile::exists(path(u"evil.txt"_s)));
        }
    }
}

// The first entry is a link to the outside folder, and the second would be written through it.
// Extraction must throw and leave the outside folder empty.
TEST_F(ZipTest, NothingIsWrittenThroughALinkTheArchiveMade)
{
    const QString outside = path(u"outside"_s);
    QDir().mkpath(outside);
    const QString archive =
        write({{u"link"_s, outside.toUtf8(), ZipEntry::Link}, {u"link/evil.txt"_s, "evil"}});
    EXPECT_THROW(rq::zip::extractAll(archive, path(u"target"_s), true), rq::Error);
    EXPECT_EQ(folderTree(outside), QStringList());
}

TEST_F(ZipTest, NonAsciiNamesSurviveAProgramRunningInTheCLocale)
{
    const QString archive = write({{u"Ferramentas/configuração.ini"_s, "ok"}});
    // The result is copied into a std::string because the next setlocale call may overwrite the
    // buffer that pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    EXPECT_NO_THROW(rq::zip::extractAll(archive, path(u"out"_s), true));
    // The locale is restored before the check so that a failure cannot leave later tests running
    // in the C locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(contents(path(u"out/Ferramentas/configuração.ini"_s)), "ok");
}

// Both a missing file and a file that is not an archive must raise, and neither may leave anything
// in the target.
TEST_F(ZipTest, WhatIsNoReadableZipRaises)
{
    QFile text(path(u"notes.zip"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not the bytes of an archive");
    text.close();
    for (const QString &file : {path(u"missing.zip"_s), path(u"notes.zip"_s)}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_THROW(rq::zip::extractAll(file, path(u"out"_s), true), rq::Error);
    }
    EXPECT_EQ(folderTree(path(u"out"_s)), QStringList());
}

namespace {

RawZipEntry linkEntry(const QByteArray &name, const QByteArray &target)
{
    // 0120777 sets the Unix symbolic-link type with all permissions; the entry's data is the text
    // the link points to.
    return {name, target, 0120777};
}

} // namespace

// start resolves through current to out/Tool/bin/run and then to ../lib/run.sh. "later" points to
// a file not yet extracted when the link is made, and 0100755 makes run.sh a regular file with its
// execute bits set.
TEST_F(ZipTest, ALinkThatStaysInsideIsMade)
{
    const QString archive = writeRaw({
        {"Tool/lib/run.sh", "#!/bin/sh\n", 0100755},
        linkEntry("Tool/bin/run", "../lib/run.sh"),
        // A chain through a link made before it, and a link to a file that comes later.
        linkEntry("current", "Tool"),
        linkEntry("start", "current/bin/run"),
        linkEntry("later", "Tool/later.txt"),
        {"Tool/later.txt", "later"},
    });
    rq::zip::extractAll(archive, path(u"out"_s), true);
    EXPECT_EQ(contents(path(u"out/start"_s)), "#!/bin/sh\n");
    EXPECT_EQ(contents(path(u"out/later"_s)), "later");
    EXPECT_TRUE(QFileInfo(path(u"out/Tool/lib/run.sh"_s)).isExecutable());

    // In flat mode a/to-b lands as to-b, and b.txt lands beside it, so the relative target "b.txt"
    // still resolves.
    rq::zip::extractAll(writeRaw({{"a/b.txt", "b"}, linkEntry("a/to-b", "b.txt")}), path(u"flat"_s), false);
    EXPECT_EQ(contents(path(u"flat/to-b"_s)), "b");
}

// Each case is preceded by first.txt, and the empty tree afterwards shows the whole archive is
// refused before any write. 0060600, 0020666 and 0140644 are the Unix block-device,
// character-device and socket types.
TEST_F(ZipTest, ALinkOutOrAnEntryOfAnotherKindIsRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char *what;
        QList<RawZipEntry> entries;
        bool restorePaths = true;
    };
    const QList<Case> cases{
        {"an absolute link", {linkEntry("passwd", "/etc/passwd")}},
        {"a link that climbs", {linkEntry("Tool/up", "../../x")}},
        {"a link that climbs, without folders", {linkEntry("Tool/up", "../x")}, false},
        {"a chain through a link to its folder's parent",
         {linkEntry("a/up", ".."), linkEntry("b", "a/up/..")}},
        {"a chain four levels up",
         {linkEntry("x/y/z/w/top", "../../../.."), linkEntry("out", "x/y/z/w/top/../../../..")}},
        {"a chain through a name that a later link takes", {linkEntry("b", "n/.."), linkEntry("n", ".")}},
        {"a block device", {{"sda", {}, 0060600}}},
        {"a character device", {{"null", {}, 0020666}}},
        {"a socket", {{"socket", {}, 0140644}}},
    };
    // The target sits four levels deep so that even the chain reaching four levels above it still
    // ends inside the temporary folder.
    const QString target = path(u"1/2/3/target"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<RawZipEntry> entries{{"first.txt", "written before"}};
        entries += c.entries;
        try {
            rq::zip::extractAll(writeRaw(entries), target, c.restorePaths);
            ADD_FAILURE() << "extracted";
        } catch (const rq::Error &error) {
            EXPECT_TRUE(error.message().contains(u"foi recusado"_s)) << error.what();
        }
        EXPECT_EQ(folderTree(target), QStringList());
        // The target is removed between cases so one case's leftovers cannot affect the next.
        QDir(target).removeRecursively();
    }
}

// Each case is preceded by good.txt, which must survive alone. The bad entry fails, whether its
// declared size is too large, too small, cut short or its CRC is wrong, and leaves no file of its
// own.
TEST_F(ZipTest, AnEntryWhoseDataIsNotWhatItDeclaresFailsAndLeavesNothingOfItself)
{
    const QByteArray real(1000, 'r');
    struct Case
    {
        const char *what;
        QList<RawZipEntry> entries;
    };
    const QList<Case> cases{
        {"1 TiB declared for 1000 bytes", {{"big.img", real, 0100644, true, 1ull << 40}}},
        // The low 32 bits agree with the data.
        {"1 TiB more than its 1000 bytes", {{"big.img", real, 0100644, true, (1ull << 40) + 1000}}},
        {"a stored entry cut short of its 4 GiB", {{"big.img", real, 0100644, false, 4ull << 30}}},
        {"more bytes than declared", {{"big.img", real, 0100644, true, 999}}},
        {"a wrong CRC", {{"big.img", real, 0100644, true, std::nullopt, true}}},
        {"two entries of 2^63-1 bytes",
         {{"big.img", real, 0100644, true, quint64(INT64_MAX)},
          {"big2.img", real, 0100644, true, quint64(INT64_MAX)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<RawZipEntry> entries{{"good.txt", "good"}};
        entries += c.entries;
        const QString target = path(u"out"_s);
        // Passing a progress callback, even one that does nothing, makes the extraction work with
        // the declared sizes of all entries, which the last case makes huge.
        EXPECT_THROW(rq::zip::extractAll(writeRaw(entries), target, true, [](int) {}), rq::Error);
        EXPECT_EQ(folderTree(target), (QStringList{u"good.txt"_s}));
        QDir(target).removeRecursively();
    }
}

TEST_F(ZipTest, RunningOutOfSpaceStopsWithItsErrorAndLeavesNoPartialFile)
{
    // Scrambled bytes keep the compressed entry near 1 MiB, far beyond the 64 KiB limit set below.
    const QByteArray big = rq::test::scrambledBytes(1 << 20);
    const QString archive = writeRaw({{"small.txt", "small"}, {"Tool/big.bin", big, 0100644, true}});
    const QString target = path(u"out"_s);
    QDir().mkpath(target + u"/Tool"_s);
    QFile old(target + u"/Tool/big.bin"_s);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the older copy");
    old.close();

    // A file size limit in a child of this test stands in for a full disk: a write that
    // passes it fails as one would on a full disk.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    // Extraction runs in a forked child, so the file-size limit never touches the test process
    // itself.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Ignoring SIGXFSZ turns a write past the limit into a failed call rather than a signal that
    // kills the child.
    if (child == 0) {
        ::close(channel[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QByteArray message = "extracted";
        try {
            rq::zip::extractAll(archive, target, true);
        } catch (const rq::Error &error) {
            message = error.message().toUtf8();
        }
        // _exit skips exit handlers and the test framework's teardown in the forked copy. Exit
        // code 1 means the message did not fully reach the pipe.
        const bool sent = ::write(channel[1], message.constData(), size_t(message.size())) == message.size();
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray message;
    char buffer[512];
    // The loop reads until end of file, which arrives only after the child exits, because the
    // parent already closed its own write end.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(message.startsWith("Não foi possível gravar") && message.contains("Tool/big.bin"))
        << message.constData();
    // Only small.txt, Tool and the earlier big.bin are present: no part file remains, and the
    // older copy was never replaced.
    EXPECT_EQ(folderTree(target), (QStringList{u"Tool/"_s, u"Tool/big.bin"_s, u"small.txt"_s}));
    EXPECT_EQ(contents(target + u"/Tool/big.bin"_s), "the older copy");
    EXPECT_EQ(contents(target + u"/small.txt"_s), "small");
}

namespace {

// A file left as an extraction's part file would be; with `live`, held as a writer at
// work holds it (the descriptor stays open, locked, for the rest of the test).
void leavePartFile(const QString &path, bool live)
{
    rq::test::TestWorld::writeFile(path, "half");
    if (!live)
        return;
    // The descriptor is never closed, so the exclusive flock lasts to the end of the test;
    // O_CLOEXEC keeps it out of any program started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
}

} // namespace

// Part files named .<name>.<number>.part in folders the archive writes into are removed, unless
// they are locked. The expected tree keeps the seven-digit one, the two without that exact form,
// and the one in Elsewhere.
TEST_F(ZipTest, AnExtractionRemovesWhatAKilledOneLeftInItsFoldersButNotWhatAWriterAtWorkHolds)
{
    const QString target = path(u"out"_s);
    leavePartFile(target + u"/.top.ini.4711.part"_s, false);
    leavePartFile(target + u"/Tool/bin/.CmdDloader.exe.93.part"_s, false);
    leavePartFile(target + u"/Tool/bin/.other.dll.815.part"_s, true);
    // A folder the archive does not write into is not this extraction's, and names that
    // only look alike are the user's.
    leavePartFile(target + u"/Elsewhere/.old.bin.5.part"_s, false);
    for (const QString &name : {u".top.ini.part"_s, u"top.ini.12.part"_s, u".top.ini.1234567.part"_s})
        rq::test::TestWorld::writeFile(target + u'/' + name, "mine");

    rq::zip::extractAll(write(toolArchive), target, true);
    EXPECT_EQ(folderTree(target).join(u' ').toStdString(),
              ".top.ini.1234567.part .top.ini.part Elsewhere/ Elsewhere/.old.bin.5.part Tool/ Tool/bin/ "
              "Tool/bin/.other.dll.815.part Tool/bin/CmdDloader.exe Tool/empty/ Tool/readme.txt top.ini "
              "top.ini.12.part");
}

TEST_F(ZipTest, AnExtractionKilledInTheMiddleOfAFileLeavesNothingOnceTheNextOneIsDone)
{
    const QByteArray big = rq::test::scrambledBytes(8 << 20);
    const QString archive = writeRaw({{"Tool/big.bin", big, 0100644, true}, {"small.txt", "small"}});
    const QString target = path(u"out"_s);
    // big.bin comes first and is 8 MiB, so the kill lands while it is being written and before
    // small.txt.
    ASSERT_TRUE(rq::test::killExtractionHalfway(archive, target));

    // The next archive writes into Tool, so the part file the killed run left there is cleared and
    // only readme.txt remains.
    rq::zip::extractAll(writeRaw({{"Tool/readme.txt", "leia-me"}}, u"next.zip"_s), target, true);
    EXPECT_EQ(folderTree(target).join(u' ').toStdString(), "Tool/ Tool/readme.txt");
}
