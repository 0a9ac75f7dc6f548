// The main process up to its dispatch, for demo models confirmed in the main window:
// the driver and tool steps and the firmware download queue with its checks, titles
// and ends, through either download screen.
#include "system/drivers/core/driverinstall.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "tests/support/confirmedrun.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/zipfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;
using rq::test::ConfirmedRun;
using rq::test::filesOf;
using rq::test::Firmwares;
using rq::test::TestServer;

namespace {

// The run's row as the report database holds it now: its status and last action.
QStringList storedCodes(ConfirmedRun &run)
{
    // Reads straight from the report database through the forms' log connection, so the codes are
    // what has been stored at the moment of the call.
    rq::db::Query row(run.forms().dm->adoLogConn);
    row.SetSQL(u"select idsystemstatus, idlastuserinteraction from systemlog where id = ?"_s);
    // Selects the run's own row by its system id.
    row.SetParameters({run.forms().Rel->SystemId});
    row.Open();
    // Returns status first, then last action. The tests join them with a slash, as in 2/12.
    return {row.FieldByName(u"idsystemstatus"_s).AsString(),
            row.FieldByName(u"idlastuserinteraction"_s).AsString()};
}

TEST(MainProcess, EachStepIsInTheStoredRowWhileItsScreenIsOpen)
{
    ConfirmedRun run;
    run.start();
    QStringList steps;
    bool flow = false; // from the port screen on, the codes are the family flow's
    // Called as each screen is shown, so each entry pairs a screen with the codes stored while it
    // was open.
    run.onShown = [&](const QString &screen) {
        // Once the port screen has appeared, flow stays true, and no later screen is recorded.
        flow = flow || screen == u"TFSpdtWork"_s;
        if (!flow)
            steps << screen + u' ' + storedCodes(run).join(u'/');
    };
    run.confirm(22);
    // Model 22 has three files, so the download screen opens three times. The stored codes do not
    // change between the parts.
    EXPECT_EQ(steps, (QStringList{u"TDrvInstall 2/12"_s, u"TExtFiles 4/21"_s, u"TDownloadMultipart 3/23"_s,
                                  u"TDownloadMultipart 3/23"_s, u"TDownloadMultipart 3/23"_s}));
}

TEST(MainProcess, TheQueueFetchesTheMainFileAndThenEachPartWithItsNumber)
{
    struct Case
    {
        int id;
        QStringList titles;
        QList<bool> last;
    };
    // Model 22 queues three files and model 1 one. Only a queue of several parts numbers its
    // titles, and only the final entry is marked last.
    const Case cases[] = {
        {22,
         {u"Baixando Imagem 1/3"_s, u"Baixando Imagem 2/3"_s, u"Baixando Imagem 3/3"_s},
         {false, false, true}},
        {1, {u"Baixando Imagem"_s}, {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ConfirmedRun run;
        run.start();
        run.onDownload = [&run](TDownloadMultipart *screen) {
            // Takes a screenshot when the second download of the three is on screen.
            if (run.downloads.size() == 2)
                rq::test::saveScreenshot(screen, u"mainprocess-download-2-of-3"_s);
        };
        run.confirm(c.id);

        QStringList titles;
        QList<bool> last;
        for (const ConfirmedRun::Download &d : std::as_const(run.downloads)) {
            titles << d.title;
            last << d.last;
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(last, c.last);
        QStringList expected;
        // The expected queue has one server URL per file of the model, in the order filesOf gives.
        // Each of those files must be in the firmware folder after the run.
        for (const QString &name : filesOf(c.id)) {
            expected << run.server.url(Firmwares + name);
            EXPECT_TRUE(QFileInfo(run.api->ISODir() + name).isFile()) << name.toStdString();
        }
        EXPECT_EQ(run.api->AfilaDownload, expected);
        EXPECT_TRUE(run.api->DownloadExecutadoComSucesso);
        EXPECT_TRUE(run.logged({u"Fazendo download do firmware do produto"_s,
                                u"firmware baixado e descomprimido com sucesso"_s}))
            << run.log().toStdString();

        // The download's time starts with the queue and goes on growing.
        EXPECT_EQ(run.downloadTimeAtTool, u"0"_s);
        // A value above zero here shows time has already been counted from the queue's start.
        const int during = run.api->SystemFirmwareDownloadTime().toInt();
        EXPECT_GT(during, 0);
        // Advancing the test clock by 5000 ms adds exactly 5, so the time is reported in whole
        // seconds.
        run.wizard.app.clock.advance(5000);
        EXPECT_EQ(run.api->SystemFirmwareDownloadTime().toInt(), during + 5);
    }
}

TEST(MainProcess, FilesAlreadyThereAreCheckedOnTheServerButNotFetchedAgain)
{
    ConfirmedRun run;
    run.start();
    // Puts the model's files in place before confirming, so the queue should find them already
    // present.
    run.placeFirmware(22);
    run.confirm(22);
    EXPECT_TRUE(run.downloads.isEmpty());
    for (const QString &name : filesOf(22)) {
        const QList<TestServer::Request> requests = run.requestsOf(name);
        // One GET per file, and no download screen: each present file is checked against the
        // server but not fetched.
        ASSERT_EQ(requests.size(), 1) << name.toStdString();
        EXPECT_EQ(requests.first().method, "GET");
    }
    EXPECT_TRUE(run.shown.contains(u"TFSpdtWork"_s)) << "the queue went on to the family's screens";
}

TEST(MainProcess, AnMd5ThatDiffersInLetterCaseOnlyIsAnotherFile)
{
    ConfirmedRun run;
    // Lower-casing the stored md5 of item 1 makes the exact comparison with the present file's
    // digest fail. That file is the second of three, so it alone is fetched again.
    run.wizard.execute(u"UPDATE devices_aux SET md5 = lower(md5) WHERE id = 1"_s);
    run.start();
    run.placeFirmware(22);
    run.confirm(22);
    ASSERT_EQ(run.downloads.size(), 1);
    EXPECT_EQ(run.downloads.first().title, u"Baixando Imagem 2/3"_s);
    // Fetched again, it still is not the catalogue's file: the run ends there.
    EXPECT_TRUE(run.ended());
    // The third file is never asked for, because the run ends at the second.
    EXPECT_TRUE(run.requestsOf(u"Kotor5_userdata.img"_s).isEmpty());
    EXPECT_FALSE(run.shown.contains(u"TFSpdtWork"_s));
}

TEST(MainProcess, ContinueLaterOnTheSecondOfThreeEndsTheRunBeforeTheThird)
{
    ConfirmedRun run;
    run.start();
    // Presses continue-later on the second of the three download screens.
    run.onDownload = [&run](TDownloadMultipart *screen) {
        if (run.downloads.size() == 2)
            screen->BtContinuarMaisTardeClick();
    };
    run.confirm(22);
    EXPECT_EQ(run.downloads.size(), 2);
    // The queue did not finish, so the success flag stays false.
    EXPECT_FALSE(run.api->DownloadExecutadoComSucesso);
    EXPECT_TRUE(run.ended());
    EXPECT_FALSE(run.wizard.app.processEnd.has_value()) << "the run ends, the process is left to its loop";
    EXPECT_TRUE(run.requestsOf(u"Kotor5_userdata.img"_s).isEmpty());
    EXPECT_FALSE(run.shown.contains(u"TFSpdtWork"_s));
    EXPECT_FALSE(run.events().contains(u"firmware baixado e descomprimido com sucesso"_s));
}

TEST(MainProcess, AUrlThatDoesNotAnswerEndsTheRunAndTheProcess)
{
    ConfirmedRun run;
    // The second file's URL answers 404, while the first file is present from placeFirmware.
    run.server.respond(Firmwares + u"Kotor5_modem.bin"_s, 404);
    run.start();
    run.placeFirmware(22);
    run.confirm(22);
    const QString url = run.server.url(Firmwares + u"Kotor5_modem.bin"_s);
    // The test pins error code 006 and stored codes 3/7 for a missing file.
    EXPECT_EQ(run.forms().Ptr->GetCodigoErro(), u"006"_s);
    EXPECT_EQ(storedCodes(run), (QStringList{u"3"_s, u"7"_s}));
    EXPECT_EQ(run.events().value(run.events().size() - 1),
              u"Firmware - Arquivo nao encontrado para download --> "_s + url);
    EXPECT_EQ(run.lastMessage(),
              u"Problemas com o Download, arquivo não encontrado, favor entrar em contato com o SAC"_s);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.wizard.app.processEnd, 0);
    EXPECT_TRUE(run.requestsOf(u"Kotor5_userdata.img"_s).isEmpty()) << "no later entry is tested";
    EXPECT_TRUE(run.downloads.isEmpty());
    EXPECT_FALSE(run.shown.contains(u"TFSpdtWork"_s));
}

TEST(MainProcess, AServerThatGivesNoAnswerOrFailsIsAFailedDownloadAndKeepsWhatWasFetched)
{
    const QString file = u"Kotor5_SPD_V3.8.zip"_s;
    struct Case
    {
        const char *name;
        bool reachable; // false: nothing listens where the file is asked for
        QString log, message;
    };
    const Case cases[] = {
        {"no server", false, u"Firmware - Falha de conexão ao verificar o arquivo para download --> "_s,
         u"Não foi possível conectar ao servidor de download, favor verificar sua conexão com a internet e "
         u"tentar novamente em alguns minutos. O download continuará de onde parou na próxima vez que abrir "
         u"o sistema"_s},
        {"server error", true, u"Firmware - Servidor falhou ao verificar o arquivo para download --> "_s,
         u"O servidor não entregou o arquivo do download, favor tentar novamente em alguns minutos ou entrar "
         u"em contato com o SAC"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfirmedRun run;
        // By default the file is asked for on the test server. The unreachable case swaps in an
        // https URL on a port where nothing listens.
        QString url = run.server.url(Firmwares + file);
        if (c.reachable)
            run.server.respond(Firmwares + file, 503);
        else
            url = u"https://127.0.0.1:%1%2%3"_s.arg(rq::test::closedPort()).arg(Firmwares, file);
        // Points model 22's firmware URL at the chosen place before the run starts.
        run.wizard.execute(u"UPDATE Devices SET url_firmware = ?1 WHERE id = 22"_s, {url});
        run.start();
        // An earlier run's share of the file, and its state to resume from.
        const QString partial = run.api->ISODir() + file;
        const QString state = run.wizard.app.programDir() + u"DS.ini"_s;
        // Leaves a partial file and a DS.ini from an earlier run. The checks at the end prove a
        // failed check touches neither.
        for (const QString &kept : {partial, state})
            rq::test::TestWorld::writeFile(kept, "earlier run");
        run.confirm(22);

        // Both failure kinds share code 007 and stored codes 3/22. Only the log line and the
        // message tell them apart.
        EXPECT_EQ(run.forms().Ptr->GetCodigoErro(), u"007"_s);
        EXPECT_EQ(storedCodes(run), (QStringList{u"3"_s, u"22"_s}));
        EXPECT_EQ(run.events().value(run.events().size() - 1), c.log + url);
        EXPECT_EQ(run.lastMessage(), c.message);
        EXPECT_TRUE(run.ended());
        EXPECT_EQ(run.wizard.app.processEnd, 0);
        EXPECT_TRUE(run.downloads.isEmpty());
        // Both kept files must still hold exactly what was written before the run.
        for (const QString &kept : {partial, state}) {
            QFile f(kept);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == "earlier run") << kept.toStdString();
        }
    }
}

TEST(MainProcess, AToolArchiveThatWasNotFetchedOrNotUnpackedIsNotReportedSo)
{
    const QString archive = u"/quelmora/rewriter/spreadstrumtool.zip"_s;
    enum class Tool { Missing, DamagedOnServer, DamagedHere };
    // Three ways the tool archive can go wrong: absent on the server, not a zip on the server, or
    // a local copy that is not a zip.
    for (const Tool tool : {Tool::Missing, Tool::DamagedOnServer, Tool::DamagedHere}) {
        SCOPED_TRACE(int(tool));
        ConfirmedRun run;
        if (tool == Tool::Missing)
            run.server.respond(archive, 404);
        if (tool == Tool::DamagedOnServer)
            run.server.serve(archive, "no archive");
        run.start();
        // The damaged local copy is written after start, so it is what the main process finds when
        // it looks for the archive.
        if (tool == Tool::DamagedHere)
            rq::test::TestWorld::writeFile(run.api->SoftRewritersDir() + u"SpreadstrumTool.zip"_s,
                                           "no archive");
        run.placeFirmware(22);
        run.confirm(22);
        EXPECT_TRUE(run.logged({u"Baixando regravador"_s}));
        // In none of the three cases may the unpacked event be logged.
        EXPECT_FALSE(run.events().contains(u"Regravador baixado e descomprimido"_s))
            << run.log().toStdString();
        EXPECT_TRUE(run.events().contains(u"firmware baixado e descomprimido com sucesso"_s))
            << "the run goes on without its tool";
    }
}

TEST(MainProcess, DriversWhoseStepWasCutShortAreOfferedAgain)
{
    ConfirmedRun run;
    run.start();
    run.placeFirmware(22);
    // A fake installer under the driver folder, with the name chosen for 32- or 64-bit Windows.
    const rq::test::FakeTool installer(run.api->DriverDir(),
                                       rq::core::DriverInstallerName(run.api->IsWindows64()));
    // The run ends while the driver screen waits for its installer.
    run.onWait = [&run](quint32) {
        // Terminates the application on the first wait that happens while the driver screen is
        // visible.
        if (run.forms().DrvInstall->isVisible())
            rq::gui::Application::instance()->Terminate();
    };
    run.confirm(22);
    ASSERT_EQ(run.shown.value(0), u"TDrvInstall"_s);
    // A non-zero start means the installer was launched before the run was cut short.
    ASSERT_NE(installer.waitForStart(), 0);
    EXPECT_TRUE(run.ended());
    // The driver marker stays unset, so a later run offers the drivers again.
    EXPECT_FALSE(run.api->GetIsdriverAlreadyInstalled());
    EXPECT_FALSE(run.events().contains(u"Drivers instalados"_s)) << run.log().toStdString();
}

TEST(MainProcess, TheDriverScreenComesOncePerPcAndTheToolArchiveIsFetchedAndUnpacked)
{
    // Without the marker the driver screen comes first. With it, the screen is skipped and the
    // installed event is not logged.
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker);
        ConfirmedRun run;
        run.start();
        if (marker)
            run.api->SetDriverInstalled();
        run.placeFirmware(22);
        // The run ends at the port screen, which deletes the work folder with the tool.
        bool unpacked = false;
        // Runs when the flow screen appears, before the port screen deletes the work folder. The
        // unpacked readme can only be checked at this moment.
        run.flowScreen = [&run, &unpacked](QWidget *) {
            unpacked = QFileInfo(run.api->SoftRewritersDir() + u"SpreadstrumTool/leia-me.txt"_s).isFile();
            return int(rq::gui::mrOk);
        };
        run.confirm(22);
        EXPECT_EQ(run.shown.value(0), marker ? u"TExtFiles"_s : u"TDrvInstall"_s);
        EXPECT_TRUE(run.api->GetIsdriverAlreadyInstalled());
        QStringList expected{u"Verificando Status do Driverspreadtrum"_s, u"Drivers instalados"_s,
                             u"Baixando regravador"_s, u"Regravador baixado e descomprimido"_s};
        if (marker)
            expected.removeAt(1);
        EXPECT_TRUE(run.logged(expected)) << run.log().toStdString();

        // The archive is fetched exactly once, whether or not the driver screen was shown.
        EXPECT_EQ(run.server.requests(u"/quelmora/rewriter/spreadstrumtool.zip"_s).size(), 1);
        EXPECT_TRUE(unpacked);
    }
}

TEST(MainProcess, AToolArchiveAlreadyThereIsUnpackedWithoutDownloadAndItsToolFound)
{
    ConfirmedRun run;
    run.start();
    TUAPI *api = run.api;
    QDir().mkpath(api->SoftRewritersDir());
    // The tool's name in another letter case than the one the main process looks for.
    rq::test::writeZip(api->SoftRewritersDir() + u"SpreadstrumTool.zip"_s,
                       {{u"Bin/cmddloader.exe"_s, "#!/bin/sh\n"}});
    run.placeFirmware(22);
    QString name, parameters, place;
    run.flowScreen = [&](QWidget *) {
        name = api->RewriterName;
        parameters = api->RewriterParam;
        place = api->RewriterPlace;
        return int(rq::gui::mrOk);
    };
    run.confirm(22);
    EXPECT_TRUE(run.logged(
        {u"Baixando regravador"_s, u"Regravador ja existia"_s, u"Regravador baixado e descomprimido"_s}))
        << run.log().toStdString();
    // An archive already present is unpacked without any request for it.
    EXPECT_FALSE(run.requestedTool());
    // The name reported is the family's spelling, not the file's. The place is the folder where
    // the file was found, ending in a slash.
    EXPECT_EQ(name, u"CmdDloader.exe"_s);
    EXPECT_EQ(parameters, u" -C -pac"_s);
    EXPECT_EQ(place, api->SoftRewritersDir() + u"SpreadstrumTool/Bin/"_s);
}

TEST(MainProcess, ThePlainHttpFamilyGoesThroughItsOwnDownloadScreen)
{
    const QString file = u"VexlanFoneF1_V1.3.zip"_s;
    struct Case
    {
        // Where the connection drops. The check before the download may take the
        // first cut: two or three forced retries both end the same way.
        QList<qint64> cuts;
        bool restart; // the screen's end after two forced retries or more
    };
    // The first case has no cuts. The second drops the connection three times, which forces enough
    // retries for the screen to end the run with a restart.
    for (const Case &c : {Case{{}, false}, Case{{150000, 300000, 400000}, true}}) {
        SCOPED_TRACE(c.restart);
        ConfirmedRun run;
        // Chipset 40 puts device 1 in the plain HTTP family.
        run.wizard.execute(u"UPDATE Devices SET chipsetId = 40 WHERE id = 1"_s);
        run.server.cutAt(Firmwares + file, c.cuts);
        run.start();
        TUAPI *api = run.api;
        run.forms().DIso->DownloadedOnce = true; // what an earlier showing left
        run.confirm(1);

        const QStringList restartMessage{u"TFmessage"_s};
        EXPECT_EQ(run.shown, QStringList({u"TDrvInstall"_s, u"TExtFiles"_s, u"TDIso"_s}) +
                                 (c.restart ? restartMessage : QStringList()));
        const ConfirmedRun::PlainHttp &given = run.plainHttp;
        EXPECT_EQ(given.url, run.server.url(Firmwares + file));
        EXPECT_EQ(given.file, api->ISODir() + file);
        EXPECT_EQ(given.md5, api->ItemMd5);
        EXPECT_EQ(given.title, u"Baixando Imagem"_s);
        // The screen is given false even though DownloadedOnce was set to true before confirming.
        EXPECT_FALSE(given.downloadedOnce);
        EXPECT_TRUE(given.lastPass);
        // In both cases the file on disk ends with the catalogue's md5.
        EXPECT_EQ(api->MD5File(api->ISODir() + file), api->ItemMd5);
        if (c.restart) {
            // After the forced retries, the run ends with code 009 and a restart request.
            EXPECT_EQ(run.forms().Ptr->GetCodigoErro(), u"009"_s);
            EXPECT_TRUE(api->restartSystem);
            EXPECT_TRUE(run.ended());
            // The screen ended the run itself, with its restart: only once.
            EXPECT_EQ(run.uploads(), 1);
        } else {
            EXPECT_TRUE(run.events().contains(u"firmware baixado e descomprimido com sucesso"_s));
            EXPECT_FALSE(run.ended());
        }
    }
}

TEST(MainProcess, ThePlainHttpFamilySkipsAFileThatIsAlreadyComplete)
{
    ConfirmedRun run;
    run.wizard.execute(u"UPDATE Devices SET chipsetId = 40 WHERE id = 1"_s);
    run.start();
    run.placeFirmware(1);
    run.confirm(1);
    // A complete file skips the plain HTTP download screen, so only two screens are shown.
    EXPECT_EQ(run.shown, (QStringList{u"TDrvInstall"_s, u"TExtFiles"_s}));
    // The single request is the check against the server; the file is not fetched again.
    EXPECT_EQ(run.requestsOf(u"VexlanFoneF1_V1.3.zip"_s).size(), 1);
    EXPECT_TRUE(run.events().contains(u"firmware baixado e descomprimido com sucesso"_s));
    EXPECT_FALSE(run.ended());
}

} // namespace
