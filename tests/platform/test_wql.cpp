/*
 * Tests rq::wql::Statement, which compiles a WQL text against a list of ClassDef entries and then
 * tests Instance maps against its WHERE clause (matches) or picks the selected properties from
 * them (select). compile finds class and property names without regard to case, checks each WHERE
 * literal against the property's Type, and throws OleError with InvalidQuery or InvalidClass for
 * anything it refuses; errorOf turns that into the code, or 0. The tests share one small catalogue
 * and one instance, stick.
 */
#include "platform/wql.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using rq::OleError;
using rq::wql::Instance;
using rq::wql::Statement;
using rq::wql::Type;

namespace {

const QList<rq::wql::ClassDef> &catalogue()
{
    // Built once, on the first call; the property order here is the order SELECT * returns.
    static const QList<rq::wql::ClassDef> classes = {
        {u"Win32_LogicalDisk"_s,
         {{u"Caption"_s, Type::Text},
          {u"DriveType"_s, Type::UInt32},
          {u"FileSystem"_s, Type::Text},
          {u"Size"_s, Type::UInt64}}},
        {u"Win32_NetworkAdapterConfiguration"_s,
         {{u"IPEnabled"_s, Type::Boolean}, {u"MACAddress"_s, Type::Text}}},
    };
    return classes;
}

// Size is 16 << 30 = 17179869184, the bound the Size conditions below are written against.
const Instance stick{{u"Caption"_s, u"E:"_s},
                     {u"DriveType"_s, 2u},
                     {u"FileSystem"_s, u"FAT32"_s},
                     {u"Size"_s, quint64(16) << 30}};

quint32 errorOf(const QString &text)
{
    try {
        Statement::compile(text, catalogue());
    } catch (const OleError &e) {
        return e.code();
    }
    return 0;
}

QStringList namesOf(const rq::wql::Row &row)
{
    QStringList names;
    for (const auto &[name, value] : row)
        names.append(name);
    return names;
}

} // namespace

TEST(Wql, SelectsTheListedPropertiesInTheClassSpellingAndOrderAsked)
{
    // Names written in any case come back in the catalogue's spelling, in the order the query
    // lists them.
    const Statement s = Statement::compile(u"select size , CAPTION from win32_logicaldisk"_s, catalogue());
    EXPECT_EQ(s.classDef().name, u"Win32_LogicalDisk"_s);
    const rq::wql::Row row = s.select(stick);
    EXPECT_EQ(namesOf(row), (QStringList{u"Size"_s, u"Caption"_s}));
    EXPECT_EQ(row[0].second, QVariant(quint64(16) << 30));

    EXPECT_EQ(namesOf(Statement::compile(u"SELECT * FROM Win32_LogicalDisk"_s, catalogue()).select(stick)),
              (QStringList{u"Caption"_s, u"DriveType"_s, u"FileSystem"_s, u"Size"_s}));
    // A property listed twice in different case gives one column.
    EXPECT_EQ(namesOf(Statement::compile(u"SELECT Caption,caption FROM Win32_LogicalDisk"_s, catalogue())
                          .select(stick)),
              QStringList{u"Caption"_s});
}

TEST(Wql, ConditionsCompareInThePropertysType)
{
    struct Case
    {
        QString where;
        bool matches;
    };
    // Each condition is tried on stick: Size >= 17179869184 AND Size < 17179869185 holds because
    // Size is exactly 16 << 30, and DriveType > -1 holds, so -1 is not taken as a huge unsigned
    // number.
    const QList<Case> cases = {
        {u"Caption =\"C:\""_s, false},
        {u"Caption=\"e:\""_s, true}, // texts compare without regard to case
        {u"Caption = 'E:'"_s, true},
        {u"caption<>'E:'"_s, false},
        {u"Caption != \"F:\""_s, true},
        {u"DriveType=2"_s, true},
        {u"DriveType = '2'"_s, true}, // a quoted number for a numeric property
        {u"DriveType = 3"_s, false},
        {u"DriveType > -1"_s, true},
        {u"Size >= 17179869184 AND Size < 17179869185"_s, true},
        {u"DriveType=2 AND FileSystem=\"NTFS\""_s, false},
        {u"DriveType=2 and FileSystem=\"fat32\" AND Caption <= 'E:'"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        const Statement s =
            Statement::compile(u"SELECT Caption FROM Win32_LogicalDisk WHERE "_s + c.where, catalogue());
        EXPECT_EQ(s.matches(stick), c.matches);
    }
    // A backslash keeps the next character, the text's own quote included.
    const Statement quoted = Statement::compile(
        u"SELECT Caption FROM Win32_LogicalDisk WHERE Caption = \"say \\\"hi\\\" it's C:\\\\\""_s,
        catalogue());
    // The WQL text reads "say \"hi\" it's C:\\"; each backslash keeps the next character, and the
    // single quote needs no escape inside double quotes.
    EXPECT_TRUE(quoted.matches({{u"Caption"_s, u"say \"hi\" it's C:\\"_s}}));
}

TEST(Wql, BooleansAndValuesThatAreMissing)
{
    const QString enabled =
        u"SELECT MACAddress FROM Win32_NetworkAdapterConfiguration where IPEnabled=true"_s;
    const Statement s = Statement::compile(enabled, catalogue());
    EXPECT_TRUE(s.matches({{u"IPEnabled"_s, true}, {u"MACAddress"_s, u"AA:BB:CC:DD:EE:FF"_s}}));
    EXPECT_FALSE(s.matches({{u"IPEnabled"_s, false}}));
    // With IPEnabled missing from the instance, even IPEnabled=true is simply false.
    EXPECT_FALSE(s.matches({})); // a property without a value satisfies no comparison
    EXPECT_TRUE(Statement::compile(u"SELECT MACAddress FROM Win32_NetworkAdapterConfiguration "
                                   "WHERE IPEnabled = FALSE"_s,
                                   catalogue())
                    .matches({{u"IPEnabled"_s, false}}));

    const Statement absent = Statement::compile(
        u"SELECT Caption FROM Win32_LogicalDisk WHERE FileSystem <> 'NTFS'"_s, catalogue());
    // An invalid QVariant counts as no value, so even <> 'NTFS' fails.
    EXPECT_FALSE(absent.matches({{u"Caption"_s, u"E:"_s}, {u"FileSystem"_s, QVariant()}}));
    EXPECT_TRUE(absent.matches({{u"FileSystem"_s, u""_s}})); // an empty text is a value
    // select on an empty instance still yields the Caption column, holding an invalid value.
    EXPECT_FALSE(absent.select({}).at(0).second.isValid());
}

TEST(Wql, RejectsWhatTheServiceRejects)
{
    const quint32 query = rq::wbem::InvalidQuery;
    const quint32 cls = rq::wbem::InvalidClass;
    const QList<std::pair<QString, quint32>> cases = {
        {u""_s, query},
        {u"SELECT"_s, query},
        {u"SELECT Caption"_s, query},
        {u"SELECT FROM Win32_LogicalDisk"_s, query},
        {u"SELECT Caption, FROM Win32_LogicalDisk"_s, query},
        {u"SELECT Caption Win32_LogicalDisk"_s, query},
        {u"SELEC Caption FROM Win32_LogicalDisk"_s, query},
        {u"SELECT Caption FROM"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE DriveType"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE DriveType ="_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE DriveType = 2 AND"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE DriveType = 2 OR DriveType = 3"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE Caption = \"C:"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE Caption == 'C:'"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk; DROP"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk extra"_s, query},
        {u"SELECT Caption FROM Win32_Nothing"_s, cls},
        {u"SELECT Caption FROM Win32_Nothing WHERE"_s, query}, // the text is looked at first
        {u"SELECT Colour FROM Win32_LogicalDisk"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE Colour = 'red'"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE DriveType = 'two'"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE DriveType = TRUE"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE Caption = FALSE"_s, query},
        {u"SELECT Caption FROM Win32_LogicalDisk WHERE DriveType = Caption"_s, query},
        {u"SELECT MACAddress FROM Win32_NetworkAdapterConfiguration WHERE IPEnabled = 'maybe'"_s, query},
    };
    // Only a well-formed text naming an unknown class gives InvalidClass; OR, ==, trailing text,
    // unknown properties and literals of the wrong type all give InvalidQuery, and a broken text
    // with an unknown class gives InvalidQuery too, so the text is checked before the class is
    // looked up.
    for (const auto &[text, code] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(errorOf(text), code);
    }
    // The InvalidClass error also carries its message text, checked here for an unknown class y.
    try {
        Statement::compile(u"SELECT x FROM y"_s, catalogue());
        FAIL();
    } catch (const OleError &e) {
        EXPECT_EQ(e.message(), u"Invalid class"_s);
    }
}
