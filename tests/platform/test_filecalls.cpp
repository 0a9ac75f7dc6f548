// What the file writers and the registry do with the disk, seen through the file calls
// this binary bends (filecalls.h): a state file reaches the disk before it replaces the
// old one, a write whose data does not reach the file fails, a writer killed where the
// file system has no unnamed files leaves nothing for long, and the registry reads its
// file again only once it changed.
#include "platform/errors.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "platform/wholefile.h"
#include "platform/zip.h"
#include "tests/platform/filecalls.h"
#include "tests/support/killedchild.h"
#include "tests/support/testworld.h"
#include "tests/support/virtualclock.h"
#include "tests/support/zipfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using rq::files::Durability;
namespace filecalls = rq::test::filecalls;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

std::string listing(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)
        .join(u' ')
        .toStdString();
}

ino_t inodeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

filecalls::Faults withoutUnnamedFiles(bool without)
{
    filecalls::Faults faults;
    faults.noUnnamedFiles = without;
    return faults;
}

struct Unarm
{
    ~Unarm() { filecalls::reset(); }
};

} // namespace

TEST(FileCalls, AStateFileIsForcedToTheDiskBeforeItTakesThePlaceOfTheOldOne)
{
    rq::test::TestWorld world;
    const Unarm unarm;
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"DS.ini"_s);
    const struct
    {
        const char *what;
        QString file;
        std::function<void()> write;
    } cases[] = {
        {"DS.ini", ini,
         [&] {
             rq::ini::IniFile state(ini);
             state.writeString(u"Download"_s, u"Position"_s, u"1048576"_s);
             state.save();
         }},
        {"the registry", rq::Registry::currentUserHiveFile(),
         [] {
             rq::Registry registry;
             ASSERT_TRUE(registry.openKey(u"SOFTWARE\\Demo"_s, true));
             registry.writeString(u"Cpf"_s, u"52998224725"_s);
         }},
    };
    for (const auto &c : cases) {
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", no unnamed files"));
            filecalls::reset(withoutUnnamedFiles(!unnamed));
            c.write();
            const ino_t written = inodeOf(c.file);
            const QList<filecalls::Event> events = filecalls::events();
            qsizetype synced = -1;
            qsizetype replaced = -1;
            for (qsizetype i = 0; i < events.size(); ++i) {
                if (events[i].kind == filecalls::Event::Sync && events[i].inode == written && synced < 0)
                    synced = i;
                if (events[i].kind == filecalls::Event::Rename && events[i].to == QFile::encodeName(c.file))
                    replaced = i;
            }
            ASSERT_GE(replaced, 0) << "the new file takes the old one's place by a rename";
            EXPECT_GE(synced, 0) << "the new file is forced to the disk";
            EXPECT_LT(synced, replaced) << "before it takes the old one's place";
        }
    }
}

TEST(FileCalls, AWriteWhoseDataDoesNotReachTheFileFailsAndLeavesTheOldOne)
{
    const Unarm unarm;
    QTemporaryDir dir;
    const QString file = dir.filePath(u"config.ini"_s);
    const struct
    {
        const char *what;
        bool failSync;
        bool failClose;
        Durability durability;
    } cases[] = {
        {"a close that fails", false, true, Durability::Checked},
        {"a close that fails, synced", false, true, Durability::Synced},
        {"an fsync that fails", true, false, Durability::Synced},
    };
    for (const auto &c : cases) {
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", no unnamed files"));
            filecalls::reset();
            rq::files::writeWhole(file, "[a]\nold=1\n");
            filecalls::Faults faults = withoutUnnamedFiles(!unnamed);
            faults.failSync = c.failSync;
            faults.failClose = c.failClose;
            faults.folder = QFile::encodeName(dir.path());
            filecalls::reset(faults);
            EXPECT_THROW(rq::files::writeWhole(file, "[a]\nnew=2\n", c.durability), rq::files::WriteError);
            filecalls::reset();
            EXPECT_EQ(contents(file), "[a]\nold=1\n");
            EXPECT_EQ(listing(dir.path()), "config.ini");
        }
    }
}

TEST(FileCalls, WithoutUnnamedFilesWhatAKilledWriterLeftIsRemovedByTheNextOne)
{
    const Unarm unarm;
    QTemporaryDir dir;
    filecalls::reset(withoutUnnamedFiles(true));

    // A file written whole, killed while it writes on and on, most of its time in the
    // middle of a file.
    const QString file = dir.filePath(u"DS.ini"_s);
    ASSERT_TRUE(rq::test::killOnceReady([&](const std::function<void()> &ready) {
        const QByteArray big(4 << 20, 'd');
        for (;;) {
            rq::files::writeWhole(file, big);
            ready();
        }
    }));
    rq::files::writeWhole(file, "[Download]\n");
    EXPECT_EQ(contents(file), "[Download]\n");
    EXPECT_EQ(listing(dir.path()), "DS.ini");

    // A ZIP extraction, killed halfway through a file.
    const QString archive = dir.filePath(u"tool.zip"_s);
    rq::test::writeZip(archive, {{u"Tool/big.bin"_s, rq::test::scrambledBytes(8 << 20)}});
    const QString target = dir.filePath(u"out"_s);
    ASSERT_TRUE(rq::test::killExtractionHalfway(archive, target));
    const QStringList left = QDir(target + u"/Tool"_s).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(u".big.bin."_s) && left[0].endsWith(u".part"_s)) << left[0].toStdString();
    const QString next = dir.filePath(u"next.zip"_s);
    rq::test::writeZip(next, {{u"Tool/readme.txt"_s, "leia-me"}});
    rq::zip::extractAll(next, target, true);
    EXPECT_EQ(rq::test::folderTree(target).join(u' ').toStdString(), "Tool/ Tool/readme.txt");
}

TEST(FileCalls, TwoWritersOfOneFileWithoutUnnamedFilesLeaveEachOtherTheirPartFiles)
{
    const Unarm unarm;
    QTemporaryDir dir;
    const QString file = dir.filePath(u"DS.ini"_s);
    filecalls::reset(withoutUnnamedFiles(true));
    // Each removes what a killed writer left before it writes: the other's part file,
    // taken away while it is written, would fail the other's rename.
    constexpr int writes = 200;
    QList<pid_t> writers;
    for (const char letter : {'a', 'b'}) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            const QByteArray content(64 * 1024, letter);
            for (int n = 0; n < writes; ++n) {
                if (!rq::files::tryWriteWhole(file, content))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        writers << writer;
    }
    for (const pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    EXPECT_EQ(contents(file).size(), 64 * 1024);
    EXPECT_EQ(listing(dir.path()), "DS.ini");
}

TEST(FileCalls, TheRegistryReadsItsFileAgainOnlyOnceItChanged)
{
    rq::test::TestWorld world;
    const Unarm unarm;
    const QString hive = rq::Registry::currentUserHiveFile();
    rq::Registry now;
    ASSERT_TRUE(now.openKey(u"SOFTWARE\\Demo"_s, true));
    now.writeString(u"Cpf"_s, u"52998224725"_s);
    // A file changed within a step of its file system's times could change again
    // without a trace in them: read at every access.
    filecalls::reset();
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(now.readString(u"Cpf"_s), u"52998224725"_s);
    EXPECT_EQ(filecalls::opensOf(hive), 3);

    // Later, it is read once after each change.
    rq::test::VirtualClock later(1000, QDateTime::currentDateTime().addSecs(60));
    rq::Registry registry(rq::Registry::Root::CurrentUser, rq::Registry::Access::Full, later);
    filecalls::reset();
    ASSERT_TRUE(registry.openKey(u"SOFTWARE\\Demo"_s, false));
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(registry.readString(u"Cpf"_s), u"52998224725"_s);
    EXPECT_EQ(filecalls::opensOf(hive), 1) << "read once after its last change";

    // Another program writes a value of the same length.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        rq::Registry updater;
        updater.openKey(u"SOFTWARE\\Demo"_s, true);
        updater.writeString(u"Cpf"_s, u"11144477735"_s);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(registry.readString(u"Cpf"_s), u"11144477735"_s);

    // An editor rewrites it in place, as long as it was, and sets its time back.
    struct stat before
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(hive).constData(), &before), 0);
    QByteArray text = contents(hive);
    text.replace("11144477735", "39053344705");
    QFile inPlace(hive);
    ASSERT_TRUE(inPlace.open(QIODevice::ReadWrite));
    ASSERT_EQ(inPlace.write(text), text.size());
    inPlace.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(hive).constData(), times, 0), 0);
    EXPECT_EQ(registry.readString(u"Cpf"_s), u"39053344705"_s);
}
