// ZIP extraction: where entries land with and without their folders, the percentages,
// and archives whose entries try to leave the target folder.
#include "platform/errors.h"
#include "platform/zip.h"
#include "tests/support/zipfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <ostream>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::Literals::StringLiterals;
using rq::test::folderTree;
using rq::test::ZipEntry;

namespace {

class ZipTest : public ::testing::Test
{
  protected:
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }

    QString write(const QList<ZipEntry> &entries, const QString &name = u"a.zip"_s) const
    {
        rq::test::writeZip(path(name), entries);
        return path(name);
    }

    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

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
    rq::zip::extractAll(archive, path(u"deep/new/restored"_s), true);
    EXPECT_EQ(folderTree(path(u"deep/new/restored"_s)),
              (QStringList{u"Tool/"_s, u"Tool/bin/"_s, u"Tool/bin/CmdDloader.exe"_s, u"Tool/empty/"_s,
                           u"Tool/readme.txt"_s, u"top.ini"_s}));
    EXPECT_EQ(contents(path(u"deep/new/restored/Tool/bin/CmdDloader.exe"_s)), QByteArray(70000, 'x'));

    rq::zip::extractAll(archive, path(u"flat"_s), false);
    EXPECT_EQ(folderTree(path(u"flat"_s)), (QStringList{u"CmdDloader.exe"_s, u"readme.txt"_s, u"top.ini"_s}));
    EXPECT_EQ(contents(path(u"flat/readme.txt"_s)), "leia-me");
}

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
    rq::zip::extractAll(write({{u"big.bin"_s, QByteArray(4 << 20, 'b')}}), path(u"big"_s), true,
                        [&](int percent) { seen << percent; });
    EXPECT_GT(seen.size(), 3);
}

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
    for (int percent : std::as_const(seen)) {
        if (percent == 0)
            runs.append(QList<int>());
        ASSERT_FALSE(runs.isEmpty()) << "a run begins at 0";
        if (!runs.last().isEmpty()) {
            EXPECT_GT(percent, runs.last().last());
        }
        runs.last() << percent;
    }
    ASSERT_EQ(runs.size(), 3);
    for (const QList<int> &run : std::as_const(runs))
        EXPECT_EQ(run.last(), 100);
    EXPECT_GT(runs[0].size(), 3) << "the big file's share moves while it is written";
    EXPECT_EQ(runs[1], (QList<int>{0, 100}));
}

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
            EXPECT_EQ(folderTree(target), QStringList());
            EXPECT_FALSE(QFile::exists(path(u"evil.txt"_s)));
        }
    }
}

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
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    EXPECT_NO_THROW(rq::zip::extractAll(archive, path(u"out"_s), true));
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(contents(path(u"out/Ferramentas/configuração.ini"_s)), "ok");
}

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
