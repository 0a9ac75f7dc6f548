/*
 * Checks the report a run keeps about itself: the protocol number and its two codes, what the
 * `systemlog` row holds after the insert and after updates, and how `EnviaSystemLog` uploads rows
 * to the demo service. Each test gets its own `Assistant` and a `DemoServer` whose files live in
 * the assistant's world folder. `startRun` must come before `stored`, since `stored` finds the row
 * by the `SystemId` that `inicializar` sets. Rows are read back from the database on every call,
 * so a test sees what was written, not what is held in memory.
 */
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "tests/support/assistant.h"
#include "tests/support/dbquery.h"
#include "tools/demoserver/demoserver.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using rq::demo::DemoServer;
using rq::test::Assistant;

namespace {

// One column of the run's own row, as stored.
QString stored(Assistant &app, const QString &column)
{
    // A fresh query each call, so an update made since the last read is seen.
    rq::db::Query row(app.forms.dm->adoLogConn);
    row.SetSQL(u"select * from systemlog where id = ?"_s);
    row.SetParameters({app.forms.Rel->SystemId});
    row.Open();
    return row.FieldByName(column).AsString();
}

class Report : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app.forms.endpoints = server.endpoints();
        // The geolocation host is moved off the demo server to a port from `closedPort`, so those
        // lookups cannot reach any service.
        app.forms.endpoints.geolocationHost = u"127.0.0.1:%1"_s.arg(rq::test::closedPort());
    }

    void startRun()
    {
        app.start();
        ASSERT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
        // The callback captures the `UAPI` pointer by value; `inicializar` creates the run's row
        // and fills `SystemId`, which the next assertion requires.
        app.forms.Rel->inicializar([api = app.forms.UAPI] { return api->runFacts(); });
        ASSERT_FALSE(app.forms.Rel->SystemId.isEmpty());
    }

    // A key of the test's own: the rows reach the service only with the key the
    // endpoints carry.
    static rq::demo::DemoServerOptions serverOptions(const QString &folder)
    {
        rq::demo::DemoServerOptions options(folder + u"/www"_s, folder + u"/state"_s);
        options.webServiceKey = u"chave-do-relatorio"_s;
        return options;
    }

    Assistant app;
    // Declared after `app`, so `app.world` already exists when the server is built in its folder.
    DemoServer server{serverOptions(app.world.folder())};
};

} // namespace

TEST_F(Report, ProtocolNumberOfTheRunsStartAndItsCodes)
{
    startRun();
    TPtr *ptr = app.forms.Ptr;
    // The clock's start: 9 March 2026, 14:05:07.123.
    EXPECT_EQ(ptr->GetProtocol(), u"26090307123-000-00"_s);
    // 11 characters of start time, a dash, 3 for the error code, a dash, 2 for the operation type:
    // 11+1+3+1+2 = 18.
    EXPECT_EQ(ptr->GetProtocol().size(), 18);
    EXPECT_EQ(ptr->GetCodigoErro(), u"000"_s);
    EXPECT_EQ(ptr->GetTipoOperacao(), u"00"_s);
    EXPECT_EQ(app.forms.fp->lprotocolo->text(), QString()) << "empty until the first code changes";
    // Four characters: only the first three are kept, "0123" becoming "012", and the label is
    // filled from this first change.
    ptr->SetCodigoErro(u"0123"_s);
    EXPECT_EQ(app.forms.fp->lprotocolo->text(), u"Protocolo: 26090307123-012-00"_s);
    // Likewise only the first two characters are kept: "123" becomes "12".
    ptr->SetTipoOperacao(u"123"_s);
    EXPECT_EQ(ptr->GetProtocol(), u"26090307123-012-12"_s);
    EXPECT_EQ(ptr->GetCodigoErro(), u"012"_s) << "cut to its three characters";
    EXPECT_EQ(ptr->GetTipoOperacao(), u"12"_s);
    EXPECT_EQ(stored(app, u"protocol"_s), u"26090307123-000-00"_s) << "the row takes it at its next update";
    app.forms.Rel->SetStatus(u"1"_s);
    EXPECT_EQ(stored(app, u"protocol"_s), u"26090307123-012-12"_s);
}

TEST_F(Report, TheInsertCutsTheSurveyAndAnUpdateBeforeAModelLeavesTheProductEmpty)
{
    // The 300-character user name is cut twice: to 250 characters in memory and to 200 in the
    // stored `windowsuser` column.
    app.world.setRegisteredUser(QString(300, u'u'));
    startRun();
    EXPECT_EQ(app.forms.Rel->logs().Usuario.size(), 250);
    EXPECT_EQ(stored(app, u"windowsuser"_s).size(), 200);
    EXPECT_EQ(stored(app, u"LogEnviadoServer"_s), u"N"_s);
    EXPECT_EQ(stored(app, u"idsystemstatus"_s), QString()) << "status 1 is kept in memory until an update";

    // 42,000 ms on the virtual clock shows up as 42 in `systemtotaltime` and as a time 42 seconds
    // past the start in the `useractions` line.
    app.clock.advance(42'000);
    app.forms.Rel->SetRel(u"Verificando Status do Driver"_s);
    EXPECT_EQ(stored(app, u"useractions"_s), u"09/03/2026 14:05:49  -  Verificando Status do Driver\r\n"_s);
    EXPECT_EQ(stored(app, u"idsystemstatus"_s), u"1"_s);
    EXPECT_EQ(stored(app, u"idlastuserinteraction"_s), u"10"_s);
    EXPECT_EQ(stored(app, u"systemtotaltime"_s), u"42"_s);
    for (const QString &empty : {u"productid"_s, u"chipset"_s, u"productname"_s})
        EXPECT_EQ(stored(app, empty), QString()) << empty.toStdString();
    EXPECT_EQ(stored(app, u"firmwaredownloadtime"_s), u"0"_s);
}

TEST_F(Report, AClientNameWithAnApostropheIsStoredAndSentUnchanged)
{
    startRun();
    // The apostrophe is checked both in the stored column and in the row the service receives.
    app.forms.UAPI->WriteRegistryClientInfo(u"12345678901"_s, u"Joana D'Ávila"_s, u"(81) 99999-0000"_s,
                                            u"joana@exemplo.com.br"_s);
    app.forms.Rel->SetUltimaAcao(u"25"_s);
    EXPECT_EQ(stored(app, u"cd_nome"_s), u"Joana D'Ávila"_s);
    app.forms.Rel->EnviaSystemLog();
    ASSERT_EQ(server.storedRows().size(), 1);
    EXPECT_EQ(server.storedRows()[0].cd_nome, u"Joana D'Ávila"_s);
    EXPECT_EQ(server.storedRows()[0].idlastuserinteraction, u"25"_s);
    // A row the service accepted is flagged "S"; an unsent one keeps "N".
    EXPECT_EQ(stored(app, u"LogEnviadoServer"_s), u"S"_s);
}

TEST_F(Report, TheRowSentAtTheEndCarriesTheErrorCodeSetLast)
{
    startRun();
    app.forms.Rel->SetUltimaAcao(u"29"_s);
    app.clock.advance(7'000);
    // Set after the clock moves and right before the send, so the sent protocol must already carry
    // "012".
    app.forms.Ptr->SetCodigoErro(u"012"_s); // the end's code, with no other change after it
    app.forms.Rel->EnviaSystemLog();
    ASSERT_EQ(server.storedRows().size(), 1);
    EXPECT_EQ(server.storedRows()[0].protocol, app.forms.Ptr->GetProtocol());
    EXPECT_EQ(app.forms.Ptr->GetCodigoErro(), u"012"_s);
    EXPECT_EQ(server.storedRows()[0].systemtotaltime, u"7"_s);
}

TEST_F(Report, UnsentRowsGoWithTheEndOfALaterRunAndSentOnesNeverAgain)
{
    startRun(); // the first run: the service stores nothing
    const QString first = app.forms.Ptr->GetProtocol();
    // The service declines the first run's row, which stays "N".
    server.setAnswer(u"RecebeSystemLog"_s, DemoServer::Answer::False);
    app.forms.Rel->EnviaSystemLog();
    EXPECT_TRUE(server.storedRows().isEmpty());
    EXPECT_EQ(stored(app, u"LogEnviadoServer"_s), u"N"_s);

    app.clock.advance(1'500); // the second run: a fault, then all is well
    app.forms.Rel->inicializar([api = app.forms.UAPI] { return api->runFacts(); });
    const QString second = app.forms.Ptr->GetProtocol();
    // Only the next request faults. The older unsent row goes first and takes the fault, then the
    // second run's own row is stored, so `second` heads the list.
    server.setAnswer(u"RecebeSystemLog"_s, DemoServer::Answer::SoapFault, 1);
    app.forms.Rel->EnviaSystemLog();
    ASSERT_EQ(server.storedRows().size(), 1) << "a failed row does not stop the next";

    app.clock.advance(1'500); // the third run
    app.forms.Rel->inicializar([api = app.forms.UAPI] { return api->runFacts(); });
    const QString third = app.forms.Ptr->GetProtocol();
    server.setAnswer(u"RecebeSystemLog"_s, DemoServer::Answer::Normal);
    // The third run sends the first run's still-unsent row, then its own: `{second, first,
    // third}`.
    app.forms.Rel->EnviaSystemLog();
    QStringList sent;
    for (const auto &row : server.storedRows())
        sent << row.protocol;
    EXPECT_EQ(sent, (QStringList{second, first, third}));
    EXPECT_EQ(rq::test::scalar(app.forms.dm->adoLogConn,
                               u"select count(*) from systemlog where LogEnviadoServer = 'N'"_s),
              0);
}

TEST_F(Report, TheRunHoldsOnlyItsOwnRowAndTheOlderUnsentOnesGoAtItsEnd)
{
    app.start();
    ASSERT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
    Tdm *dm = app.forms.dm;
    for (const QString &older : {u"older-1"_s, u"older-2"_s, u"older-3"_s})
        dm->adoLogConn.Execute(u"insert into systemlog (protocol) values (?)"_s, {older});
    app.forms.Rel->inicializar([api = app.forms.UAPI] { return api->runFacts(); });

    // Thousands of older rows would otherwise be read before the first page, and again
    // with every update of the run's own.
    EXPECT_EQ(dm->systemlog.RecordCount(), 1);
    // The single record held is the run's own row, found by its id.
    EXPECT_EQ(dm->systemlogid.AsString(), app.forms.Rel->SystemId);
    app.forms.Rel->SetUltimaAcao(u"29"_s);
    EXPECT_EQ(dm->systemlog.RecordCount(), 1);
    EXPECT_EQ(dm->systemlogidlastuserinteraction.AsString(), u"29"_s);

    app.forms.Rel->EnviaSystemLog();
    QStringList sent;
    for (const auto &row : server.storedRows())
        sent << row.protocol;
    // The older rows go in insert order, and the run's own row goes last.
    EXPECT_EQ(sent, (QStringList{u"older-1"_s, u"older-2"_s, u"older-3"_s, app.forms.Ptr->GetProtocol()}));
}

TEST_F(Report, ManyUnsentRowsAreEachSentOnceInOrderAndOnlyTheFailedOneStaysUnsent)
{
    // No `inicializar` here, so there is no row of the run's own and only the 300 inserted rows
    // are sent.
    app.start();
    ASSERT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
    Tdm *dm = app.forms.dm;
    // More than the upload takes in one go, so the pages and their marks meet.
    QStringList older;
    for (int i = 0; i < 300; ++i)
        older << u"older-%1"_s.arg(i);
    for (const QString &protocol : older)
        dm->adoLogConn.Execute(u"insert into systemlog (protocol) values (?)"_s, {protocol});

    // The first request faults, so `older[0]` fails while the other 299 are stored in order.
    server.setAnswer(u"RecebeSystemLog"_s, DemoServer::Answer::SoapFault, 1);
    app.forms.Rel->EnviaSystemLog();
    QStringList sent;
    for (const auto &row : server.storedRows())
        sent << row.protocol;
    EXPECT_EQ(sent, older.mid(1));
    // Reads the still-unsent protocols straight from the database, past any page already open.
    const auto unsent = [&] {
        rq::db::Query rows(dm->adoLogConn);
        rows.SetSQL(u"select protocol from systemlog where LogEnviadoServer = 'N'"_s);
        rows.Open();
        QStringList protocols;
        for (rows.First(); !rows.Eof(); rows.Next())
            protocols << rows.FieldByName(u"protocol"_s).AsString();
        return protocols;
    };
    EXPECT_EQ(unsent(), QStringList{older[0]});

    // The second call sends only the one left behind, making 300 in all, with it last.
    app.forms.Rel->EnviaSystemLog();
    ASSERT_EQ(server.storedRows().size(), 300);
    EXPECT_EQ(server.storedRows().last().protocol, older[0]);
    EXPECT_TRUE(unsent().isEmpty());
}
