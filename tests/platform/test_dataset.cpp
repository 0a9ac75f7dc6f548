#include "platform/dataset.h"
#include "rq_settings.h"
#include "tests/support/dbquery.h"
#include "tests/support/testworld.h"
#include "tools/catalogue/builder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlcipher/sqlite3.h>

using namespace Qt::Literals::StringLiterals;
using rq::db::Command;
using rq::db::Connection;
using rq::db::DatabaseError;
using rq::db::Field;
using rq::db::Query;

namespace {

// A small encrypted database: a keyed table with a size limit and a default, and a
// table without a key whose rows repeat.
class Dataset : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        file = world.folder() + u"/items.qel"_s;
        rq::catalogue::createDatabase(file, u"Senha2024x"_s, R"(
            CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT CHECK (length(name) <= 10),
                               note TEXT DEFAULT 'N');
            INSERT INTO item (id, name) VALUES (1, 'Alfa'), (2, 'beta'), (3, 'Beta'), (158, 'O''Neil');
            CREATE TABLE tag (label TEXT, itemId INTEGER);
            INSERT INTO tag VALUES ('x', 1), ('x', 1), ('y', 2);
        )");
        db.SetConnectionString(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + file +
                               u";Jet OLEDB:Database Password=Senha2024x;"_s);
    }

    rq::test::TestWorld world;
    QString file;
    Connection db;
};

} // namespace

TEST_F(Dataset, WalksTheRowsOfItsTextWithParametersBoundByPosition)
{
    Query q(db, u"items"_s); // connects its connection itself
    q.SetSQL(u"select * from item where name = ? or id = ? order by id"_s);
    q.SetParameters({u"x' OR '1'='1"_s, 3}); // a value is never read as SQL
    q.Open();
    ASSERT_TRUE(db.Connected());
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(u"NAME"_s).AsString(), u"Beta"_s); // names ignore case

    q.SetParameters({u"Alfa"_s, 158});
    q.Requery();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next())
        names << q.FieldByName(u"name"_s).AsString();
    EXPECT_EQ(names, (QStringList{u"Alfa"_s, u"O'Neil"_s}));
    // Past the end, the last row stays current.
    EXPECT_EQ(q.FieldByName(u"id"_s).AsInteger(), 158);

    q.SetParameters({u"nobody"_s, 0});
    q.Requery();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.FieldByName(u"name"_s).IsNull());
    EXPECT_EQ(q.FieldByName(u"name"_s).AsString(), QString());

    q.SetParameters({u"Alfa"_s});
    EXPECT_THROW(q.Requery(), DatabaseError); // one value per parameter
    EXPECT_FALSE(q.Active());
}

TEST_F(Dataset, IsASnapshotUntilRequeried)
{
    Query q(db, u"items"_s);
    q.SetSQL(u"select * from item"_s);
    q.Open();
    db.Execute(u"insert into item (id, name) values (?, ?)"_s, {7, u"Gama"_s});
    EXPECT_EQ(q.RecordCount(), 4);
    q.Requery();
    EXPECT_EQ(q.RecordCount(), 5);

    db.Close(); // takes its queries with it
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(q.FieldByName(u"id"_s), DatabaseError);
}

TEST_F(Dataset, LocateFindsTheWholeValueInTheCaseGiven)
{
    Query q(db, u"items"_s);
    q.SetSQL(u"select * from item order by id"_s);
    q.Open();
    const struct
    {
        QString column;
        QVariant value;
        int id; // 0: not found
    } cases[] = {
        {u"name"_s, u"Beta"_s, 3}, {u"name"_s, u"beta"_s, 2},  {u"name"_s, u"BETA"_s, 0},
        {u"name"_s, u"Bet"_s, 0},  {u"name"_s, u"Beta "_s, 0}, {u"name"_s, u"O'Neil"_s, 158},
        {u"id"_s, u"158"_s, 158},  {u"id"_s, 158, 158},        {u"id"_s, u"15"_s, 0},
        {u"id"_s, u"158abc"_s, 0}, {u"note"_s, u"n"_s, 0},     {u"name"_s, QVariant(), 0},
    };
    for (const auto &c : cases) {
        q.Locate(u"id"_s, 1);
        EXPECT_EQ(q.Locate(c.column, c.value), c.id != 0)
            << c.column.toStdString() << " " << c.value.toString().toStdString();
        // A miss leaves the current row where it was.
        EXPECT_EQ(q.FieldByName(u"id"_s).AsInteger(), c.id ? c.id : 1);
    }
    EXPECT_THROW(q.Locate(u"nosuchcolumn"_s, 1), DatabaseError);
}

TEST_F(Dataset, DoesNotOpenWithoutADeclaredField)
{
    Query q(db, u"items"_s);
    const Field id(q, u"id"_s);
    const Field missing(q, u"colour"_s);
    q.SetSQL(u"select * from item"_s);
    try {
        q.Open();
        FAIL() << "opened without the column";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), u"items: Field 'colour' not found"_s);
    }
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(id.Value(), DatabaseError);
}

TEST_F(Dataset, WritesEditedAndAppendedRowsToTheirTable)
{
    Query q(db, u"items"_s);
    const Field name(q, u"name"_s);
    const Field note(q, u"note"_s);
    q.SetSQL(u"select * from item order by id"_s);
    q.Open();
    EXPECT_THROW(name.SetValue(u"x"_s), DatabaseError); // not editing

    ASSERT_TRUE(q.Locate(u"id"_s, 2));
    q.Edit();
    Field(q, u"name"_s).SetValue(u"Bravo"_s);
    q.Post();
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from item where name = 'Bravo' and id = 2"_s), 1);

    // A value the table refuses: Post fails and the edit stays open, nothing is written.
    q.Edit();
    q.FieldByName(u"name"_s).SetValue(u"much too long"_s);
    EXPECT_THROW(q.Post(), DatabaseError);
    EXPECT_EQ(q.state(), Query::State::Edit);
    q.Cancel();
    EXPECT_EQ(name.AsString(), u"Bravo"_s);
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from item where name = 'Bravo'"_s), 1);

    // A new row shows what the table filled in: its key and its default.
    q.Append();
    q.FieldByName(u"name"_s).SetValue(u"Delta"_s);
    q.Post();
    EXPECT_EQ(q.FieldByName(u"id"_s).AsInteger(), 159);
    EXPECT_EQ(note.AsString(), u"N"_s);
    EXPECT_EQ(q.RecordCount(), 5);

    // A computed column has no table to go back to.
    Query sum(db, u"sum"_s);
    sum.SetSQL(u"select id, name || '!' as shout from item"_s);
    sum.Open();
    sum.Edit();
    EXPECT_THROW(sum.FieldByName(u"shout"_s).SetValue(u"x"_s), DatabaseError);
}

TEST_F(Dataset, NeverUpdatesMoreThanTheRowItRead)
{
    // Without a key, the row is known by its values, and two rows share them here.
    Query q(db, u"tags"_s);
    q.SetSQL(u"select * from tag"_s);
    q.Open();
    q.Edit();
    q.FieldByName(u"label"_s).SetValue(u"z"_s);
    EXPECT_THROW(q.Post(), DatabaseError);
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from tag where label = 'x'"_s), 2);

    // The row changed under the snapshot: it cannot be found, nothing is written.
    q.Cancel();
    q.Last();
    db.Execute(u"update tag set itemId = 9 where label = 'y'"_s);
    q.Edit();
    q.FieldByName(u"label"_s).SetValue(u"w"_s);
    EXPECT_THROW(q.Post(), DatabaseError);
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from tag where label = 'w'"_s), 0);
}

TEST_F(Dataset, TextsOfTheCollationSortAndCompareWithoutRegardToCaseOrAccents)
{
    db.Execute(u"create table word (w TEXT COLLATE NOCASE_NOACCENT)"_s);
    for (const QString &word :
         {u"zebra"_s, u"Árvore"_s, u"banana"_s, u"ÉPOCA"_s, u"Açaí"_s, u"Ábaco"_s, u"ecologia"_s})
        db.Execute(u"insert into word values (?)"_s, {word});
    Query q(db, u"words"_s);
    q.SetSQL(u"select w from word order by w"_s);
    q.Open();
    QStringList words;
    for (; !q.Eof(); q.Next())
        words << q.FieldByName(u"w"_s).AsString();
    EXPECT_EQ(words, (QStringList{u"Ábaco"_s, u"Açaí"_s, u"Árvore"_s, u"banana"_s, u"ecologia"_s, u"ÉPOCA"_s,
                                  u"zebra"_s}));
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from word where w = 'ACAI'"_s), 1);
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from word where w = 'epoca'"_s), 1);
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from word where w = 'epocas'"_s), 0);
}

TEST_F(Dataset, RunsOneStatementAtATime)
{
    EXPECT_THROW(db.Execute(u"delete from item; drop table tag"_s), DatabaseError);
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from item"_s), 4);
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from tag"_s), 3);

    Command command(db);
    command.SetCommandText(u"update item set note = ? where id > ?"_s);
    EXPECT_EQ(command.Execute({u"S"_s, 2}), 2);
    EXPECT_THROW(command.Execute({u"S"_s}), DatabaseError);

    Query q(db, u"items"_s);
    q.SetSQL(u"delete from item"_s);
    EXPECT_THROW(q.Open(), DatabaseError); // opening only reads
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from item"_s), 4);
    EXPECT_EQ(q.ExecSQL(), 4);
}

TEST_F(Dataset, OpensAFileWithTheKeyRememberedForItsSaltAndPassword)
{
    // The build's key and salt belong to the build's password; a connection that has
    // them remembered for another password shows that the key itself opens the file.
    const QString password = QString::fromLatin1(rq::settings::databasePassword);
    const rq::db::CipherKey build{QByteArray::fromHex(rq::settings::databaseSalt),
                                  QByteArray::fromHex(rq::settings::databaseKey)};
    const QString keyed = world.folder() + u"/keyed.qel"_s;
    rq::catalogue::createDatabase(keyed, password, "CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (7);",
                                  build);
    QFile header(keyed);
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    EXPECT_EQ(header.read(16), build.salt);

    const auto connectionTo = [](const QString &path, const QString &withPassword) {
        return u"Data Source="_s + path + u";Jet OLEDB:Database Password="_s + withPassword + u';';
    };
    Connection byKey;
    byKey.SetConnectionString(connectionTo(keyed, u"Lembrada2024"_s));
    try {
        byKey.Open();
        FAIL() << "a password without a key of its own opened the file";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
    }
    rq::db::rememberCipherKey(u"Lembrada2024"_s, build);
    byKey.Open();
    EXPECT_EQ(rq::test::scalar(byKey, u"select x from t"_s), 7);

    // A remembered key that does not fit the file leaves the decision to the password.
    QFile items(file);
    ASSERT_TRUE(items.open(QIODevice::ReadOnly));
    rq::db::rememberCipherKey(u"Senha2024x"_s, {items.read(16), QByteArray(32, 'Z')});
    db.Open();
    EXPECT_EQ(rq::test::scalar(db, u"select count(*) from item"_s), 4);

    // A key that is not the password's own is refused when the file is made.
    const QString foreign = world.folder() + u"/foreign.qel"_s;
    EXPECT_THROW(
        rq::catalogue::createDatabase(foreign, u"Senha2024x"_s, "CREATE TABLE t (x INTEGER);", build),
        rq::Error);
    EXPECT_FALSE(QFile::exists(foreign));
}
