/*
 * Checks small rule helpers of the core: half-even rounding of an integer division and the e-mail
 * syntax check. It also tests the Md5 class against QCryptographicHash over many lengths and piece
 * sizes, and the file name taken from a URL. MD5File is run on a file, a missing path, a folder
 * and, where the platform allows, an unreadable file. Each test compares results with fixed values
 * or with the Qt hash.
 */
#include "platform/errors.h"
#include "system/controller/core/md5.h"
#include "system/controller/core/rules.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;
using namespace rq::core;

TEST(Rules, RoundsHalvesToTheEvenNumber)
{
    struct Case
    {
        quint64 value, divisor, expected;
    };
    // A quotient exactly on .5 goes to the even neighbour, so 1.5 and 2.5 both give 2. Anything
    // off the tie rounds to the nearer integer, as 1535 and 2561 show.
    const Case cases[] = {
        {8388608, 1024, 8192}, // 8 GB of memory in KB gives MB
        {1536, 1024, 2},       // exactly 1.5
        {2560, 1024, 2},       // exactly 2.5
        {3584, 1024, 4},       // exactly 3.5
        {1535, 1024, 1},       {2561, 1024, 3},
        {0, 1024, 0},          {1610612736, 1073741824, 2}, // 1.5 GB in bytes, divided three times by 1024
    };
    for (const Case &c : cases)
        EXPECT_EQ(roundHalfEven(c.value, c.divisor), c.expected) << c.value << " / " << c.divisor;
}

TEST(Rules, EmailSyntax)
{
    struct Case
    {
        const char16_t *text;
        bool valid;
    };
    const Case cases[] = {
        {u"ana@exemplo.com.br", true},
        {u"a@b.com", true},       // five-character domain, first dot second character
        {u"a@bcd.e", false},      // first dot is the second-to-last character
        {u"a@b.co", false},       // four-character domain
        {u"@exemplo.com", false}, // empty local part
        {u"ana silva@exemplo.com", false},
        {u"ana@exem plo.com", false},
        {u"ana@x@exemplo.com", false}, // a second "@"
        {u"ana.exemplo.com", false},
        {u"ana_1-2@sub-dominio.com", true},
        {u"joão@exemplo.com", false},
        {u"ana@exemplocom", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidEmail(QString::fromUtf16(c.text)), c.valid)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(Rules, Md5AtEveryLengthAroundABlockAndInAnyPieces)
{
    // An Md5 fed nothing, and one fed "abc", are compared with fixed lower-case hex digests.
    EXPECT_EQ(Md5().result().toHex(), "d41d8cd98f00b204e9800998ecf8427e");
    Md5 abc;
    abc.addData("abc");
    EXPECT_EQ(abc.result().toHex(), "900150983cd24fb0d6963f7d28e17f72");

    QByteArray data(1000, Qt::Uninitialized);
    // Derives each byte from its position, so slices of different lengths differ.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 37 + (i >> 3));
    // The padding takes one block or two; the pieces start and end anywhere in a block.
    for (qsizetype length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
        const QByteArray message = data.left(length);
        const QByteArray expected = QCryptographicHash::hash(message, QCryptographicHash::Md5);
        for (qsizetype piece : {1, 7, 64, 100, 1000}) {
            Md5 md5;
            for (qsizetype at = 0; at < length; at += piece)
                md5.addData(QByteArrayView(message).sliced(at, std::min(piece, length - at)));
            EXPECT_EQ(md5.result(), expected) << "length " << length << ", pieces of " << piece;
        }
    }
}

TEST(Rules, FileNameOfAUrl)
{
    EXPECT_EQ(ExtractFileNameFromURL(u"https://srv.example/quelmora/fw/Vexlan%20X1.zip?v=3"_s),
              u"Vexlan%20X1.zip?v=3"_s);
    EXPECT_EQ(ExtractFileNameFromURL(u"HTTP://srv.example/a/b/pic.jpg"_s), u"pic.jpg"_s);
    // Without a scheme, the text after the last slash is still the name.
    EXPECT_EQ(ExtractFileNameFromURL(u"srv.example/only"_s), u"only"_s);
    // A trailing slash gives an empty name.
    EXPECT_EQ(ExtractFileNameFromURL(u"https://srv.example/folder/"_s), QString());
}

TEST(Rules, Md5OfAFile)
{
    rq::test::TestWorld world;
    const QString file = world.folder() + u"/fw.bin"_s;
    rq::test::TestWorld::writeFile(file, "The quick brown fox jumps over the lazy dog");
    // MD5File returns upper-case hex.
    EXPECT_EQ(MD5File(file), u"9E107D9D372BB6826BD81D3542A419D6"_s);
    // A missing path gives an empty string, not an exception.
    EXPECT_EQ(MD5File(world.folder() + u"/missing.bin"_s), QString());
    QDir().mkpath(world.folder() + u"/firmware.pac"_s);
    EXPECT_EQ(MD5File(world.folder() + u"/firmware.pac"_s), QString()) << "a folder of that name is no file";

    // Larger than one read, and not a whole number of reads or blocks.
    QByteArray big(600 * 1024 + 13, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 13);
    rq::test::TestWorld::writeFile(file, big);
    // The reference digest is hex-encoded and upper-cased to match MD5File's form.
    EXPECT_EQ(MD5File(file),
              QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex().toUpper()));

    // A file that cannot be read (root reads every file, so only others can see it).
    const QString unreadable = world.folder() + u"/locked.pac"_s;
    rq::test::TestWorld::writeFile(unreadable, "x");
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    // Runs only where opening really fails, since root reads the file despite its permissions.
    // There, MD5File throws rq::Error, unlike the empty result for a missing file.
    if (!QFile(unreadable).open(QIODevice::ReadOnly)) {
        EXPECT_THROW(MD5File(unreadable), rq::Error);
    }
}
