// TRAR.Extract and TRAR.Test: where entries land, what overwriting and failing do,
// and the progress they report.
#include "tests/shared/rarfixture.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using rq::test::Rar4Writer;
using rq::test::Rar5Writer;

namespace {

// Expected listing of a full extraction of firmwareArchive with folders kept, in the form tree
// gives it: folders end with '/'.
const QStringList firmwareTree{u"Firmware/"_s, u"Firmware/Sub/"_s, u"Firmware/Sub/system.img"_s,
                               u"Firmware/boot.img"_s, u"readme.txt"_s};

} // namespace

TEST_F(RarTest, TheDestinationMayEndWithASeparatorOrNot)
{
    const QString archive = write(firmwareArchive());
    // Both destinations must give the same tree. cleanPath strips the trailing separator before
    // listing, and destination + "/Firmware..." may contain a doubled separator.
    for (const QString &destination : {path(u"plain"_s), path(u"trailing/"_s)}) {
        TRAR rar;
        recordErrors(rar);
        ASSERT_TRUE(rar.OpenFile(archive));
        EXPECT_TRUE(rar.Extract(destination, true)) << destination.toStdString();
        EXPECT_EQ(tree(QDir::cleanPath(destination)), firmwareTree);
        EXPECT_EQ(contents(destination + u"/Firmware/Sub/system.img"_s), QByteArray(5000, 's'));
        EXPECT_TRUE(errors.isEmpty());
    }
}

// With restoreFolder false, folder entries make nothing and every file lands directly in the
// destination under its last name component.
TEST_F(RarTest, WithoutItsFoldersEveryFileLandsInTheDestination)
{
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(write(firmwareArchive())));
    EXPECT_TRUE(rar.Extract(path(u"flat"_s), false));
    EXPECT_EQ(tree(path(u"flat"_s)), (QStringList{u"boot.img"_s, u"readme.txt"_s, u"system.img"_s}));
}

TEST_F(RarTest, OnlyTheListedEntriesAreExtracted)
{
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(write(firmwareArchive())));
    // The second name differs from the archive's only in case, and it is not extracted, so list
    // matching is case-sensitive. Only the folder on the path of the file that was extracted is
    // created.
    const QStringList files{u"Firmware/boot.img"_s, u"FIRMWARE/SUB/SYSTEM.IMG"_s};
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true, &files));
    EXPECT_EQ(tree(path(u"out"_s)), (QStringList{u"Firmware/"_s, u"Firmware/boot.img"_s}));
}

TEST_F(RarTest, AnExistingFileIsReplacedWithoutAQuestion)
{
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(write(firmwareArchive())));
    QDir().mkpath(path(u"out"_s));
    rq::test::writeFixture(path(u"out/readme.txt"_s), "old");
    // No OnReplace handler is set, so the old readme.txt is replaced silently.
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(contents(path(u"out/readme.txt"_s)), "leia-me");

    // Files in a row in one folder are named through the open folder: replaced all the
    // same, with no hidden name left beside them.
    Rar4Writer w;
    // Backslash-separated RAR4 names land under pasta/. The tree check below would show any
    // temporary name left behind beside the three files.
    w.file("pasta\\um.txt", "novo um");
    w.file("pasta\\dois.txt", "novo dois");
    w.file("pasta\\tres.txt", "novo tres");
    for (const char *name : {"um", "dois", "tres"})
        rq::test::writeFixture(path(u"again/pasta/%1.txt"_s.arg(QLatin1String(name))), "old");
    TRAR again;
    ASSERT_TRUE(again.OpenFile(write(w, u"again.rar"_s)));
    EXPECT_TRUE(again.Extract(path(u"again"_s), true));
    EXPECT_EQ(tree(path(u"again"_s)),
              (QStringList{u"pasta/"_s, u"pasta/dois.txt"_s, u"pasta/tres.txt"_s, u"pasta/um.txt"_s}));
    EXPECT_EQ(contents(path(u"again/pasta/tres.txt"_s)), "novo tres");
}

TEST_F(RarTest, TheReplaceHandlerDecidesForAnExistingFile)
{
    const QString archive = write(firmwareArchive());
    struct Case
    {
        TRARReplace action;
        bool result;
        QByteArray content;
    };
    for (const Case &c :
         {Case{rrOverwrite, true, "leia-me"}, Case{rrSkip, true, "old"}, Case{rrCancel, false, "old"}}) {
        // Each action gets its own folder, out0, out1 and so on, from the enum's integer value, so
        // the cases never see each other's files.
        const QString out = path(u"out%1"_s.arg(int(c.action)));
        QDir().mkpath(out);
        rq::test::writeFixture(out + u"/readme.txt"_s, "old");
        TRAR rar;
        ASSERT_TRUE(rar.OpenFile(archive));
        QList<QPair<TRARReplaceData, TRARReplaceData>> asked;
        rar.OnReplace = [&](TRAR *, const TRARReplaceData &existing, const TRARReplaceData &incoming,
                            TRARReplace &action) {
            // The handler is offered rrOverwrite as the default action, and whatever it leaves in
            // action is what Extract does.
            EXPECT_EQ(action, rrOverwrite);
            asked.append({existing, incoming});
            action = c.action;
        };
        // Overwrite and skip both let the extraction continue and return true. Cancel returns
        // false and stops, so entries after readme.txt, such as Firmware/boot.img, are never
        // written.
        EXPECT_EQ(rar.Extract(out, true), c.result) << int(c.action);
        EXPECT_EQ(contents(out + u"/readme.txt"_s), c.content);
        ASSERT_EQ(asked.size(), 1) << "only the file that exists is asked about";
        // The existing side carries the full destination path and its size on disk, 3 for "old".
        // The incoming side carries the name inside the archive, size 7 for "leia-me", and the
        // stored time.
        EXPECT_EQ(asked[0].first.FileName, out + u"/readme.txt"_s);
        EXPECT_EQ(asked[0].first.Size, 3);
        EXPECT_EQ(asked[0].second.FileName, u"readme.txt"_s);
        EXPECT_EQ(asked[0].second.Size, 7);
        EXPECT_EQ(asked[0].second.Time, QDateTime(QDate(2025, 2, 15), QTime(13, 25)));
        EXPECT_EQ(QFile::exists(out + u"/Firmware/boot.img"_s), c.action != rrCancel);
    }
}

// A data CRC failure on the middle entry stops Extract with ERAR_BAD_DATA. good.txt is written,
// after.txt is never reached, and the existing bad.txt keeps its old contents rather than
// receiving the damaged data.
TEST_F(RarTest, ABadDataCrcFailsAndLeavesNoBrokenFile)
{
    Rar4Writer w;
    w.file("good.txt", "good");
    w.file("bad.txt", "corrupted data");
    w.last().badCrc = true;
    w.file("after.txt", "after");
    const QString archive = write(w);
    QDir().mkpath(path(u"out"_s));
    rq::test::writeFixture(path(u"out/bad.txt"_s), "the good old copy");

    TRAR rar;
    recordErrors(rar);
    ASSERT_TRUE(rar.OpenFile(archive));
    EXPECT_FALSE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(errors, (ErrorList{{ERAR_BAD_DATA, roExtract}}));
    EXPECT_EQ(tree(path(u"out"_s)), (QStringList{u"bad.txt"_s, u"good.txt"_s}));
    EXPECT_EQ(contents(path(u"out/bad.txt"_s)), "the good old copy");

    // Errors are cleared before each step so each expectation sees only that step's report; Test
    // reports the same fault under roTest.
    errors.clear();
    EXPECT_FALSE(rar.Test());
    EXPECT_EQ(errors, (ErrorList{{ERAR_BAD_DATA, roTest}}));

    Rar5Writer five;
    five.file("bad5.bin", "rar five");
    five.last().badCrc = true;
    errors.clear();
    // The same TRAR reopens a RAR5 archive after the failure. The damaged RAR5 entry must not be
    // left on disk either.
    ASSERT_TRUE(rar.OpenFile(write(five, u"five.rar"_s)));
    EXPECT_FALSE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(errors, (ErrorList{{ERAR_BAD_DATA, roExtract}}));
    EXPECT_FALSE(QFile::exists(path(u"out/bad5.bin"_s)));
}

TEST_F(RarTest, TestReadsEveryEntryAndWritesNothing)
{
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(write(firmwareArchive())));
    EXPECT_TRUE(rar.Test());
    // The temporary folder holds only the archive written as a.rar, so Test decompressed and
    // checked every entry without creating anything.
    EXPECT_EQ(tree(m_dir.path()), (QStringList{u"a.rar"_s}));
}

TEST_F(RarTest, NothingLandsOutsideTheDestination)
{
    const QString outside = path(u"outside"_s);
    QDir().mkpath(outside);
    QDir().mkpath(path(u"dest"_s));
    // dest/elsewhere is a link to outside that exists before extraction, for the case that writes
    // through an existing link.
    ASSERT_TRUE(QFile::link(outside, path(u"dest/elsewhere"_s)));

    // Builds an entry with hostOS 3; when link is set, the entry's data is used as the link
    // target.
    auto unixEntry = [](const QByteArray &name, const QByteArray &data, bool link = false) {
        rq::test::Rar4Entry e;
        e.name = name;
        e.data = data;
        e.hostOS = 3;
        e.link = link;
        return e;
    };
    struct Case
    {
        const char *why;
        rq::test::Rar4Entry entry;
        bool restoreFolder = true;
    };
    const QList<Case> cases{
        {"a parent step", unixEntry("../outside/evil.txt", "x")},
        {"a parent step, Windows style",
         [] {
             rq::test::Rar4Entry e;
             // Left at the default hostOS and separated by backslashes. One step down and two up
             // ends one level above dest.
             e.name = "sub\\..\\..\\outside\\evil.txt";
             e.data = "x";
             return e;
         }()},
        {"an absolute name", unixEntry(outside.toUtf8() + "/evil.txt", "x")},
        {"a link out", unixEntry("out", "../outside", true)},
        {"an absolute link", unixEntry("out", outside.toUtf8(), true)},
        {"through a link that was there", unixEntry("elsewhere/evil.txt", "x")},
        {"a last component that climbs", unixEntry("sub/..", "x"), false},
    };
    for (const Case &c : cases) {
        Rar4Writer w;
        w.add(c.entry);
        TRAR rar;
        // Errors are cleared before recordErrors so each case's single expected ERAR_ECREATE is
        // checked on its own.
        errors.clear();
        recordErrors(rar);
        ASSERT_TRUE(rar.OpenFile(write(w)));
        EXPECT_FALSE(rar.Extract(path(u"dest"_s), c.restoreFolder)) << c.why;
        EXPECT_EQ(errors, (ErrorList{{ERAR_ECREATE, roExtract}})) << c.why;
        EXPECT_TRUE(tree(outside).isEmpty()) << c.why;
        // The destination must end up holding only the link that was already there, and nothing
        // may appear beside it in the parent.
        EXPECT_EQ(tree(path(u"dest"_s)), (QStringList{u"elsewhere"_s})) << c.why;
        EXPECT_FALSE(QFile::exists(path(u"evil.txt"_s))) << c.why;
    }
}

TEST_F(RarTest, AFolderReplacedByALinkDuringTheExtractionIsNeverWrittenThrough)
{
    // Something else turns a folder that an earlier entry made into a link out while the
    // middle entry is written. After a file elsewhere the folder's path is checked again
    // and the last entry refused; a file in a row in the folder still open goes into the
    // directory that was checked. Neither writes through the link.
    const QString outside = path(u"outside"_s);
    QDir().mkpath(outside);
    struct Case
    {
        const char *why;
        QByteArray middle;
        QByteArray last;
        bool extracted;
        QStringList tree;
    };
    const QList<Case> cases{
        {"a file elsewhere between",
         "meio.txt",
         "pasta\\dois.txt",
         false,
         {u"antiga/"_s, u"antiga/um.txt"_s, u"meio.txt"_s, u"pasta"_s}},
        {"files in a row in the folder",
         "pasta\\dois.txt",
         "pasta\\tres.txt",
         true,
         {u"antiga/"_s, u"antiga/dois.txt"_s, u"antiga/tres.txt"_s, u"antiga/um.txt"_s, u"pasta"_s}},
    };
    for (const Case &c : cases) {
        Rar4Writer w;
        w.file("pasta\\um.txt", "primeiro");
        w.file(c.middle, "meio");
        w.file(c.last, "ultimo");
        TRAR rar;
        errors.clear();
        recordErrors(rar);
        // Each case extracts into its own destination, named after the case, so the renamed
        // folders do not collide.
        const QString dest = path(u"dest-"_s + QString::fromLatin1(c.why));
        // The middle entry's bare name, after its last backslash. Progress for that file is the
        // moment the swap happens.
        const QString middle = QString::fromLatin1(c.middle.mid(c.middle.lastIndexOf('\\') + 1));
        rar.OnProgress = [&](TRAR *, const QString &file, quint32, quint32, quint32, quint32) {
            // The isSymLink check makes the rename-and-link swap run only once, although progress
            // may be reported several times for the file.
            if (file.endsWith(middle) && !QFileInfo(dest + u"/pasta"_s).isSymLink()) {
                ASSERT_TRUE(QDir(dest).rename(u"pasta"_s, u"antiga"_s));
                ASSERT_TRUE(QFile::link(outside, dest + u"/pasta"_s));
            }
        };
        ASSERT_TRUE(rar.OpenFile(write(w)));
        EXPECT_EQ(rar.Extract(dest, true), c.extracted) << c.why;
        // The first case is refused with ERAR_ECREATE. The second succeeds, with dois.txt and
        // tres.txt ending up in antiga, the directory that was checked, and never in outside.
        EXPECT_EQ(errors, c.extracted ? ErrorList{} : (ErrorList{{ERAR_ECREATE, roExtract}})) << c.why;
        EXPECT_TRUE(tree(outside).isEmpty()) << c.why;
        EXPECT_EQ(tree(dest), c.tree) << c.why;
    }
    EXPECT_EQ(contents(path(u"dest-files in a row in the folder/antiga/tres.txt"_s)), "ultimo");
}

namespace {

// A link entry with hostOS 3 whose data is the target text; each call builds a fresh entry.
rq::test::Rar4Entry unixLink(const QByteArray &name, const QByteArray &target)
{
    rq::test::Rar4Entry e;
    e.name = name;
    e.data = target;
    e.hostOS = 3;
    e.link = true;
    return e;
}

} // namespace

TEST_F(RarTest, ALinkThatStaysInsideIsMade)
{
    Rar4Writer w = firmwareArchive();
    // Target ../boot.img relative to Firmware/Sub resolves to Firmware/boot.img, inside the
    // destination.
    w.add(unixLink("Firmware/Sub/boot-link", "../boot.img"));
    // A chain through a link made before, and a link to a file that comes later.
    w.add(unixLink("Firmware/atual", "Sub"));
    w.add(unixLink("atalho", "Firmware/atual/system.img"));
    // Made before tarde.txt exists, so the link dangles until the later entry fills it in; reading
    // it afterwards gives "t".
    w.add(unixLink("Firmware/depois", "../tarde.txt"));
    w.file("tarde.txt", "t");
    TRAR rar;
    recordErrors(rar);
    ASSERT_TRUE(rar.OpenFile(write(w)));
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true));
    EXPECT_TRUE(errors.isEmpty());
    // symLinkTarget returns an absolute path, so it is compared with the full path of boot.img
    // inside out.
    EXPECT_EQ(QFileInfo(path(u"out/Firmware/Sub/boot-link"_s)).symLinkTarget(),
              path(u"out/Firmware/boot.img"_s));
    EXPECT_EQ(contents(path(u"out/atalho"_s)), QByteArray(5000, 's'));
    EXPECT_EQ(contents(path(u"out/Firmware/depois"_s)), "t");
}

TEST_F(RarTest, ALinkCannotClimbOutThroughTheLinksBeforeIt)
{
    // No link's own text climbs higher than its folder; the chains climb out only
    // through what the entries before them made, and the last one four levels up.
    struct Case
    {
        const char *why;
        QList<rq::test::Rar4Entry> entries;
    };
    const QList<Case> cases{
        {"through a link to its folder's parent", {unixLink("a/up", ".."), unixLink("b", "a/up/..")}},
        {"four levels up",
         {unixLink("x/y/z/w/top", "../../../.."), unixLink("out", "x/y/z/w/top/../../../..")}},
        {"through a name that a later link takes", {unixLink("b", "n/.."), unixLink("n", ".")}},
        {"through a link that a later one replaces",
         {unixLink("s/in", "."), unixLink("l", "s"), unixLink("b", "l/.."), unixLink("l", ".")}},
    };
    // Deep enough that four levels up is still inside the test's own folder.
    const QString dest = path(u"1/2/3/dest"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The destination is emptied before each case so links left by one case cannot serve a
        // later one.
        QDir(dest).removeRecursively();
        Rar4Writer w;
        for (const rq::test::Rar4Entry &e : c.entries)
            w.add(e);
        TRAR rar;
        errors.clear();
        recordErrors(rar);
        ASSERT_TRUE(rar.OpenFile(write(w)));
        EXPECT_FALSE(rar.Extract(dest, true));
        EXPECT_EQ(errors, (ErrorList{{ERAR_ECREATE, roExtract}}));
        // The trailing '/' keeps a sibling such as dest2 from passing the startsWith check.
        const QString inside = QFileInfo(dest).canonicalFilePath() + u'/';
        for (const QString &name : tree(dest)) {
            const QFileInfo link(dest + u'/' + name);
            // Dangling links are skipped because their canonicalFilePath is empty.
            if (link.isSymLink() && link.exists()) {
                EXPECT_TRUE((link.canonicalFilePath() + u'/').startsWith(inside)) << name.toStdString();
            }
        }
    }
}

TEST_F(RarTest, WideNamesAndRar5EntriesKeepTheirNamesAndModes)
{
    Rar4Writer w4;
    // A RAR4 name stored with the wide-name flag must come out with its accented characters
    // intact.
    w4.file("Atualização/ação.txt", "wide");
    w4.last().unicodeName = true;
    Rar5Writer w5;
    w5.file("bin/ferramenta", "#!/bin/sh\n");
    w5.last().hostOS = 1;
    // The octal attributes include the file-type bits (0100000); only the 0777 permission bits are
    // compared below, which must come out as 0755.
    w5.last().attributes = 0100755;

    TRAR rar;
    // One TRAR extracts both archives into the same out folder in turn, and the second extraction
    // adds to the first.
    ASSERT_TRUE(rar.OpenFile(write(w4, u"four.rar"_s)));
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true));
    ASSERT_TRUE(rar.OpenFile(write(w5, u"five.rar"_s)));
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true));

    EXPECT_EQ(contents(path(u"out/Atualização/ação.txt"_s)), "wide");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path(u"out/bin/ferramenta"_s)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The file's modification time is set from the entry rather than left at the moment of
    // extraction.
    EXPECT_EQ(QFileInfo(path(u"out/bin/ferramenta"_s)).lastModified().toSecsSinceEpoch(), 1739625900);
}

// The arguments of one OnProgress call; the defaulted == lets whole event lists be compared.
struct Progress
{
    QString file;
    quint32 archiveTotal, archiveDone, fileTotal, fileDone;
    bool operator==(const Progress &) const = default;
};

TEST_F(RarTest, ProgressRestartsForEachExtractAndEachEntry)
{
    Rar4Writer w;
    // 600 KiB is more than one block, so big.bin reports partial progress before it completes.
    w.file("big.bin", QByteArray(600 * 1024, 'B')); // more than one block
    w.file("small.txt", "tiny");
    TRAR rar;
    QList<Progress> events;
    rar.OnProgress = [&](TRAR *, const QString &file, quint32 archiveTotal, quint32 archiveDone,
                         quint32 fileTotal, quint32 fileDone) {
        events.append({file, archiveTotal, archiveDone, fileTotal, fileDone});
    };
    ASSERT_TRUE(rar.OpenFile(write(w)));
    ASSERT_TRUE(rar.Extract(path(u"first"_s), true));
    // std::exchange moves the first run's events out and leaves events empty for the second run.
    const QList<Progress> first = std::exchange(events, {});
    ASSERT_TRUE(rar.Extract(path(u"second"_s), true));

    // 600 * 1024 + 4 = 614404 bytes: big.bin plus the 4 bytes of small.txt.
    const quint32 total = 600 * 1024 + 4;
    ASSERT_GE(first.size(), 3);
    EXPECT_EQ(first.front().archiveDone, first.front().fileDone);
    // The first event is part-way through big.bin, and both counters still agree because nothing
    // came before it.
    EXPECT_LT(first.front().fileDone, 600u * 1024);
    EXPECT_EQ(first[first.size() - 2], (Progress{u"big.bin"_s, total, 600 * 1024, 600 * 1024, 600 * 1024}));
    EXPECT_EQ(first.back(), (Progress{u"small.txt"_s, total, total, 4, 4}));
    for (qsizetype i = 1; i < first.size(); ++i)
        EXPECT_GT(first[i].archiveDone, first[i - 1].archiveDone);
    // The second Extract must report exactly the same events, so both counters restart for each
    // extraction.
    EXPECT_EQ(events, first);
}

TEST_F(RarTest, AbortFromTheProgressHandlerStopsAtTheNextBlock)
{
    Rar4Writer w;
    w.file("big.bin", QByteArray(600 * 1024, 'B'));
    TRAR rar;
    recordErrors(rar);
    rar.OnProgress = [&](TRAR *sender, const QString &, quint32, quint32, quint32, quint32) {
        // Abort is requested from the very first progress event. Extract fails with ERAR_UNKNOWN
        // and leaves no partial big.bin behind.
        sender->Abort();
    };
    ASSERT_TRUE(rar.OpenFile(write(w)));
    EXPECT_FALSE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(errors, (ErrorList{{ERAR_UNKNOWN, roExtract}}));
    EXPECT_TRUE(tree(path(u"out"_s)).isEmpty());
}

TEST_F(RarTest, AnExceptionFromAHandlerReachesTheCallerAndTheArchiveStaysUsable)
{
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(write(firmwareArchive())));
    rar.OnProgress = [](TRAR *, const QString &, quint32, quint32, quint32, quint32) {
        throw std::runtime_error("from the handler");
    };
    // The handler's exception passes out of Extract unchanged, with nothing written. After the
    // handler is cleared, the same opened archive extracts fully.
    EXPECT_THROW(rar.Extract(path(u"out"_s), true), std::runtime_error);
    EXPECT_TRUE(tree(path(u"out"_s)).isEmpty());
    rar.OnProgress = nullptr;
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(tree(path(u"out"_s)), firmwareTree);
}

TEST_F(RarTest, ADamagedArchiveFailsOrGivesTheRightBytes)
{
    Rar4Writer w;
    w.folder("pasta");
    w.file("pasta\\um.txt", "primeiro arquivo");
    w.file("dois.txt", "segundo");
    const QByteArray good = w.archive();
    const QMap<QString, QByteArray> original{{u"pasta/um.txt"_s, "primeiro arquivo"},
                                             {u"dois.txt"_s, "segundo"}};

    QList<QByteArray> damaged;
    // Every prefix from 0 to size - 1 bytes, followed below by every single-byte flip with XOR
    // 0x21.
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        damaged.append(good.left(cut));
    for (qsizetype at = 0; at < good.size(); ++at) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0x21);
        damaged.append(flipped);
    }
    for (qsizetype i = 0; i < damaged.size(); ++i) {
        rq::test::writeFixture(path(u"d.rar"_s), damaged[i]);
        // Each variant gets its own folder so files from earlier variants are not judged again.
        const QString out = path(u"out%1"_s.arg(i));
        TRAR rar;
        // The result of OpenFile is not checked. Only what a successful Extract writes is judged,
        // and it must match the original byte for byte.
        rar.OpenFile(path(u"d.rar"_s));
        if (!rar.Extract(out, true))
            continue;
        for (const QString &file : tree(out)) {
            if (file.endsWith(u'/'))
                continue;
            // A name not in the original gets a sentinel value that no file's contents can match.
            EXPECT_EQ(contents(out + u'/' + file), original.value(file, "<not in the archive>"))
                << "variant " << i << ": " << file.toStdString();
        }
    }
}

// The listing that OpenFile makes hands its reading of the headers to the extraction that
// follows only while the file is what it read; one rewritten in place in between, with
// the same size, is read again.
TEST_F(RarTest, AnArchiveRewrittenBetweenItsListingAndItsExtractionGivesItsNewEntries)
{
    // before.txt and after1.txt are both 10 characters and the data is the same, so both archives
    // have the same size.
    const auto archiveOf = [](const QByteArray &name) {
        Rar4Writer rar;
        rar.file(name, "same size");
        return rar;
    };
    const QString archive = write(archiveOf("before.txt"));
    TRAR rar;
    recordErrors(rar);
    ASSERT_TRUE(rar.OpenFile(archive));
    // write returns the same path, so the archive was rewritten in place between OpenFile and
    // Extract.
    ASSERT_EQ(write(archiveOf("after1.txt")), archive);
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(tree(path(u"out"_s)), QStringList{u"after1.txt"_s});
    EXPECT_TRUE(errors.isEmpty());
}
