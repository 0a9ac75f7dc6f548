// The INI file class: what a rewrite keeps of a file it did not write itself.
#include "platform/errors.h"
#include "platform/inifile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using rq::ini::IniFile;

namespace {

// Reads the file back as UTF-8 text. A file that cannot be opened gives the marker text instead of
// an empty string, so a save that wrote nothing shows up as a clear mismatch.
QString text(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"<missing>"_s;
}

} // namespace

TEST(IniFile, ARewriteKeepsWhatItDoesNotChangeWhereItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.ini"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file uses LF line ends and has blanks around "=" and a blank after "two words". The
        // expected text below shows a rewrite turns LF into CRLF and drops those blanks, but keeps
        // the comment line and the blank line between sections.
        f.write("; kept\n[First]\nA = 1\n\n[Second]\nB=two words \n");
    }
    IniFile ini(file);
    // Lookup ignores letter case: "first" and "a" find "First" and "A".
    EXPECT_EQ(ini.readString(u"first"_s, u"a"_s, {}), u"1"_s);
    EXPECT_EQ(ini.readString(u"Second"_s, u"B"_s, {}), u"two words"_s);
    // "two words" does not read as a number, so the default -7 comes back.
    EXPECT_EQ(ini.readInteger(u"Second"_s, u"B"_s, -7), -7);
    EXPECT_EQ(ini.readString(u"Third"_s, u"C"_s, u"none"_s), u"none"_s);
    EXPECT_EQ(ini.sections(), (QStringList{u"First"_s, u"Second"_s}));

    // 9000000000 does not fit in 32 bits; the read at the end shows it survives whole. "FIRST"
    // updates the existing section, and the key keeps its stored spelling "A".
    ini.writeInteger(u"FIRST"_s, u"a"_s, 9000000000);
    ini.writeString(u"First"_s, u"New"_s, u"x"_s);
    // A section that does not exist yet is appended after the last one, with no blank line before
    // it.
    ini.writeString(u"Third"_s, u"C"_s, u"3"_s);
    ini.save();

    EXPECT_EQ(text(file), u"; kept\r\n[First]\r\nA=9000000000\r\nNew=x\r\n\r\n[Second]\r\nB=two words\r\n"
                          "[Third]\r\nC=3\r\n"_s);
    EXPECT_EQ(IniFile(file).readInteger(u"First"_s, u"A"_s, 0), 9000000000);
}

TEST(IniFile, AFileThatCannotBeWrittenRaises)
{
    QTemporaryDir dir;
    // The folder "no-folder" does not exist, so reading finds nothing, and only the save can fail.
    IniFile ini(dir.filePath(u"no-folder/settings.ini"_s));
    EXPECT_FALSE(ini.sectionExists(u"Any"_s));
    ini.writeString(u"Any"_s, u"Key"_s, u"v"_s);
    EXPECT_THROW(ini.save(), rq::Error);
}
