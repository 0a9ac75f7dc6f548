/*
 * Pins the update-list format shared by both programs. listFields splits a line into exactly four
 * fields; readUpdateList turns each CRLF-ended line into one entry in order; updateListLine writes
 * an entry back as a line. versionValueName derives the registry value name from an archive name,
 * and isBareFileName decides which archive names are accepted.
 */
#include "shared/updatelist.h"

#include "platform/errors.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using rq::updates::UpdateListEntry;

// Lets gtest print QString values as quoted text in failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

TEST(ListFields, EndAtACommaAControlCharacterOrTheLineEnd)
{
    struct Case
    {
        QString line;
        QStringList fields;
    };
    // The result always has four fields: missing ones are empty and any after the fourth are
    // dropped. A tab or a trailing "\r" ends a field like a comma does. Quotes group nothing, so
    // "\"a,b\",0" splits at the inner comma. Non-ASCII names come through unchanged.
    const QList<Case> cases{
        {u"a.qelr,0,dir,1001"_s, {u"a.qelr"_s, u"0"_s, u"dir"_s, u"1001"_s}},
        {u"a.qelr"_s, {u"a.qelr"_s, {}, {}, {}}},
        {u""_s, {{}, {}, {}, {}}},
        {u"a.qelr,,,1001"_s, {u"a.qelr"_s, {}, {}, u"1001"_s}},
        {u"a.qelr,1,x,1001,and,more"_s, {u"a.qelr"_s, u"1"_s, u"x"_s, u"1001"_s}},
        {u"a.qelr,0,x,"_s, {u"a.qelr"_s, u"0"_s, u"x"_s, {}}},
        {u"a b.qelr\t0,x,1001"_s, {u"a b.qelr"_s, u"0"_s, u"x"_s, u"1001"_s}},
        {u"a.qelr,0,x,1001\r"_s, {u"a.qelr"_s, u"0"_s, u"x"_s, u"1001"_s}},
        {u"\"a,b\",0"_s, {u"\"a"_s, u"b\""_s, u"0"_s, {}}},
        {u"ação.qelr,1"_s, {u"ação.qelr"_s, u"1"_s, {}, {}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rq::updates::listFields(c.line), c.fields) << c.line.toStdString();
}

TEST(UpdateList, OneEntryPerLineInTheListsOrder)
{
    rq::test::TestWorld world;
    const QString list = world.folder() + u"/Softwareupdate.qel"_s;
    // The empty line gives an empty entry in its place, keeping positions. The last line needs no
    // line end to be read.
    rq::test::TestWorld::writeFile(list, "b.qelr,0,,1200\r\n\r\nonly.qelr\r\na.qelr,1,sub,1001");
    EXPECT_EQ(rq::updates::readUpdateList(list), (QList<UpdateListEntry>{
                                                     {u"b.qelr"_s, u"0"_s, {}, u"1200"_s},
                                                     {},
                                                     {u"only.qelr"_s, {}, {}, {}},
                                                     {u"a.qelr"_s, u"1"_s, u"sub"_s, u"1001"_s},
                                                 }));

    // A last line end starts no further entry, and a list without lines has none.
    rq::test::TestWorld::writeFile(list, "a.qelr,0,,1001\r\n");
    EXPECT_EQ(rq::updates::readUpdateList(list).size(), 1);
    rq::test::TestWorld::writeFile(list, "");
    EXPECT_TRUE(rq::updates::readUpdateList(list).isEmpty());
}

TEST(UpdateList, AMissingListCannotBeRead)
{
    rq::test::TestWorld world;
    // A list that cannot be read throws rather than giving an empty list.
    EXPECT_THROW(rq::updates::readUpdateList(world.folder() + u"/Softwareupdate.qel"_s), rq::Error);
}

TEST(UpdateList, ALineWrittenIsReadBackAsTheSameEntry)
{
    const UpdateListEntry entry{u"a.qelr"_s, u"0"_s, u"fonts"_s, u"1001"_s};
    // The line ends with CRLF, and listFields drops the "\r", so the four fields equal the entry
    // again.
    const QString line = rq::updates::updateListLine(entry);
    EXPECT_EQ(line, u"a.qelr,0,fonts,1001\r\n"_s);
    const QStringList f = rq::updates::listFields(line);
    EXPECT_EQ((UpdateListEntry{f[0], f[1], f[2], f[3]}), entry);
    EXPECT_EQ(rq::updates::updateListLine({u"only.qelr"_s, {}, {}, u"1001"_s}), u"only.qelr,,,1001\r\n"_s);
}

TEST(VersionValueName, EveryQelrIsRemovedWithCase)
{
    // Only lowercase ".qelr" is removed, and it is removed wherever it stands, not just at the
    // end: "a.qelrb" becomes "ab".
    const QList<std::pair<QString, QString>> cases{
        {u"RaverizivaQuelmora.qelr"_s, u"RaverizivaQuelmora"_s},
        {u"fonts.QELR"_s, u"fonts.QELR"_s},
        {u"a.qelr.qelr"_s, u"a"_s},
        {u"a.qelrb"_s, u"ab"_s},
        {u"a.qe.qelrlr"_s, u"a.qelr"_s}, // what the removal leaves is not looked at again
        {u"plain"_s, u"plain"_s},
        {u""_s, u""_s},
    };
    for (const auto &[archive, value] : cases)
        EXPECT_EQ(rq::updates::versionValueName(archive), value) << archive.toStdString();
}

TEST(BareFileName, OnlyANameWithoutFoldersOrDrive)
{
    // Dots inside or leading a name are allowed. Empty, "." and "..", either separator, a leading
    // backslash, and any drive prefix are refused.
    for (const QString &name : {u"a.qelr"_s, u"a b.qelr"_s, u"..a.qelr"_s, u"a..qelr"_s, u".hidden"_s})
        EXPECT_TRUE(rq::updates::isBareFileName(name)) << name.toStdString();
    for (const QString &name : {u""_s, u"."_s, u".."_s, u"../a.qelr"_s, u"sub/a.qelr"_s, u"sub\\a.qelr"_s,
                                u"/tmp/a.qelr"_s, u"\\a.qelr"_s, u"C:a.qelr"_s, u"C:\\a.qelr"_s})
        EXPECT_FALSE(rq::updates::isBareFileName(name)) << name.toStdString();
}
