// Folders of the user's own below a temporary folder that others may write to, and a
// tree deletion that stays where it was sent.

#include "platform/files.h"
#include "tests/support/ownmounts.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using rq::files::ForeignFolderError;
using rq::test::TestWorld;

namespace {

// Gives the permission bits of the path itself, not of a link's target, because lstat is used; the
// mask keeps setuid, setgid and sticky too. A path that cannot be stat'ed gives 0, so a missing
// folder never compares equal to 0700.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// ASSERT inside a void helper ends only this helper on failure, not the calling test; the path is
// printed with the failure.
void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// A temporary folder with the folders the layout keeps below it: "temp", the work
// folder, its tool folder.
struct TempFolders
{
    TestWorld world;
    // Members initialise in declaration order, so temp, work and tools each build on the one
    // before, giving temp/SN-42/SoftRewriters.
    QString temp = world.folder() + u"/tmp/rq-temp"_s;
    QString work = temp + u"/SN-42"_s;
    QString tools = work + u"/SoftRewriters"_s;
    // Someone's home that a planted link points at.
    QString victim = world.folder() + u"/home/victim"_s;

    // The victim's home gets a hidden file and a subfolder, so victimsFiles can show that nothing
    // there was added, removed or renamed.
    TempFolders()
    {
        TestWorld::writeFile(victim + u"/.bashrc"_s, "alias ls='ls --color'\n");
        TestWorld::writeFile(victim + u"/Documentos/carta.odt"_s, "carta");
    }
    // Lists the home's entries by name, hidden ones included and "." and ".." left out; for an
    // untouched home this is {".bashrc", "Documentos"}.
    QStringList victimsFiles() const
    {
        return QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST(OwnFolders, AreMadeForTheUserAloneWithEveryFolderBetween)
{
    TempFolders f;
    // One call makes temp, the work folder and the tool folder, and all three end up 0700.
    ASSERT_TRUE(rq::files::makeOwnFolder(f.temp, f.tools));
    for (const QString &folder : {f.temp, f.work, f.tools})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    EXPECT_TRUE(rq::files::isOwnFolder(f.temp, f.tools));

    // Left readable by an older version: the layout's own folders become the user's
    // alone; "temp" itself, perhaps chosen by the user, only stops being writable.
    setMode(f.work, 0755);
    // A temp open to all (0777) makes the check fail for anything below it; makeOwnFolder then
    // repairs both levels: work back to 0700, temp only loses group and other write, 0777 to 0755.
    setMode(f.temp, 0777);
    EXPECT_FALSE(rq::files::isOwnFolder(f.temp, f.work)) << "others may write to temp";
    ASSERT_TRUE(rq::files::makeOwnFolder(f.temp, f.work));
    EXPECT_EQ(modeOf(f.work), 0700u);
    EXPECT_EQ(modeOf(f.temp), 0755u);
    EXPECT_TRUE(rq::files::isOwnFolder(f.temp, f.tools));

    // 0775 lets the group write to the work folder, which is enough for isOwnFolder to fail for
    // every folder below it.
    setMode(f.work, 0775);
    EXPECT_FALSE(rq::files::isOwnFolder(f.temp, f.tools)) << "others may write to the work folder";
    // A folder outside temp is refused by the check, and makeOwnFolder throws rq::Error for it
    // rather than returning false.
    EXPECT_FALSE(rq::files::isOwnFolder(f.temp, f.world.folder())) << "not below temp";
    EXPECT_THROW(rq::files::makeOwnFolder(f.temp, f.world.folder()), rq::Error);
}

TEST(OwnFolders, ALinkOrAFileInTheWayIsRefusedAndNothingIsMadeBehindIt)
{
    // LinkToHome points at the victim's home, DanglingLink at a path that does not exist, and File
    // puts a plain file where a folder belongs; with three levels that makes nine runs.
    enum class Planted { LinkToHome, DanglingLink, File };
    for (Planted planted : {Planted::LinkToHome, Planted::DanglingLink, Planted::File}) {
        for (int at = 0; at < 3; ++at) {
            TempFolders f;
            // at picks the level: 0 plants temp itself, 1 the work folder, 2 the tool folder.
            const QString where = QStringList{f.temp, f.work, f.tools}[at];
            SCOPED_TRACE(where.toStdString() + " planted as " + std::to_string(int(planted)));
            // Only the planted entry's parent is made, so for at = 2 temp and work are plain
            // folders and only the tool folder is planted.
            QDir().mkpath(QFileInfo(where).path());
            if (planted == Planted::File)
                TestWorld::writeFile(where, "x");
            else
                QFile::link(planted == Planted::LinkToHome ? f.victim : f.world.folder() + u"/gone"_s, where);
            // ADD_FAILURE records a failure only when makeOwnFolder returns; an exception of
            // another type escapes the catch and fails the test.
            try {
                rq::files::makeOwnFolder(f.temp, f.tools);
                ADD_FAILURE() << "accepted";
            } catch (const ForeignFolderError &error) {
                EXPECT_TRUE(error.message().contains(where)) << error.message().toStdString();
                // The message must give the reason: a file is reported as not a folder, and both
                // kinds of link as a link.
                EXPECT_TRUE(
                    error.message().contains(planted == Planted::File ? u"não é uma pasta"_s : u"link"_s))
                    << error.message().toStdString();
            }
            EXPECT_FALSE(rq::files::isOwnFolder(f.temp, f.tools));
            // Following LinkToHome would have made folders inside the victim's home; an unchanged
            // listing shows nothing was made there.
            EXPECT_EQ(f.victimsFiles(), (QStringList{u".bashrc"_s, u"Documentos"_s}));
            // Following the dangling link would have created its target, so "gone" must still not
            // exist.
            EXPECT_FALSE(QFileInfo::exists(f.world.folder() + u"/gone"_s));
        }
    }
}

TEST(OwnFolders, AnotherUsersFolderIsRefused)
{
    for (int at = 0; at < 3; ++at) {
        TempFolders f;
        const QString where = QStringList{f.temp, f.work, f.tools}[at];
        SCOPED_TRACE(where.toStdString());
        QDir().mkpath(where);
        // Giving a folder away needs root; without it GTEST_SKIP ends the whole test at its first
        // level.
        if (!TestWorld::giveToAnotherUser(where))
            GTEST_SKIP() << "only root can give a folder to another user";
        EXPECT_FALSE(rq::files::isOwnFolder(f.temp, f.tools));
        try {
            rq::files::makeOwnFolder(f.temp, f.tools);
            ADD_FAILURE() << "accepted";
        } catch (const ForeignFolderError &error) {
            // Unlike the planted cases, the whole message is compared, with the folder's path put
            // in for %1.
            EXPECT_EQ(error.message(),
                      u"Por segurança a pasta %1 não é usada: ela pertence a outro usuário."_s.arg(where));
        }
        // When temp or work belongs to another user, tools would have to be made inside it, so its
        // absence shows makeOwnFolder stopped there; when tools itself was given away it exists by
        // construction and the check is skipped.
        if (where != f.tools) {
            EXPECT_FALSE(QFileInfo::exists(f.tools)) << "nothing is made in another user's folder";
        }
    }
}

TEST(OwnFiles, AreThePlainFilesOfTheUser)
{
    TestWorld world;
    const QString file = world.folder() + u"/a.qelr"_s;
    TestWorld::writeFile(file, "rar");
    QFile::link(file, world.folder() + u"/link.qelr"_s);
    // Only an existing plain file of the user passes: a link to that same file, a folder and a
    // missing path are all refused.
    EXPECT_TRUE(rq::files::isOwnFile(file));
    EXPECT_FALSE(rq::files::isOwnFile(world.folder() + u"/link.qelr"_s));
    EXPECT_FALSE(rq::files::isOwnFile(world.folder()));
    EXPECT_FALSE(rq::files::isOwnFile(world.folder() + u"/missing.qelr"_s));
    // The foreign-owner case runs only where the file can be given away, that is as root.
    if (TestWorld::giveToAnotherUser(file)) {
        EXPECT_FALSE(rq::files::isOwnFile(file));
    }
}

TEST(RemoveTree, WhatAPathStandsForHasItsFolderResolvedAndItsLastNameAsItIs)
{
    TestWorld world;
    // canonicalPath, so the expected values match even when world.folder() itself passes through a
    // link.
    const QString base = QDir(world.folder()).canonicalPath();
    QDir().mkpath(base + u"/real/sub"_s);
    QFile::link(base + u"/real"_s, base + u"/link"_s);
    QFile::link(u"/"_s, base + u"/root"_s);
    // Traced: base/link/sub/ resolves link to real and keeps sub, giving base/real/sub; base/link
    // and base/link/ keep link as the last name; base/root/home resolves root to / and keeps home,
    // giving /home; a trailing slash is dropped; "/" and an empty path come back unchanged.
    const std::pair<QString, QString> cases[] = {
        {base + u"/link/sub/"_s, base + u"/real/sub"_s},
        {base + u"/link"_s, base + u"/link"_s},
        {base + u"/link/"_s, base + u"/link"_s},
        {base + u"/root/home"_s, u"/home"_s},
        {base + u"/root/"_s, base + u"/root"_s},
        {u"/"_s, u"/"_s},
        {QString(), QString()},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(rq::files::resolvedPath(path), expected) << path.toStdString();
}

TEST(RemoveTree, StaysOnItsOwnFileSystem)
{
    // Mounting needs a private mount namespace; without one, or when the mount fails, the test
    // returns early and counts as passed.
    if (!rq::test::inOwnMountNamespace())
        return;
    TestWorld world;
    const QString tree = world.folder() + u"/SoftRewriters"_s;
    const QString mounted = tree + u"/mnt"_s;
    if (!rq::test::mountSmallFileSystem(mounted, 1 << 20))
        return;
    TestWorld::writeFile(mounted + u"/kept.txt"_s, "on another file system");
    int levels = 0;
    // removeTree returns false since the mounted folder and its file stay behind; the callback
    // runs for each level entered, and a count of one shows mnt was never entered.
    EXPECT_FALSE(rq::files::removeTree(tree, [&levels] { ++levels; }));
    EXPECT_TRUE(QFile::exists(mounted + u"/kept.txt"_s));
    EXPECT_EQ(levels, 1) << "the mounted folder is not entered";
    ::umount(QFile::encodeName(mounted).constData());
}
