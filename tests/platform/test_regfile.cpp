// The registry file's text format on its own, without a file or a lock.

#include "platform/regfile.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using rq::regfile::Hive;
using rq::regfile::Value;

namespace {

const QString Header = u"Windows Registry Editor Version 5.00\n"_s;

// Finds a value by key path and name, matching names with samePath; "TWICE" finds "Twice". Returns
// null when either the key or the value is missing.
const Value *valueOf(Hive &hive, const QString &key, const QString &name)
{
    const rq::regfile::Key *found = hive.find(key);
    if (!found)
        return nullptr;
    for (const Value &value : found->values)
        if (rq::regfile::samePath(value.name, name))
            return &value;
    return nullptr;
}

} // namespace

TEST(RegFile, TypedValuesAndEscapesSurviveARoundTrip)
{
    Hive hive;
    // create adds the whole path, and the parents become keys as well, as the check after parsing
    // shows.
    rq::regfile::Key &key = hive.create(u"SOFTWARE\\Demo\\Client"_s);
    // Each value holds a name, type, text and dword. The empty name is the key's default value,
    // written as "@".
    key.values = {
        {u"Nome"_s, Value::Type::String, u"Zé \"Jr\" C:\\x"_s, 0},
        {u"Lines"_s, Value::Type::String, u"one\r\ntwo"_s, 0},
        {u"Count"_s, Value::Type::Dword, {}, 0xfffffff9},
        {QString(), Value::Type::String, u"default"_s, 0},
        {u"Blob"_s, Value::Type::Raw, u"hex:01,02,ff"_s, 0},
        {u"Zero"_s, Value::Type::String, u"a"_s + QChar(0) + u"b"_s, 0},
    };
    // All the checks below run on this one text.
    const QString text = hive.serialize();
    EXPECT_TRUE(text.contains(u"\"Nome\"=\"Zé \\\"Jr\\\" C:\\\\x\""_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\"Lines\"=hex(1):"_s)) << "control characters cannot stand between quotes";
    // A dword is written as eight lowercase hex digits.
    EXPECT_TRUE(text.contains(u"\"Count\"=dword:fffffff9"_s));
    EXPECT_TRUE(text.contains(u"@=\"default\""_s));

    // The file name given to parse is the one that appears in error messages.
    Hive back = Hive::parse(text, u"hive.reg"_s);
    EXPECT_TRUE(back.exists(u"software\\demo"_s)) << "the parents are keys as well";
    ASSERT_NE(back.find(u"SOFTWARE\\Demo\\Client"_s), nullptr);
    const QList<Value> &values = back.find(u"SOFTWARE\\Demo\\Client"_s)->values;
    ASSERT_EQ(values.size(), key.values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(key.values[i].name.toStdString());
        EXPECT_EQ(values[i].name, key.values[i].name);
        EXPECT_EQ(values[i].type, key.values[i].type);
        EXPECT_EQ(values[i].text, key.values[i].text);
        EXPECT_EQ(values[i].dword, key.values[i].dword);
    }
    // Serializing the parsed hive again gives the same text, character for character.
    EXPECT_EQ(back.serialize(), text);
}

TEST(RegFile, ReadsWhatExportedFilesHold)
{
    // The input has a byte-order mark, CRLF line ends, a comment and a blank line, all of which
    // the parser accepts.
    Hive hive = Hive::parse(QChar(0xfeff) + Header +
                                u"; a comment\r\n\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\A]\r\n"
                                u"\"Twice\"=\"first\"\r\n"
                                u"\"twice\"=\"second\"\r\n"
                                u"@=hex:01,\\\r\n  02\r\n"
                                u"\"Named\"=hex:0a,\\\r\n  0b,\\\r\n  0c\r\n"
                                u"\"Text\"=hex(1):41,00,42,00,00,00\r\n"
                                u"\"Tail\"=hex:0d, \r\r\n"_s,
                            u"hive.reg"_s);
    // Names that differ only in letter case are one value. The later line wins, and the value
    // count below is 5: Twice, @, Named, Text and Tail.
    ASSERT_NE(valueOf(hive, u"software\\a"_s, u"TWICE"_s), nullptr);
    EXPECT_EQ(valueOf(hive, u"software\\a"_s, u"TWICE"_s)->text, u"second"_s);
    EXPECT_EQ(hive.find(u"Software\\A"_s)->values.size(), 5);
    EXPECT_EQ(valueOf(hive, u"Software\\A"_s, QString())->text, u"hex:01,02"_s) << "kept as it stands";
    EXPECT_EQ(valueOf(hive, u"Software\\A"_s, u"Named"_s)->text, u"hex:0a,0b,0c"_s);
    // hex(1) data is read as a string: the bytes 41,00,42,00 give "AB", and the closing 00,00 is
    // dropped.
    EXPECT_EQ(valueOf(hive, u"Software\\A"_s, u"Text"_s)->text, u"AB"_s);
    // The blank and the stray CR after "0d," are dropped.
    EXPECT_EQ(valueOf(hive, u"Software\\A"_s, u"Tail"_s)->text, u"hex:0d,"_s)
        << "a stray CR would not survive a save";
    // An empty text gives an empty hive, even without the header line.
    EXPECT_TRUE(Hive::parse(QString(), u"hive.reg"_s).keys.isEmpty());
}

TEST(RegFile, HexDataCutShortAtTheEndKeepsTheValuesWrittenAfterIt)
{
    // A file that ends inside broken-up hex data (after blanks, too): saved again with one
    // more value, a backslash left at the end would have joined that value's line to the
    // data.
    for (const QString &end : {u"\"Bin\"=hex:01,02,\\"_s, u"\"Bin\"=hex:01,02,\\\r\n  \\"_s,
                               u"\"Bin\"=hex:01,02,\\\\\\\n"_s, u"\"Bin\"=hex:01,02,\\ \\\f"_s}) {
        SCOPED_TRACE(end.toStdString());
        Hive hive = Hive::parse(Header + u"[HKEY_CURRENT_USER\\Software\\A]\n"_s + end, u"hive.reg"_s);
        ASSERT_NE(valueOf(hive, u"Software\\A"_s, u"Bin"_s), nullptr);
        EXPECT_EQ(valueOf(hive, u"Software\\A"_s, u"Bin"_s)->text, u"hex:01,02,"_s);
        // The value appended after the cut data is the one that must stay separate once the hive
        // is written and read again.
        hive.find(u"Software\\A"_s)->values.append({u"Later"_s, Value::Type::String, u"kept"_s, 0});

        Hive back = Hive::parse(hive.serialize(), u"hive.reg"_s);
        ASSERT_NE(valueOf(back, u"Software\\A"_s, u"Later"_s), nullptr);
        EXPECT_EQ(valueOf(back, u"Software\\A"_s, u"Later"_s)->text, u"kept"_s);
        EXPECT_EQ(valueOf(back, u"Software\\A"_s, u"Bin"_s)->text, u"hex:01,02,"_s);
    }
}

TEST(RegFile, AKeyThousandsOfNamesDeepIsReadWithEachParentOnce)
{
    // Found by fuzzing: each parent looked up on its own made such a file take minutes.
    QString path = u"Software"_s;
    // Builds a path 3001 names deep: "Software" followed by 3000 "k" parts.
    for (int i = 0; i < 3000; ++i)
        path += u"\\k"_s;
    Hive hive = Hive::parse(Header + u"[HKEY_CURRENT_USER\\"_s + path + u"]\n"_s +
                                u"[HKEY_CURRENT_USER\\SOFTWARE\\K]\n\"v\"=\"x\"\n"_s,
                            u"hive.reg"_s);
    // Software plus its 3000 nested keys gives 3001. The second header names Software\k in other
    // letters, so it adds no key.
    ASSERT_EQ(hive.keys.size(), 3001);
    EXPECT_EQ(hive.keys[0].path, u"Software"_s);
    EXPECT_EQ(hive.keys[1].path, u"Software\\k"_s);
    EXPECT_EQ(hive.keys.last().path, path);
    EXPECT_EQ(valueOf(hive, u"software\\k"_s, u"v"_s)->text, u"x"_s) << "the same key, in other letters";
}

TEST(RegFile, RefusesWhatIsNotInTheFormatNamingTheLine)
{
    // Each case gives the line the error must name, counted from 1. Only HKEY_CURRENT_USER is
    // accepted as a root, and an empty name part, a missing bracket, an unquoted value name, a tab
    // in a name and "dword:12" are all refused.
    const struct
    {
        const char16_t *text;
        int line;
    } cases[] = {
        {u"REGEDIT4\n", 1},
        {u"Windows Registry Editor Version 5.00\n\"A\"=\"outside a key\"\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\"=qword:1\n", 3},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\"=dword:12\n", 3},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\"=\"open\n", 3},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\nA=\"b\"\n", 3},
        // Keys that name no proper key, which once brought the reader down.
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"A\"=\"b\"\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\]\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\\\\X]\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\\]\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\\n]\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X\\\nY]\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USERS\\X]\n", 2},
        {u"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\tB\"=\"b\"\n", 3},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        try {
            Hive::parse(text, u"hive.reg"_s);
            ADD_FAILURE() << "accepted";
        } catch (const rq::regfile::DamagedHiveError &error) {
            // Only the "file is damaged at line N" part of the message is checked.
            EXPECT_TRUE(error.message().contains(u"hive.reg is damaged at line %1 "_s.arg(c.line)))
                << error.message().toStdString();
        }
    }
}

TEST(RegFile, NamesThatWouldBreakALineAreNeverWritten)
{
    // create refuses an empty path, a doubled backslash, a leading or trailing backslash, and a
    // newline, throwing RegistryError rather than DamagedHiveError.
    for (const QString &bad : {QString(), u"A\\\\B"_s, u"A\\"_s, u"\\A"_s, u"A\nB"_s}) {
        Hive hive;
        EXPECT_THROW(hive.create(bad), rq::RegistryError) << bad.toStdString();
    }
    for (const QString &name : {u"a\nb"_s, u"a\rb"_s}) {
        Hive hive;
        hive.create(u"SOFTWARE"_s).values.append({name, Value::Type::String, u"x"_s, 0});
        // Value names holding CR or LF are only checked when the hive is serialized.
        EXPECT_THROW(hive.serialize(), rq::RegistryError);
    }
    Hive hive;
    // A key appended directly skips create's checks, and serialize still refuses its newline.
    hive.keys.append({u"SOFTWARE\n[HKEY_CURRENT_USER\\Other"_s, {}});
    EXPECT_THROW(hive.serialize(), rq::RegistryError);
}

TEST(RegFile, BytesThatAreNotUtf8MakeTheFileDamagedAndEveryUtf8TextIsRead)
{
    const QByteArray head = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"Nome\"=\"";
    const struct
    {
        const char *what;
        QByteArray data;
    } damaged[] = {
        {"a Latin-1 letter", "Jos\xe9"},
        {"a lone continuation byte", "a\x80"},
        {"an overlong slash", "\xc0\xaf"},
        {"an overlong three-byte form", "\xe0\x80\xaf"},
        {"a surrogate", "\xed\xa0\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"a lead byte of five", "\xf8\x88\x80\x80\x80"},
        {"a sequence cut by the quote", "\xe2\x82\""},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.what);
        try {
            Hive::read(head + c.data + "\"\n", u"hive.reg"_s);
            ADD_FAILURE() << "accepted";
        } catch (const rq::regfile::DamagedHiveError &error) {
            EXPECT_TRUE(error.message().contains(u"hive.reg is damaged at line 3 "_s))
                << error.message().toStdString();
        }
    }
    // At the very end of the file, cut in the middle of a character.
    EXPECT_THROW(Hive::read(head + "\"\n\xe2\x82", u"hive.reg"_s), rq::regfile::DamagedHiveError);

    // The text spans one-, two-, three- and four-byte characters, up to U+10FFFF, and is read
    // after a UTF-8 byte-order mark.
    const QString text = u"José, € 100, 𝄞 e \u07ff\uffff\U0010ffff"_s;
    Hive hive = Hive::read("\xef\xbb\xbf" + head + text.toUtf8() + "\"\n", u"hive.reg"_s);
    const Value *value = valueOf(hive, u"X"_s, u"Nome"_s);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text, text);
}

TEST(RegFile, AFileFarLargerThanAHiveIsDamaged)
{
    const QByteArray head = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\"=\"";
    // Builds a file of exactly `total` bytes: the head, then 'a' bytes, then the closing quote and
    // LF, which take the last 2 bytes.
    const auto withData = [&](qsizetype total) {
        return head + QByteArray(total - head.size() - 2, 'a') + "\"\n";
    };
    // A file of exactly MaxFileBytes is read; one byte more is refused as damaged.
    EXPECT_EQ(Hive::read(withData(rq::regfile::MaxFileBytes), u"hive.reg"_s).keys.size(), 1);
    EXPECT_THROW(Hive::read(withData(rq::regfile::MaxFileBytes + 1), u"hive.reg"_s),
                 rq::regfile::DamagedHiveError);
}
