/*
 * Tests the data module Tdm against fresh copies of the delivered databases that a test world
 * installs into a data folder. The tests check that the files open with the build's raw key and
 * with its password but not with another password, and that every dataset opens and sorts. They
 * also check that failed opens carry SQLite's own message and code, that report rows default to
 * unsent, and that Command refuses bad statements without changing the table. SetUp installs the
 * files before each test. Tests that read data first call openDatabases, which opens the catalogue
 * connection, then the report connection, then the radical dataset.
 */
#include "rq_settings.h"
#include "system/catalogue/core/udm.h"
#include "tests/catalogue/delivery.h"
#include "tests/support/dbquery.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlcipher/sqlite3.h>

using namespace Qt::Literals::StringLiterals;
using rq::db::DatabaseError;

namespace {

// The delivered databases in a per-user data folder, opened as the controller's
// start-up opens them.
class DataModule : public ::testing::Test
{
  protected:
    // SetUp runs before every test, so each test starts from untouched copies; both connection
    // strings are built from the folder it returns.
    void SetUp() override { dataDir = rq::test::installDatabases(world); }

    void openDatabases()
    {
        // A connection string must be set before Open; the catalogue goes to adoConnBase and the
        // report to adoLogConn.
        dm.adoConnBase.SetConnectionString(Tdm::ConnectionString(dataDir, Tdm::CatalogueFileName));
        dm.adoLogConn.SetConnectionString(Tdm::ConnectionString(dataDir, Tdm::ReportFileName));
        dm.adoConnBase.Open();
        dm.adoLogConn.Open();
        dm.radical.Open();
    }

    // Members are destroyed in reverse order, so dm goes before dataDir and world.
    rq::test::TestWorld world;
    QString dataDir;
    Tdm dm;
};

// The report's insert: fourteen columns, none of them LogEnviadoServer.
void insertReportRow(rq::db::Connection &log, const QString &pcname, const QString &protocol)
{
    // The fourteen placeholders bind the fourteen values in order, all passed as text, even the
    // numeric ones; LogEnviadoServer is left to the table's own default.
    log.Execute(
        u"insert into systemlog (macadress, pcname, windowsuser, externalipv4, operationsystem, cpu, "
        u"memory_capacity, memory_free, disk_capacity, disk_free, city, state, systemversion, protocol) "
        u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {u"00:1A:2B:3C:4D:5E"_s, pcname, u"Ana d'Ávila"_s, u"189.40.1.7"_s, u"Debian 12 - 64 bits"_s,
         u"Intel Core i5"_s, u"8192"_s, u"4096"_s, u"476"_s, u"210"_s, u"Campinas"_s, u"São Paulo"_s,
         u"1.0.0.1"_s, protocol});
}

// True when `file` opens and reads once keyed by `keying` alone.
bool opensWith(const QString &file, const QByteArray &keying)
{
    // sqlite3_open_v2 can return a handle even when it fails, so the close below runs on every
    // path; closing a null pointer does nothing.
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file fails here instead of being created, and read-only
    // keeps a wrong key from writing anything.
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, keying.constData(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    // rc carries the first failing step's code, so any failed step gives false.
    return rc == SQLITE_OK;
}

} // namespace

TEST_F(DataModule, DeliversDatabasesThatTheBuildsKeyOpensAsTheirPasswordDoes)
{
    // The salt the build worked the key out for, so that the start-up skips the
    // password's derivation; the password alone still opens them.
    for (const QString &name : {Tdm::CatalogueFileName, Tdm::ReportFileName}) {
        QFile file(dataDir + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The salt is the file's first sixteen bytes; toHex gives lowercase, so the setting is
        // lowered before the comparison.
        EXPECT_EQ(file.read(16).toHex(), QByteArray(rq::settings::databaseSalt).toLower())
            << name.toStdString();
        EXPECT_TRUE(
            opensWith(file.fileName(), "PRAGMA key = \"x'" + QByteArray(rq::settings::databaseKey) + "'\";"));
        EXPECT_TRUE(
            opensWith(file.fileName(), "PRAGMA key = '" + QByteArray(rq::settings::databasePassword) + "';"));
        EXPECT_FALSE(opensWith(file.fileName(), "PRAGMA key = 'Errada2024';"));
    }
}

TEST_F(DataModule, OpensTheDeliveredDatabasesAndEveryDataset)
{
    openDatabases();
    EXPECT_GT(dm.radical.RecordCount(), 0);
    dm.downloadaux.Open();
    dm.systemlog.Open();
    EXPECT_TRUE(dm.systemlog.Eof()); // delivered empty

    // By name, without regard to case or accents: a model whose name is written in
    // small letters and with an accent stands first, and "Tab" before "TV".
    dm.adoConnBase.Execute(u"insert into Devices (id, masterModelId, description, systemType) "
                           u"values (501, 501, 'vexlan Ágata', 0)"_s);
    dm.devices.Open();
    QStringList names;
    for (; !dm.devices.Eof(); dm.devices.Next())
        names << dm.devicesdescription.AsString();
    EXPECT_EQ(names, (QStringList{u"vexlan Ágata"_s, u"Vexlan Fone F1"_s, u"Vexlan Fone F2 Duo"_s,
                                  u"Vexlan Kotor 5"_s, u"Vexlan Kotor 7"_s, u"Vexlan Kotor 7 Beta"_s,
                                  u"Vexlan Mira M2"_s, u"Vexlan Mira M6"_s, u"Vexlan Mira M6 Pro"_s,
                                  u"Vexlan Notebook NB14"_s, u"Vexlan Tab R10"_s, u"Vexlan TV 32 HD"_s,
                                  u"Vexlan TV 43 Smart"_s}));
    // The statement names no collation, so the order checked above comes from how the description
    // column compares, not from the query text.
    EXPECT_EQ(dm.devices.SQL(), u"Select * from Devices order by description"_s);

    // The download queue's form of the parts query: the parts of one model.
    dm.downloadaux.SetSQL(dm.downloadaux.SQL() + u"\r\nwhere d.id = ?"_s);
    dm.downloadaux.SetParameters({22});
    dm.downloadaux.Open();
    // Model 22 has two part rows; the field is read from the first.
    EXPECT_EQ(dm.downloadaux.RecordCount(), 2);
    EXPECT_EQ(dm.downloadauxdeviceId.AsInteger(), 22);
}

TEST_F(DataModule, OpeningFailsWithTheDatabasesOwnMessage)
{
    // The lambda passes when Open throws DatabaseError with exactly this message and code, and the
    // connection is not left connected whether it threw or not.
    const auto expectFailure = [](rq::db::Connection &connection, const QString &connectionString,
                                  const QString &message, int code) {
        connection.SetConnectionString(connectionString);
        try {
            connection.Open();
            // ADD_FAILURE does not stop the lambda, so Connected is still checked after an
            // unexpected success.
            ADD_FAILURE() << "opened: expected " << message.toStdString();
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.message(), message);
            EXPECT_EQ(e.code(), code);
        }
        EXPECT_FALSE(connection.Connected());
    };
    const QString catalogue = Tdm::ConnectionString(dataDir, Tdm::CatalogueFileName);
    const QString report = Tdm::ConnectionString(dataDir, Tdm::ReportFileName);

    rq::db::Connection holder; // another program in the middle of writing the report
    holder.SetConnectionString(report);
    // While holder's exclusive transaction lasts, the data module's open of the report fails with
    // SQLITE_BUSY.
    holder.Execute(u"BEGIN EXCLUSIVE"_s);
    expectFailure(dm.adoLogConn, report, u"database is locked"_s, SQLITE_BUSY);
    // The rollback releases the lock, so the report can open again at the end.
    holder.Execute(u"ROLLBACK"_s);

    const QString wrongPassword =
        QString(catalogue).replace(QLatin1StringView(rq::settings::databasePassword), u"Errada2024"_s);
    expectFailure(dm.adoConnBase, wrongPassword, u"file is encrypted or is not a database"_s, SQLITE_NOTADB);

    ASSERT_TRUE(QFile::remove(dataDir + Tdm::CatalogueFileName));
    expectFailure(dm.adoConnBase, catalogue, u"unable to open database file"_s, SQLITE_CANTOPEN);
    // A missing catalogue fails with SQLITE_CANTOPEN and leaves no empty file behind.
    EXPECT_FALSE(QFile::exists(dataDir + Tdm::CatalogueFileName)); // never created

    // The same connection that failed with SQLITE_BUSY above opens once the lock is gone.
    dm.adoLogConn.Open(); // the report is still there
    EXPECT_TRUE(dm.adoLogConn.Connected());
}

TEST_F(DataModule, AReportRowInsertedWithoutLogEnviadoServerReadsN)
{
    openDatabases();
    insertReportRow(dm.adoLogConn, u"PC-ANA"_s, u"260903007123-000-00"_s);
    // The insert cuts the computer name to 200 characters; the table takes them all.
    insertReportRow(dm.adoLogConn, QString(200, u'x'), u"260903008456-000-00"_s);

    dm.systemlog.Open();
    // Last moves to the second insert, whose id is 2.
    dm.systemlog.Last();
    EXPECT_EQ(dm.systemlogLogEnviadoServer.AsString(), u"N"_s);
    EXPECT_EQ(dm.systemlogwindowsuser.AsString(), u"Ana d'Ávila"_s);

    // A separate query on the report connection checks that the dataset's id field holds the
    // table's highest id.
    rq::db::Query maxId(dm.adoLogConn, u"maxid"_s);
    maxId.SetSQL(u"Select Max(id) as id from systemlog"_s);
    maxId.Open();
    EXPECT_EQ(maxId.FieldByName(u"id"_s).AsInteger(), dm.systemlogid.AsInteger());
    // The table is delivered empty and ids start at 1, so two inserts end at 2.
    EXPECT_EQ(dm.systemlogid.AsInteger(), 2);

    // The upload's selection takes both; a row marked sent drops out of it.
    dm.systemlog.SetSQL(u"select * from systemlog where LogEnviadoServer = 'N'"_s);
    dm.systemlog.Open();
    EXPECT_EQ(dm.systemlog.RecordCount(), 2);
    // The id is passed as the text "1" and still matches row 1, as the count below shows.
    dm.adoLogConn.Execute(u"update systemlog set LogEnviadoServer = 'S' where id = ?"_s, {u"1"_s});
    dm.systemlog.Requery();
    EXPECT_EQ(dm.systemlog.RecordCount(), 1);
    // The row left is the second insert, the one not marked as sent.
    EXPECT_EQ(dm.systemlogprotocol.AsString(), u"260903008456-000-00"_s);
}

TEST_F(DataModule, CommandGivesFalseForAnyFailureAndChangesNothing)
{
    openDatabases();
    const QString insert =
        u"insert into Devices (id, masterModelId, description, url_firmware, deviceSku, "
        u"url_picture, chipsetId, systemType, tv_desc_menu, tv_desc_forcada, Tminpendrive, md5) "
        u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;
    // The TV refresh's insert, its fields passed as the texts of the web service's list.
    const auto tv = [](const QString &id, const QString &description, const QString &minimum) {
        // Twelve values for the twelve placeholders; the id fills both id and masterModelId, and
        // the two numbers are passed as integers.
        return QVariantList{
            id,        id,        description, u"https://h/f.zip"_s, u"T50UH"_s, u"https://h/p.jpg"_s, 4, 2,
            QString(), QString(), minimum,     u"0CC175B9C0F1B6A8"_s};
    };
    // Each refused case is checked against this count, so a partial write by any of them fails its
    // check.
    const int before = rq::test::scalar(dm.adoConnBase, u"select count(*) from Devices"_s);
    const struct
    {
        const char *why;
        QString sql;
        QVariantList values;
    } refused[] = {
        {"stick size longer than two characters", insert, tv(u"1500"_s, u"Vexlan TV 50"_s, u"128"_s)},
        {"empty id", insert, tv(QString(), u"Vexlan TV 50"_s, u"08"_s)},
        {"non-numeric id", insert, tv(u"15x0"_s, u"Vexlan TV 50"_s, u"08"_s)},
        {"id already taken", insert, tv(u"1001"_s, u"Vexlan TV 50"_s, u"08"_s)},
        {"name longer than 100 characters", insert, tv(u"1500"_s, QString(101, u'n'), u"08"_s)},
        {"too few values", insert, QVariantList{u"1500"_s}},
        {"no such table", u"insert into tvs (id) values (?)"_s, {1}},
        {"two statements", u"delete from Devices where id = ?; delete from Devices"_s, {1}},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(dm.Command(c.sql, c.values)) << c.why;
        // In the two-statement case the count catches a second delete that ran even if Command
        // still returned false.
        EXPECT_EQ(rq::test::scalar(dm.adoConnBase, u"select count(*) from Devices"_s), before) << c.why;
    }

    // The same fields with a free id, a short name and a two-character stick size are accepted, so
    // each refusal above comes from the one field its case changed.
    ASSERT_TRUE(dm.Command(insert, tv(u"1500"_s, u"Vexlan TV 50"_s, u"08"_s)));
    dm.devices.Open();
    ASSERT_TRUE(dm.devices.Locate(u"deviceSku"_s, u"T50UH"_s));
    EXPECT_EQ(dm.devicesid.Value(), QVariant(qlonglong(1500))); // stored as a number
    // The stick size keeps its leading zero, so it is stored as text.
    EXPECT_EQ(dm.devicesTminpendrive.AsString(), u"08"_s);
}
