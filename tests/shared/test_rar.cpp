// TRAR.OpenFile: what the listing finds out about an archive, and how opening fails.
#include "tests/shared/rarfixture.h"

#include "platform/errors.h"

#include <zlib.h>

using namespace Qt::Literals::StringLiterals;
using rq::test::Rar4Writer;
using rq::test::Rar5Writer;

namespace {

// Formats a zlib CRC-32 as lowercase hex without leading zeros, the form the listed items carry.
QString crcText(const QByteArray &data)
{
    return QString::number(
        quint32(::crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()))), 16);
}

} // namespace

TEST_F(RarTest, ListingAKnownArchiveFillsTheArchiveFacts)
{
    TRAR rar;
    QList<TRARFileItem> items;
    // Collects every listed entry, the folder included.
    rar.OnListFile = [&](TRAR *, const TRARFileItem &item) { items.append(item); };
    ASSERT_TRUE(rar.OpenFile(write(firmwareArchive())));

    const TRARArchiveInformation &info = rar.ArchiveInformation();
    EXPECT_EQ(info.FileName(), path(u"a.rar"_s));
    EXPECT_EQ(info.TotalFiles(), 3); // the folder does not count
    // This is 7 + 3000 + 5000 bytes.
    EXPECT_EQ(info.UnCompressedSize(), 8007);
    // It equals the unpacked total, so the entries take their full size in the archive.
    EXPECT_EQ(info.CompressedSize(), 8007);
    EXPECT_EQ(info.HostOS(), u"Windows"_s);
    EXPECT_EQ(info.ArchiverMajorVersion(), 2u); // the highest unpack version, 29
    EXPECT_EQ(info.ArchiverMinorVersion(), 9u);
    EXPECT_EQ(info.DictionarySize(), 65536 << 3); // the last file's
    EXPECT_FALSE(info.Encryption());
    EXPECT_FALSE(info.Solid());
    EXPECT_FALSE(info.MultiVolume());
    EXPECT_FALSE(info.SFX());
    EXPECT_FALSE(info.ArchiveComment());

    // There are four items against three files, because the Firmware folder is listed though not
    // counted.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].FileName, u"readme.txt"_s);
    EXPECT_EQ(items[0].CRC32, crcText("leia-me"));
    EXPECT_EQ(items[0].UnCompressedSize, 7u);
    EXPECT_EQ(items[0].ArchiverVersion, 20u);
    EXPECT_EQ(items[0].CompressionStrength, 0x30u);
    EXPECT_EQ(items[0].Attributes, 0x20u);
    EXPECT_EQ(items[0].Time, QDateTime(QDate(2025, 2, 15), QTime(13, 25)));
    EXPECT_EQ(items[1].FileNameW, u"Firmware"_s);
    // Backslashes in stored names come out as forward slashes.
    EXPECT_EQ(items[3].FileName, u"Firmware/Sub/system.img"_s);
}

TEST_F(RarTest, ArchiveFlagsAndTheCommentReachTheFacts)
{
    Rar4Writer w = firmwareArchive();
    w.mainFlags(rq::test::Rar4Locked | rq::test::Rar4Signed | rq::test::Rar4Recovery | rq::test::Rar4Solid);
    w.comment("Atualização de firmware");
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(write(w)));
    const TRARArchiveInformation &info = rar.ArchiveInformation();
    EXPECT_TRUE(info.Locked());
    EXPECT_TRUE(info.Signed());
    EXPECT_TRUE(info.Recovery());
    EXPECT_TRUE(info.Solid());
    EXPECT_TRUE(info.ArchiveComment());
    // The accented comment comes back unchanged.
    EXPECT_EQ(info.Comment(), u"Atualização de firmware"_s);
}

TEST_F(RarTest, ACommentThatCannotBeDeliveredFailsTheOpeningWithItsOwnCode)
{
    const struct
    {
        const char *what;
        QByteArray comment;
        bool badCrc;
        int code;
    } cases[] = {
        {"broken", "texto", true, ERAR_BAD_DATA},
        // The buffer holds 65536 bytes with the comment's closing zero.
        {"larger than the buffer", QByteArray(65536, 'c'), false, ERAR_SMALL_BUF},
        {"much larger than the buffer", QByteArray(200000, 'c'), false, ERAR_SMALL_BUF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // errors is a fixture member, so each case starts it empty.
        errors.clear();
        Rar4Writer w = firmwareArchive();
        w.comment(c.comment, c.badCrc);
        TRAR rar;
        recordErrors(rar);
        EXPECT_FALSE(rar.OpenFile(write(w)));
        // A single error is raised while opening, not while listing.
        EXPECT_EQ(errors, (ErrorList{{c.code, roInitArchive}}));
        // A failed opening leaves the count at zero.
        EXPECT_EQ(rar.ArchiveInformation().TotalFiles(), 0);
        // Nor can it be extracted.
        errors.clear();
        // Extract fails with the same code and creates nothing under out.
        EXPECT_FALSE(rar.Extract(path(u"out"_s), true, nullptr));
        EXPECT_EQ(errors, (ErrorList{{c.code, roInitArchive}}));
        EXPECT_TRUE(tree(path(u"out"_s)).isEmpty());
    }

    // The largest comment that fits is delivered whole.
    Rar4Writer w = firmwareArchive();
    // 65535 bytes and the closing zero fill the 65536-byte buffer exactly, while the 65536-byte
    // case above fails.
    w.comment(QByteArray(65535, 'c'));
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(write(w)));
    EXPECT_EQ(rar.ArchiveInformation().Comment(), QString(65535, u'c'));
}

TEST_F(RarTest, Rar5ArchivesAreListedWithTheirHostAndVersion)
{
    Rar5Writer w;
    w.comment("notas");
    w.folder("bin");
    w.file("bin/tool", "#!/bin/sh\n");
    w.last().hostOS = 1;
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(write(w)));
    const TRARArchiveInformation &info = rar.ArchiveInformation();
    // Only bin/tool counts, and its 10 bytes are the shell line with its newline.
    EXPECT_EQ(info.TotalFiles(), 1);
    EXPECT_EQ(info.UnCompressedSize(), 10);
    EXPECT_EQ(info.HostOS(), u"Unix"_s);
    EXPECT_EQ(info.ArchiverMajorVersion(), 5u);
    EXPECT_EQ(info.ArchiverMinorVersion(), 0u);
    EXPECT_EQ(info.DictionarySize(), 128 * 1024);
    EXPECT_EQ(info.Comment(), u"notas"_s);
}

TEST_F(RarTest, SizesOfFourGigabytesAndMoreAreSummedWhole)
{
    Rar4Writer w;
    w.file("small.txt", "abc");
    w.file("huge.img", "x"); // only the header claims the size; the listing reads no data
    // 5 << 30 is 5368709120, beyond what 32 bits hold, so with small.txt the total is 5368709123.
    w.last().unpackedSize = 5ull << 30;
    w.last().method = 0x35;
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(write(w)));
    EXPECT_EQ(rar.ArchiveInformation().UnCompressedSize(), qint64(5ull << 30) + 3);
    // That is the three bytes of small.txt plus the one byte actually stored for huge.img.
    EXPECT_EQ(rar.ArchiveInformation().CompressedSize(), 4);
}

TEST_F(RarTest, OpeningAMissingArchiveRaisesAndKeepsItsName)
{
    TRAR rar;
    const QString missing = path(u"missing.rar"_s);
    // A missing file throws rq::Error instead of going to OnError, yet its name is still recorded.
    EXPECT_THROW(rar.OpenFile(missing), rq::Error);
    EXPECT_EQ(rar.ArchiveInformation().FileName(), missing);
    // Extracting throws the same way.
    EXPECT_THROW(rar.Extract(path(u"out"_s), true), rq::Error);
}

TEST_F(RarTest, AFileThatIsNoArchiveIsNotOpened)
{
    rq::test::writeFixture(path(u"plain.rar"_s), "not an archive at all");
    TRAR rar;
    recordErrors(rar);
    EXPECT_FALSE(rar.OpenFile(path(u"plain.rar"_s)));
    // A file that exists but is no archive fails through OnError, without throwing.
    EXPECT_EQ(errors, (ErrorList{{RAR_NOT_LOADED_OR_OPENED, roInitArchive}}));
    EXPECT_FALSE(rar.Extract(path(u"out"_s), true));
}

TEST_F(RarTest, AHeaderWhoseSizesWrapIsADamagedArchive)
{
    // Archives of some 70 bytes, every header CRC valid, whose one entry claims a size
    // that carries the reading position past the 64-bit wrap: back onto the same header,
    // onto the main header before it, or into the header itself.
    struct Case
    {
        const char *what;
        bool rar5;
        qint64 wrapTo;
    };
    // wrapTo is where the wrapped position lands relative to the entry's header: 0 on itself, a
    // step back onto the main header, or a step forward into the header.
    const Case cases[] = {
        {"RAR 4, the same header again", false, 0}, {"RAR 4, the main header", false, -13},
        {"RAR 4, inside its own header", false, 3}, {"RAR 5, the same header again", true, 0},
        {"RAR 5, the main header", true, -8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString archive;
        if (c.rar5) {
            Rar5Writer w;
            w.file("a", "x");
            w.last().wrapTo = c.wrapTo;
            archive = write(w);
        } else {
            Rar4Writer w;
            w.file("a", "x");
            w.last().wrapTo = c.wrapTo;
            archive = write(w);
        }
        TRAR rar;
        errors.clear();
        recordErrors(rar);
        EXPECT_FALSE(rar.OpenFile(archive));
        // The bad size is reported during listing, and no entry stays counted.
        EXPECT_EQ(errors, (ErrorList{{ERAR_BAD_ARCHIVE, roListFiles}}));
        EXPECT_EQ(rar.ArchiveInformation().TotalFiles(), 0);
        errors.clear();
        EXPECT_FALSE(rar.Extract(path(u"out"_s), true));
        // Extraction meets the same header and fails with the same code under roExtract.
        EXPECT_EQ(errors, (ErrorList{{ERAR_BAD_ARCHIVE, roExtract}}));
        EXPECT_TRUE(tree(path(u"out"_s)).isEmpty());
    }
}

TEST_F(RarTest, NamesWithoutTheWideFlagAreReadInTheCodePageOfTheirHost)
{
    // "coração.txt" as each host writes it without the wide form: DOS and Windows in the
    // OEM code page (850), Unix in UTF-8 or, from an older system, in Latin-1.
    struct Case
    {
        quint8 hostOS;
        QByteArray stored;
    };
    const Case cases[] = {
        {0, "cora\x87\xc6o.txt"},
        {2, "cora\x87\xc6o.txt"},
        {3, "cora\xc3\xa7\xc3\xa3o.txt"},
        {3, "cora\xe7\xe3o.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        rq::test::Rar4Entry entry;
        entry.name = "Pasta\\" + c.stored;
        entry.data = "ok";
        entry.hostOS = c.hostOS;
        // Unix names separate folders with '/', so the stored name uses it too.
        if (c.hostOS == 3)
            entry.name.replace('\\', '/');
        TRAR rar;
        QStringList names;
        rar.OnListFile = [&](TRAR *, const TRARFileItem &item) { names << item.FileName << item.FileNameW; };
        ASSERT_TRUE(rar.OpenFile(write(Rar4Writer().add(entry))));
        // The narrow and the wide name decode to the same text for every host.
        EXPECT_EQ(names, (QStringList{u"Pasta/coração.txt"_s, u"Pasta/coração.txt"_s}));
        // Each case extracts into its own folder, numbered by its index in cases.
        const QString out = path(u"out%1"_s.arg(&c - cases));
        EXPECT_TRUE(rar.Extract(out, true));
        EXPECT_EQ(contents(out + u"/Pasta/coração.txt"_s), "ok");
    }
}

TEST_F(RarTest, ASelfExtractingArchiveIsListedBehindItsProgram)
{
    // A 32-bit Windows program's headers, as far as the test needs them.
    QByteArray program(0x80 + 26, '\0');
    program.replace(0, 2, "MZ");
    // The byte at 0x3C gives 0x80, the offset where the PE signature is written next.
    program[0x3C] = char(0x80);
    program.replace(0x80, 4, QByteArray("PE\0\0", 4));
    program[0x80 + 24] = char(0x0B);
    program[0x80 + 25] = char(0x01);
    Rar4Writer w = firmwareArchive();
    // The archive starts after the program and 1000 filler bytes.
    w.prefix(program + QByteArray(1000, '\x90'));

    TRAR rar;
    // The listing still finds all three files behind the prefix.
    ASSERT_TRUE(rar.OpenFile(write(w, u"setup.exe"_s)));
    EXPECT_TRUE(rar.ArchiveInformation().SFX());
    EXPECT_EQ(rar.ArchiveInformation().TotalFiles(), 3);
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(contents(path(u"out/readme.txt"_s)), "leia-me");
}

TEST_F(RarTest, EncryptedHeadersAskForThePasswordWhileListing)
{
    Rar4Writer w = firmwareArchive();
    w.mainFlags(rq::test::Rar4HeadersEncrypted);
    TRAR rar;
    recordErrors(rar);
    QList<QPair<bool, QString>> asked;
    rar.OnPasswordRequired = [&](TRAR *, bool header, const QString &name, QString &password, bool &) {
        asked.append({header, name});
        password = u"segredo"_s;
    };
    EXPECT_FALSE(rar.OpenFile(write(w)));
    // It was asked once, for the headers, with the archive's path.
    EXPECT_EQ(asked, (QList<QPair<bool, QString>>{{true, path(u"a.rar"_s)}}));
    // The header flag is known even though the listing fails.
    EXPECT_TRUE(rar.ArchiveInformation().HeaderEncrypted());
    // This engine cannot decrypt, whatever password comes.
    EXPECT_EQ(errors, (ErrorList{{ERAR_UNKNOWN_FORMAT, roListFiles}}));
}

TEST_F(RarTest, AnEncryptedEntryIsListedButNotExtracted)
{
    Rar4Writer w;
    w.file("secret.txt", "plain bytes under the flag");
    w.last().encrypted = true;
    TRAR rar;
    recordErrors(rar);
    QList<QPair<bool, QString>> asked;
    // This cancels the request. Only extraction asks, for the entry by name with the header flag
    // false.
    rar.OnPasswordRequired = [&](TRAR *, bool header, const QString &name, QString &, bool &cancel) {
        asked.append({header, name});
        cancel = true;
    };
    ASSERT_TRUE(rar.OpenFile(write(w)));
    // The entry is listed, so the archive reports encryption.
    EXPECT_TRUE(rar.ArchiveInformation().Encryption());
    EXPECT_FALSE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(asked, (QList<QPair<bool, QString>>{{false, u"secret.txt"_s}}));
    EXPECT_EQ(errors, (ErrorList{{ERAR_UNKNOWN_FORMAT, roExtract}}));
    // Nothing is written for the refused entry.
    EXPECT_FALSE(QFile::exists(path(u"out/secret.txt"_s)));
}

class RarVolumes : public RarTest
{
  protected:
    // one.txt runs over three volumes, two.txt over two.
    QStringList writeSet(bool oldNaming = false)
    {
        Rar4Writer w;
        w.file("one.txt", "0123456789");
        w.file("two.txt", "abc");
        // Each volume holds 4 bytes of data. one.txt takes 4 + 4 + 2, and two.txt takes the last 2
        // of the third volume plus 1 in the fourth.
        return w.writeVolumes(path(u"set"_s), 4, oldNaming);
    }
};

TEST_F(RarVolumes, ASetIsExtractedAcrossItsVolumes)
{
    // Both volume naming schemes must extract the same way.
    for (bool oldNaming : {false, true}) {
        const QStringList volumes = writeSet(oldNaming);
        ASSERT_EQ(volumes.size(), 4);
        TRAR rar;
        recordErrors(rar);
        ASSERT_TRUE(rar.OpenFile(volumes.first()));
        const QString out = path(oldNaming ? u"old"_s : u"new"_s);
        EXPECT_TRUE(rar.Extract(out, true)) << oldNaming;
        EXPECT_EQ(contents(out + u"/one.txt"_s), "0123456789");
        EXPECT_EQ(contents(out + u"/two.txt"_s), "abc");
        EXPECT_TRUE(errors.isEmpty());
    }
}

TEST_F(RarVolumes, ReadingToTheEndCountsASplitFileOnceWithAllItsParts)
{
    TRAR rar;
    // Reads every volume while listing, so all parts of both files are seen.
    rar.setReadMultiVolumeToEnd(true);
    ASSERT_TRUE(rar.OpenFile(writeSet().first()));
    // There are two files, not five parts, and 10 + 3 = 13 bytes in both sizes.
    EXPECT_EQ(rar.ArchiveInformation().TotalFiles(), 2);
    EXPECT_EQ(rar.ArchiveInformation().CompressedSize(), 13);
    EXPECT_EQ(rar.ArchiveInformation().UnCompressedSize(), 13);
    EXPECT_TRUE(rar.ArchiveInformation().MultiVolume());
}

TEST_F(RarVolumes, AVolumeThatEndsBetweenTwoFilesIsFollowed)
{
    Rar4Writer w;
    w.file("x.txt", "abcd"); // fills the first volume exactly
    w.file("y.txt", "efgh");
    // x.txt's 4 bytes close the first volume, so the second begins with y.txt.
    const QStringList volumes = w.writeVolumes(path(u"edge"_s), 4);
    ASSERT_EQ(volumes.size(), 2);
    TRAR rar;
    ASSERT_TRUE(rar.OpenFile(volumes.first()));
    EXPECT_EQ(rar.ArchiveInformation().TotalFiles(), 2);
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true));
    EXPECT_EQ(contents(path(u"out/y.txt"_s)), "efgh");
}

TEST_F(RarVolumes, AMissingVolumeStopsUnlessTheHandlerNamesAnother)
{
    const QStringList volumes = writeSet();
    QDir().mkpath(path(u"moved"_s));
    const QString moved = path(u"moved/set.part2.rar"_s);
    // part2 is moved away, so the set breaks after the first volume.
    ASSERT_TRUE(QFile::rename(volumes.at(1), moved));

    TRAR rar;
    recordErrors(rar);
    QStringList asked;
    rar.OnNextVolumeRequired = [&](TRAR *, const QString &required, QString &newName, bool &) {
        asked.append(QFileInfo(required).fileName());
        // The volume after the moved one is looked for beside it, and is back home.
        newName = QFile::exists(moved) && QFileInfo(required).fileName() == u"set.part2.rar"_s
                      ? moved
                      : path(QFileInfo(required).fileName());
    };
    // OpenFile lists only what is at hand and does not ask.
    EXPECT_FALSE(rar.OpenFile(volumes.first()));
    EXPECT_TRUE(asked.isEmpty());
    // The listing stops at the missing volume with ERAR_EOPEN, so OpenFile returns false.
    EXPECT_EQ(errors, (ErrorList{{ERAR_EOPEN, roListFiles}}));

    errors.clear();
    EXPECT_TRUE(rar.Extract(path(u"out"_s), true));
    // Extract asks for part2 and then part3, and both answers lead to the real files.
    EXPECT_EQ(asked, (QStringList{u"set.part2.rar"_s, u"set.part3.rar"_s}));
    EXPECT_EQ(contents(path(u"out/one.txt"_s)), "0123456789");
    EXPECT_TRUE(errors.isEmpty());

    // With no handler, the moved part2 is not found again.
    rar.OnNextVolumeRequired = nullptr;
    EXPECT_FALSE(rar.Extract(path(u"again"_s), true));
    EXPECT_EQ(errors, (ErrorList{{ERAR_EOPEN, roExtract}}));
}
