// The TV refresh's records: which of the web service's reply are stored, where a reply
// stops being read, and what the two inserts leave in the delivered catalogue.
#include "platform/dataset.h"
#include "system/catalogue/core/udm.h"
#include "system/tv/core/tvcatalogue.h"
#include "tests/catalogue/delivery.h"
#include "tests/support/dbquery.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::Literals::StringLiterals;
using rq::core::readTvRecords;
using rq::core::TvModel;

namespace {

// A record of `count` fields (14 by default) with field 6 as given; field 13 is the id.
QString record(const QString &published, int count = 14, const QString &id = u"1010"_s)
{
    // Each field starts as its own placeholder f0, f1, …, so only field 6 and the id differ from
    // one record to the next.
    QStringList f;
    for (int i = 0; i < count; ++i)
        f << u"f%1"_s.arg(i);
    // Field 6 exists only from 7 fields on, so a record of 6 fields has no published mark at all,
    // whatever `published` says.
    if (count > 6)
        f[6] = published;
    // The id goes in only from 14 fields on; a 13-field record ends at f12 and has no id.
    if (count > 13)
        f[13] = id;
    // No closing '#' is added here; each case appends it or leaves it off on purpose.
    return f.join(u'$');
}

TEST(TvRecords, WhichRecordsOfAReplyAreStoredAndWhereReadingStops)
{
    // One closed, published record, reused as the unit of several replies below.
    const QString published = record(u"P"_s) + u'#';
    // Each case gives the number of models readTvRecords returns and its failed flag. Example:
    // published + "#" + published is a good record, then an empty record that fails, so reading
    // stops with 1 stored and the third record is never read. In test mode the cases expect any
    // field 6 to count, so an unpublished short record fails there instead of being skipped.
    const struct
    {
        const char *what;
        QString reply;
        bool testMode;
        int stored;
        bool failed;
    } cases[] = {
        {"one published record", published, false, 1, false},
        {"its closing # missing", record(u"P"_s), false, 0, false},
        {"text after the last # is no record", published + record(u"P"_s), false, 1, false},
        {"more than 14 fields", record(u"P"_s, 16) + u'#', false, 1, false},
        {"lower-case p", record(u"p"_s) + u'#', false, 0, false},
        {"P with blanks", record(u" P "_s) + u'#', false, 0, false},
        {"lower-case p in test mode", record(u"p"_s) + u'#', true, 1, false},
        {"P with blanks in test mode", record(u" P "_s) + u'#', true, 1, false},
        {"one empty record", u"#"_s, false, 0, true},
        {"empty reply", QString(), false, 0, false},
        {"the failed call's 0", u"0"_s, false, 0, false},
        {"unpublished of 7 fields", record(u"N"_s, 7) + u'#', false, 0, false},
        {"unpublished of 13 fields", record(u"N"_s, 13) + u'#', false, 0, false},
        {"published of 13 fields", record(u"P"_s, 13) + u'#', false, 0, true},
        {"unpublished of 13 fields in test mode", record(u"N"_s, 13) + u'#', true, 0, true},
        {"published of 6 fields", record(u"P"_s, 6) + u'#', false, 0, true},
        {"unpublished of 6 fields", record(u"N"_s, 6) + u'#', false, 0, true},
        {"a failure keeps what came before it", published + u"#"_s + published, false, 1, true},
        {"a skipped record does not stop", record(u"N"_s, 8) + u'#' + published, false, 1, false},
    };
    // The cases are independent: each reply is read on its own.
    for (const auto &c : cases) {
        // Names the failing case in the report.
        SCOPED_TRACE(c.what);
        const rq::core::TvRecords records = readTvRecords(c.reply, c.testMode);
        EXPECT_EQ(records.models.size(), c.stored);
        EXPECT_EQ(records.failed, c.failed);
    }
}

TEST(TvRecords, TheFieldsMeanWhatTheWebServiceSends)
{
    // A 14-field record with every field distinct. TvModel keeps fields 0, 1, 2, 5, 7, 9, 11, 12
    // and 13, in that order; fields 3, 4, 6, 8 and 10 (x, y, P, z, w) are dropped.
    const QString reply = u"T43UH$TV 43$/img/tv43.jpg$x$y$04$P$/fw/tv43.zip$z$forced$w$menu$0123ABCD$1001#"_s;
    const rq::core::TvRecords records = readTvRecords(reply, false);
    // Stops before models[0] is read when nothing was stored.
    ASSERT_EQ(records.models.size(), 1);
    EXPECT_EQ(records.models[0],
              (TvModel{u"T43UH"_s, u"TV 43"_s, u"/img/tv43.jpg"_s, u"04"_s, u"/fw/tv43.zip"_s, u"forced"_s,
                       u"menu"_s, u"0123ABCD"_s, u"1001"_s}));
}

// The delivered catalogue, which holds two TV models of its own (1001 and 1002).
class TvCatalogue : public ::testing::Test
{
  protected:
    // Puts the test world's databases in place and opens the catalogue connection that the store
    // and replace functions write through.
    void SetUp() override
    {
        const QString dataDir = rq::test::installDatabases(world);
        dm.adoConnBase.SetConnectionString(Tdm::ConnectionString(dataDir, Tdm::CatalogueFileName));
        dm.adoConnBase.Open();
    }

    // The single value an SQL count returns on the open catalogue.
    int count(const QString &sql) { return rq::test::scalar(dm.adoConnBase, sql); }

    // Every field is fixed except the id and the stick size. The default "08" has two characters,
    // which the catalogue accepts. The forced-update text is empty, which the first test checks is
    // stored as empty text.
    static TvModel model(const QString &id, const QString &minStick = u"08"_s)
    {
        return {u"K55UH"_s, u"Vexlan TV 55 4K"_s, u"/img/tv55.png"_s, minStick, u"/fw/tv55.rar"_s,
                QString(),  u"Menu > USB"_s,      u"A1B2"_s,          id};
    }

    rq::test::TestWorld world;
    Tdm dm;
};

TEST_F(TvCatalogue, TheRefreshReplacesOnlyTheModelsAbove999)
{
    // The models with ids up to 999 are counted first, to show the refresh leaves them alone.
    const int phones = count(u"select count(*) from Devices where id<=999"_s);
    // Without delivered TV rows to replace, the counts after the refresh would prove nothing.
    ASSERT_GT(count(u"select count(*) from Devices where id>999"_s), 0);
    ASSERT_GT(count(u"select count(*) from mastermodel where id>999"_s), 0);

    rq::core::replaceRefreshedTvs(dm, {model(u"1055"_s)});
    // The delivered 1001 and 1002 are gone from both tables; 1055 alone remains.
    EXPECT_EQ(count(u"select count(*) from Devices where id>999"_s), 1);
    EXPECT_EQ(count(u"select count(*) from mastermodel where id>999"_s), 1);
    EXPECT_EQ(count(u"select count(*) from Devices where id<=999"_s), phones);
    EXPECT_GT(count(u"select count(*) from mastermodel where id<=999"_s), 0);

    // The master model row takes the name and the product code.
    EXPECT_EQ(count(u"select count(*) from mastermodel where id=1055 and mastermodel='Vexlan TV 55 4K' "
                    u"and radical='K55UH'"_s),
              1);
    rq::db::Query row(dm.adoConnBase, u"row"_s);
    row.SetSQL(u"select * from Devices where id=1055"_s);
    row.Open();
    ASSERT_EQ(row.RecordCount(), 1);
    // Reads one column of the single row as a QVariant, so a NULL can be told from an empty text.
    const auto text = [&row](const char *column) {
        return row.FieldByName(QString::fromLatin1(column)).Value();
    };
    EXPECT_EQ(text("masterModelId").toInt(), 1055);
    EXPECT_EQ(text("description").toString(), u"Vexlan TV 55 4K"_s);
    EXPECT_EQ(text("url_firmware").toString(), u"/fw/tv55.rar"_s);
    EXPECT_EQ(text("deviceSku").toString(), u"K55UH"_s);
    EXPECT_EQ(text("url_picture").toString(), u"/img/tv55.png"_s);
    // chipsetId and systemType come from no field of the model; the refresh writes them itself.
    EXPECT_EQ(text("chipsetId").toInt(), 4);
    EXPECT_EQ(text("systemType").toInt(), 2);
    EXPECT_EQ(text("tv_desc_menu").toString(), u"Menu > USB"_s);
    EXPECT_EQ(text("Tminpendrive").toString(), u"08"_s);
    EXPECT_EQ(text("md5").toString(), u"A1B2"_s);
    // An empty field is an empty text, and what the refresh does not write stays empty.
    EXPECT_FALSE(text("tv_desc_forcada").isNull());
    EXPECT_EQ(text("tv_desc_forcada").toString(), QString());
    // Columns the refresh never fills stay NULL.
    EXPECT_TRUE(text("bin_firmware").isNull());
    EXPECT_TRUE(text("Rewriter_Instruction").isNull());
}

TEST_F(TvCatalogue, ARefreshThatCannotFinishLeavesTheEarlierModels)
{
    const int tvs = count(u"select count(*) from Devices where id>999"_s);
    ASSERT_GT(tvs, 0);
    // The device rows go first: a master model table that refuses its deletion comes too
    // late to keep them, unless both go together.
    dm.adoConnBase.Execute(u"create trigger refuse before delete on mastermodel "
                           u"begin select raise(abort, 'refused'); end"_s);
    EXPECT_THROW(rq::core::replaceRefreshedTvs(dm, {model(u"1055"_s)}), rq::db::DatabaseError);
    // All the earlier TV rows are back: the Devices deletion was undone together with the refused
    // one.
    EXPECT_EQ(count(u"select count(*) from Devices where id>999"_s), tvs);
    // Nor was any row of the new model inserted.
    EXPECT_EQ(count(u"select count(*) from Devices where id=1055"_s), 0);

    // Nothing of the refused refresh stands in the way of the next.
    dm.adoConnBase.Execute(u"drop trigger refuse"_s);
    // The same refresh now succeeds, so the failed one left no open transaction or partial row
    // behind.
    rq::core::replaceRefreshedTvs(dm, {model(u"1055"_s)});
    EXPECT_EQ(count(u"select count(*) from Devices where id>999"_s), 1);
}

TEST_F(TvCatalogue, AValueTheCatalogueRefusesFailsThatInsertAlone)
{
    // An empty list clears every TV model, so only the inserts below are counted.
    rq::core::replaceRefreshedTvs(dm, {});
    // masterModel and device tell which of the two inserts succeeded. An id that is empty, not a
    // number, or 1000 above 2^32 fails both. A three-character stick size fails only the device
    // row. The repeated 1061 fails both, because both of its rows already exist.
    const struct
    {
        const char *what;
        TvModel model;
        bool masterModel;
        bool device;
    } cases[] = {
        {"empty id", model(QString()), false, false},
        {"id that is no number", model(u"10a0"_s), false, false},
        {"id beyond 32 bits", model(u"4294968296"_s), false, false},
        {"stick size of three characters", model(u"1060"_s, u"128"_s), true, false},
        {"fine", model(u"1061"_s), true, true},
        {"the same id again", model(u"1061"_s), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each insert is tried and reported on its own, so one refused insert does not undo the
        // other.
        const rq::core::TvStored stored = rq::core::storeTvModel(dm, c.model);
        EXPECT_EQ(stored.masterModel, c.masterModel);
        EXPECT_EQ(stored.device, c.device);
    }
    // Only 1061 has a device row; mastermodel holds 1060 and 1061.
    EXPECT_EQ(count(u"select count(*) from Devices where id>999"_s), 1);
    EXPECT_EQ(count(u"select count(*) from mastermodel where id>999"_s), 2);
}

} // namespace
