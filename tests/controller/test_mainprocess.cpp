// The run after the confirmation of a demo model, in the assistant's main window against
// the maker's server of the test: the driver and tool steps, the firmware download
// queue and the dispatch to the family's screens. The screens that are built run for
// real (their close timers cut short, the download's second ticks on the virtual
// clock); the flows' screens that are not are answered as the test says.
#include "platform/registry.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/downloads/uDownloadMultipart.h"
#include "system/downloads/uFormDownloadFirmware.h"
#include "system/downloads/uFormdownloadextractgeral.h"
#include "system/drivers/UformInstaladrivers.h"
#include "system/drivers/uFormDescompactaFirmwares.h"
#include "system/gui/application.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/spreadtrum/uFormSpreadstrumGetPort.h"
#include "system/startup/uformBlankNoBack.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvGetUsb.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "tests/support/wizard.h"
#include "tests/support/zipfixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using rq::test::TestServer;

namespace {

const QString Firmwares = u"/quelmora/firmwares/"_s;
const QString Unplug = u"Atenção desplugue o dispositivo Vexlan conectado no PC"_s;
const QString SoapPath = u"/quelmora/webservers/SoapServerQel.dll/soap/Idmserver"_s;

// The files of the demo models the tests use, main file first.
QStringList filesOf(int id)
{
    switch (id) {
    case 1:
        return {u"VexlanFoneF1_V1.3.zip"_s};
    case 22:
        return {u"Kotor5_SPD_V3.8.zip"_s, u"Kotor5_modem.bin"_s, u"Kotor5_userdata.img"_s};
    case 30:
        return {u"TabR10_RK_V2.2.zip"_s};
    case 40:
        return {u"MiraM2_MT6580_V1.5.zip"_s};
    case 60:
        return {u"MiraM6_MT6765_V5.0.zip"_s};
    default:
        return {};
    }
}

// One run of the assistant, from the confirmation of a model on.
class Confirmed
{
  public:
    Confirmed()
    {
        wizard.fetchFrom(server);
        // The report's uploads reach the test server, which counts them.
        wizard.app.forms.endpoints.webServiceUrl = server.url(SoapPath);
    }

    void start()
    {
        wizard.start();
        api = forms().UAPI;
        wizard.app.modals.answerWith([this](QWidget *modal) { return answer(modal); });
        wizard.app.clock.onWait([this](quint32) { waitForPort(); });
        QObject::connect(&pump, &QTimer::timeout, [this] { cutShort(); });
        pump.start(1);
    }

    Forms &forms() { return wizard.forms(); }

    // The model's firmware files already in the firmware folder.
    void placeFirmware(int id)
    {
        for (const QString &name : filesOf(id))
            ASSERT_TRUE(
                QFile::copy(rq::test::Wizard::demoFiles() + u"/firmwares/"_s + name, api->ISODir() + name));
    }

    // The confirmation of catalogue row `id`, as the model page leaves it current.
    void confirm(int id)
    {
        Forms &f = forms();
        f.dm->devices.Open();
        ASSERT_TRUE(f.dm->devices.Locate(u"id"_s, id));
        wizard.showPage(f.acceptcontract);
        f.acceptcontract->CheckBox1->setChecked(true);
        QTest::mouseClick(f.acceptcontract->avancar, Qt::LeftButton);
    }

    QList<TestServer::Request> requestsOf(const QString &name) const
    {
        return server.requests(Firmwares + name);
    }
    bool requestedTool() const
    {
        for (const TestServer::Request &request : server.requests()) {
            if (request.path.startsWith(u"/quelmora/rewriter/"_s))
                return true;
        }
        return false;
    }
    // How many times the run report was sent: once for every end of the run.
    qsizetype uploads() const { return server.requests(SoapPath).size(); }
    QString log() { return forms().Rel->logs().log; }
    // The run log's events, without their times.
    QStringList events()
    {
        QStringList texts;
        for (const QString &line : log().split(u"\r\n"_s, Qt::SkipEmptyParts))
            texts << line.section(u"  -  "_s, 1);
        return texts;
    }
    // Whether the log holds `expected` one right after the other.
    bool logged(const QStringList &expected)
    {
        const QStringList all = events();
        for (qsizetype i = 0; i + expected.size() <= all.size(); ++i) {
            if (all.mid(i, expected.size()) == expected)
                return true;
        }
        return false;
    }
    bool ended() const { return rq::gui::applicationTerminated(); }
    QString lastMessage() const
    {
        const QStringList messages = wizard.app.modals.messages();
        return messages.value(messages.size() - 1);
    }

    TestServer server;
    rq::test::Wizard wizard;
    TUAPI *api = nullptr;

    struct Download
    {
        QString title;
        bool last;
    };
    QStringList shown; // the modal screens and dialogs, in order
    QList<Download> downloads;
    QString downloadTimeAtTool;
    quint32 waitedAtMessage = 0, waitedAtFlashing = 0;
    // Whether a new serial port shows up while the port screen waits for one; without,
    // the user gives up there.
    bool portComes = true;
    // Called with each modal screen's class name as it shows.
    std::function<void(const QString &)> onShown = [](const QString &) {};
    // Answers a flashing screen; mrOk by default.
    std::function<int(QWidget *)> flowScreen = [](QWidget *) { return int(rq::gui::mrOk); };
    // Called at each showing of the resumable download screen before it runs.
    std::function<void(TDownloadMultipart *)> onDownload = [](TDownloadMultipart *) {};
    std::function<void()> onUnplugMessage = [] {};

  private:
    int answer(QWidget *modal)
    {
        const QString name = QString::fromLatin1(modal->metaObject()->className());
        shown << name;
        onShown(name);
        if (name == u"TExtFiles"_s)
            downloadTimeAtTool = api->SystemFirmwareDownloadTime();
        if (auto *screen = qobject_cast<TDownloadMultipart *>(modal)) {
            downloads.append({screen->Label1->text(), api->LastDownloadPass});
            onDownload(screen);
            return -1;
        }
        if (qobject_cast<TDrvInstall *>(modal) || qobject_cast<TExtFiles *>(modal) ||
            qobject_cast<TIsoExp *>(modal) || qobject_cast<TFSpdtWork *>(modal))
            return -1;
        if (name == u"TFmessage"_s) {
            if (lastMessage() == Unplug) {
                waitedAtMessage = wizard.app.clock.waitedMs();
                onUnplugMessage();
            }
            return int(rq::gui::mrOk);
        }
        if (name == u"TFallDone"_s)
            return int(rq::gui::mrOk);
        waitedAtFlashing = wizard.app.clock.waitedMs();
        return flowScreen(modal);
    }

    // The port screen waits on the clock once it has noted the ports: that is when the
    // device shows up as a new one, or when the user gives up.
    void waitForPort()
    {
        TFSpdtWork *screen = forms().FSpdtWork;
        QMovie *movie = screen->JgifAnimated->movie();
        if (portHandled || !screen->isVisible() || !movie || movie->state() != QMovie::Running)
            return;
        portHandled = true;
        if (portComes)
            wizard.app.world.addSerialPort(u"ttyACM0"_s);
        else
            screen->BtContinuarMaisTardeClick();
    }

    // The screens close themselves on timers of half a second to two seconds, and the
    // download screen polls its transfer on one: their handlers run at once here.
    void cutShort()
    {
        Forms &f = forms();
        if (f.DrvInstall->fechaform->isActive())
            f.DrvInstall->fechaformTimer();
        if (f.ExtFiles->FecharForm->isActive())
            f.ExtFiles->FecharFormTimer();
        if (f.IsoExp->tickclose->isActive())
            f.IsoExp->tickcloseTimer();
        if (f.FSpdtWork->isVisible() && f.FSpdtWork->Btcontinuar->isVisible())
            f.FSpdtWork->BtcontinuarClick(); // the user goes on once the port is found
        TDownloadMultipart *screen = f.DownloadMultipart;
        if (!screen->isVisible())
            return;
        if (screen->iniciaprocesso->isActive()) {
            screen->iniciaprocessoTimer();
        } else if (screen->Tempo->isActive()) {
            wizard.app.clock.advance(250);
            screen->TempoTimer();
        }
    }

    bool portHandled = false;
    QTimer pump;
};

TEST(MainProcess, TheQueueFetchesTheMainFileAndThenEachPartWithItsNumber)
{
    struct Case
    {
        int id;
        QStringList titles;
        QList<bool> last;
    };
    const Case cases[] = {
        {22,
         {u"Baixando Imagem 1/3"_s, u"Baixando Imagem 2/3"_s, u"Baixando Imagem 3/3"_s},
         {false, false, true}},
        {1, {u"Baixando Imagem"_s}, {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Confirmed run;
        run.start();
        run.onDownload = [&run](TDownloadMultipart *screen) {
            if (run.downloads.size() == 2)
                rq::test::saveScreenshot(screen, u"mainprocess-download-2-of-3"_s);
        };
        run.confirm(c.id);

        QStringList titles;
        QList<bool> last;
        for (const Confirmed::Download &d : std::as_const(run.downloads)) {
            titles << d.title;
            last << d.last;
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(last, c.last);
        QStringList expected;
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
        const int during = run.api->SystemFirmwareDownloadTime().toInt();
        EXPECT_GT(during, 0);
        run.wizard.app.clock.advance(5000);
        EXPECT_EQ(run.api->SystemFirmwareDownloadTime().toInt(), during + 5);
    }
}

TEST(MainProcess, FilesAlreadyThereAreCheckedOnTheServerButNotFetchedAgain)
{
    Confirmed run;
    run.start();
    run.placeFirmware(22);
    run.confirm(22);
    EXPECT_TRUE(run.downloads.isEmpty());
    for (const QString &name : filesOf(22)) {
        const QList<TestServer::Request> requests = run.requestsOf(name);
        ASSERT_EQ(requests.size(), 1) << name.toStdString();
        EXPECT_EQ(requests.first().method, "GET");
    }
    EXPECT_TRUE(run.shown.contains(u"TFSpdtWork"_s)) << "the queue went on to the family's screens";
}

TEST(MainProcess, AnMd5ThatDiffersInLetterCaseOnlyIsAnotherFile)
{
    Confirmed run;
    run.wizard.execute(u"UPDATE devices_aux SET md5 = lower(md5) WHERE id = 1"_s);
    run.start();
    run.placeFirmware(22);
    run.confirm(22);
    ASSERT_EQ(run.downloads.size(), 1);
    EXPECT_EQ(run.downloads.first().title, u"Baixando Imagem 2/3"_s);
    // Fetched again, it still is not the catalogue's file: the run ends there.
    EXPECT_TRUE(run.ended());
    EXPECT_TRUE(run.requestsOf(u"Kotor5_userdata.img"_s).isEmpty());
    EXPECT_FALSE(run.shown.contains(u"TFSpdtWork"_s));
}

TEST(MainProcess, ContinueLaterOnTheSecondOfThreeEndsTheRunBeforeTheThird)
{
    Confirmed run;
    run.start();
    run.onDownload = [&run](TDownloadMultipart *screen) {
        if (run.downloads.size() == 2)
            screen->BtContinuarMaisTardeClick();
    };
    run.confirm(22);
    EXPECT_EQ(run.downloads.size(), 2);
    EXPECT_FALSE(run.api->DownloadExecutadoComSucesso);
    EXPECT_TRUE(run.ended());
    EXPECT_FALSE(run.wizard.app.processEnd.has_value()) << "the run ends, the process is left to its loop";
    EXPECT_TRUE(run.requestsOf(u"Kotor5_userdata.img"_s).isEmpty());
    EXPECT_FALSE(run.shown.contains(u"TFSpdtWork"_s));
    EXPECT_FALSE(run.events().contains(u"firmware baixado e descomprimido com sucesso"_s));
}

TEST(MainProcess, AUrlThatDoesNotAnswerEndsTheRunAndTheProcess)
{
    Confirmed run;
    run.server.respond(Firmwares + u"Kotor5_modem.bin"_s, 404);
    run.start();
    run.placeFirmware(22);
    run.confirm(22);
    const QString url = run.server.url(Firmwares + u"Kotor5_modem.bin"_s);
    const QString protocol = run.forms().Ptr->GetProtocol();
    EXPECT_TRUE(protocol.contains(u"-006-"_s)) << protocol.toStdString();
    EXPECT_EQ(run.forms().Rel->logs().ultimaacao, u"7"_s);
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

TEST(MainProcess, TheDriverScreenComesOncePerPcAndTheToolArchiveIsFetchedAndUnpacked)
{
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker);
        Confirmed run;
        run.start();
        if (marker)
            run.api->SetDriverInstalled();
        run.placeFirmware(22);
        // The run ends at the port screen, which deletes the work folder with the tool.
        bool unpacked = false;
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

        EXPECT_EQ(run.server.requests(u"/quelmora/rewriter/spreadstrumtool.zip"_s).size(), 1);
        EXPECT_TRUE(unpacked);
    }
}

TEST(MainProcess, AToolArchiveAlreadyThereIsUnpackedWithoutDownloadAndItsToolFound)
{
    Confirmed run;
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
    EXPECT_FALSE(run.requestedTool());
    EXPECT_EQ(name, u"CmdDloader.exe"_s);
    EXPECT_EQ(parameters, u" -C -pac"_s);
    EXPECT_EQ(place, api->SoftRewritersDir() + u"SpreadstrumTool/Bin/"_s);
}

TEST(MainProcess, APortScreenThatFoundNoPortEndsTheRunBeforeAnythingIsUnpacked)
{
    Confirmed run;
    run.portComes = false;
    run.start();
    run.placeFirmware(22);
    run.confirm(22);
    EXPECT_TRUE(run.shown.contains(u"TFSpdtWork"_s));
    EXPECT_FALSE(run.shown.contains(u"TIsoExp"_s));
    EXPECT_FALSE(run.shown.contains(u"TFspdtRew"_s));
    EXPECT_EQ(run.lastMessage(), u"Não encontramos o dispositivo"_s);
    EXPECT_FALSE(QFileInfo::exists(run.api->ISODir() + u"22"_s)) << "nothing was unpacked";
    EXPECT_TRUE(run.forms().Ptr->GetProtocol().contains(u"-005-"_s));
    EXPECT_TRUE(run.ended());
    // The port screen ended the run itself; the main process did not end it again.
    EXPECT_EQ(run.uploads(), 1);
    EXPECT_FALSE(run.wizard.app.processEnd.has_value());
}

// The families with a flashing flow, with a device of the maker still plugged in when
// the unplug request comes; it is pulled out at the request's `unpluggedAt`-th showing,
// and the flashing screen ends well.
struct Family
{
    int id;
    QStringList screens; // after the driver and tool screens
    int unpluggedAt;
    quint32 pauseMs; // between the last request and the flashing screen
    QString name;
    QString parameters; // "<agent>" stands for the download agent's quoted path
    QString place;      // below the tool folder
    QString pluggedAt;  // the screen at whose showing the device is plugged in; empty: before
};

class FamilyDispatch : public ::testing::TestWithParam<Family>
{
};

TEST_P(FamilyDispatch, ShowsTheFamilysScreensInOrderAndTheSuccessScreenAfterAGoodEnd)
{
    const Family family = GetParam();
    Confirmed run;
    run.start();
    TUAPI *api = run.api;
    run.placeFirmware(family.id);
    QString device;
    const auto plug = [&] { device = run.wizard.app.world.plugUsbDevice(0x1782, 0x4d00); };
    if (family.pluggedAt.isEmpty())
        plug();
    run.onShown = [&](const QString &screen) {
        if (screen == family.pluggedAt)
            plug();
    };
    int requests = 0;
    run.onUnplugMessage = [&] {
        if (++requests == family.unpluggedAt)
            run.wizard.app.world.unplugUsbDevice(device);
    };
    QString name, parameters, place;
    run.flowScreen = [&](QWidget *) {
        name = api->RewriterName;
        parameters = api->RewriterParam;
        place = api->RewriterPlace;
        api->GoodEnd = true;
        return int(rq::gui::mrOk);
    };
    run.confirm(family.id);

    EXPECT_EQ(run.shown, QStringList({u"TDrvInstall"_s, u"TExtFiles"_s}) + family.screens);
    EXPECT_EQ(requests, family.unpluggedAt);
    EXPECT_EQ(run.waitedAtFlashing - run.waitedAtMessage, family.pauseMs);
    EXPECT_EQ(name, family.name);
    const QString agent = u'"' + api->ItemIsoPlace + u"MiraM6_MT6765_V5.0/DA_SWSEC.bin\""_s;
    EXPECT_EQ(parameters, QString(family.parameters).replace(u"<agent>"_s, agent));
    if (family.place.isEmpty()) {
        EXPECT_EQ(place, QString()) << "no such tool in the build";
    } else {
        EXPECT_EQ(place, api->SoftRewritersDir() + family.place);
        EXPECT_TRUE(QFileInfo(place + family.name).isExecutable());
    }
    EXPECT_FALSE(run.ended());
    if (family.id == 22) {
        EXPECT_FALSE(api->ItemPort.isEmpty()) << "the port screen found the new port";
    }
}

const Family Families[] = {
    {22,
     {u"TFSpdtWork"_s, u"TIsoExp"_s, u"TFmessage"_s, u"TFmessage"_s, u"TFspdtRew"_s, u"TFallDone"_s},
     2,
     0,
     u"CmdDloader.exe"_s,
     u" -C -pac"_s,
     u"SpreadstrumTool/Bin/"_s,
     u"TIsoExp"_s},
    {30,
     {u"TFmessage"_s, u"TIsoExp"_s, u"TRckNewRew"_s, u"TFallDone"_s},
     1,
     0,
     u"FactoryTool.exe"_s,
     {},
     u"RockChipToolsNew/FactoryTool/"_s,
     {}},
    {1,
     {u"TIsoExp"_s, u"TFmessage"_s, u"Tspdtfprw"_s, u"TFallDone"_s},
     1,
     0,
     u"CmdDloader.exe"_s,
     u" -C -pac"_s,
     u"SpreadstrumTool/Bin/"_s,
     {}},
    {60,
     {u"TIsoExp"_s, u"TFmessage"_s, u"TMtkS1"_s, u"TFallDone"_s},
     1,
     100,
     u"flash_tool.exe"_s,
     u" -d <agent> -c firmware-upgrade -s"_s,
     {},
     {}},
};

INSTANTIATE_TEST_SUITE_P(MainProcess, FamilyDispatch, ::testing::ValuesIn(Families),
                         [](const ::testing::TestParamInfo<Family> &model) {
                             return "Model" + std::to_string(model.param.id);
                         });

TEST(MainProcess, AMediaTekModelWithoutAFlowStaysOnTheBlankPage)
{
    Confirmed run;
    run.start();
    run.placeFirmware(40);
    run.confirm(40);
    EXPECT_EQ(run.shown, (QStringList{u"TDrvInstall"_s, u"TExtFiles"_s}));
    EXPECT_EQ(run.api->RewriterName, u"MediaTekTools.zip"_s);
    EXPECT_EQ(run.wizard.page(), run.forms().FBNB);
    EXPECT_TRUE(run.forms().FBNB->isVisible());
    EXPECT_FALSE(run.ended());
}

TEST(MainProcess, TvAndNotebookModelsGetTheirFirmwareAndReachTheirStickPage)
{
    struct Case
    {
        int id;
        qsizetype files;
        bool blankBeneath;
    };
    for (const Case &c : {Case{1001, 1, true}, Case{156, 2, false}}) {
        SCOPED_TRACE(c.id);
        Confirmed run;
        run.start();
        run.confirm(c.id);
        Forms &f = run.forms();
        EXPECT_EQ(run.shown, QStringList(c.files, u"TDownloadMultipart"_s)) << "no driver or tool screen";
        EXPECT_FALSE(run.log().contains(u"Verificando Status do Driver"_s));
        EXPECT_FALSE(run.requestedTool());
        rq::gui::PageForm *stickPage = c.id == 1001 ? static_cast<rq::gui::PageForm *>(f.TvGetUsb)
                                                    : static_cast<rq::gui::PageForm *>(f.NotebookStep1);
        EXPECT_EQ(run.wizard.page(), stickPage);
        EXPECT_EQ(f.FBNB->isVisible(), c.blankBeneath);
        EXPECT_FALSE(f.acceptcontract->isVisible());
        EXPECT_FALSE(run.api->GoodEnd);
        EXPECT_FALSE(run.ended());
        if (c.blankBeneath)
            rq::test::saveScreenshot(f.fp, u"mainprocess-tv-stick-page"_s);
    }
}

TEST(MainProcess, ThePlainHttpFamilyGoesThroughItsOwnDownloadScreen)
{
    Confirmed run;
    run.wizard.execute(u"UPDATE Devices SET chipsetId = 40 WHERE id = 1"_s);
    run.start();
    TUAPI *api = run.api;
    TDIso *screen = run.forms().DIso;
    screen->DownloadedOnce = true; // what an earlier showing left
    bool clearedBefore = false, lastPass = false;
    QString title;
    run.flowScreen = [&](QWidget *modal) {
        if (modal != screen)
            return int(rq::gui::mrOk);
        clearedBefore = !screen->DownloadedOnce;
        title = screen->Label1->text();
        lastPass = api->LastDownloadPass;
        // It ends the run itself, with a restart: the main process must not end it
        // once more.
        api->DownloadExecutadoComSucesso = false;
        api->restartSystem = true;
        api->FecharSistema();
        return int(rq::gui::mrOk);
    };
    run.confirm(1);
    EXPECT_EQ(run.shown, (QStringList{u"TDrvInstall"_s, u"TExtFiles"_s, u"TDIso"_s}));
    EXPECT_EQ(screen->UrlPassada, run.server.url(Firmwares + u"VexlanFoneF1_V1.3.zip"_s));
    EXPECT_EQ(screen->FileName, api->ISODir() + u"VexlanFoneF1_V1.3.zip"_s);
    EXPECT_EQ(screen->Md5Passado, api->ItemMd5);
    EXPECT_TRUE(clearedBefore);
    EXPECT_EQ(title, u"Baixando Imagem"_s);
    EXPECT_TRUE(lastPass);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.uploads(), 1) << "the run was ended once";
}

TEST(MainProcess, ThePlainHttpFamilySkipsAFileThatIsAlreadyComplete)
{
    Confirmed run;
    run.wizard.execute(u"UPDATE Devices SET chipsetId = 40 WHERE id = 1"_s);
    run.start();
    run.placeFirmware(1);
    run.confirm(1);
    EXPECT_EQ(run.shown, (QStringList{u"TDrvInstall"_s, u"TExtFiles"_s}));
    EXPECT_EQ(run.requestsOf(u"VexlanFoneF1_V1.3.zip"_s).size(), 1);
    EXPECT_TRUE(run.events().contains(u"firmware baixado e descomprimido com sucesso"_s));
    EXPECT_FALSE(run.ended());
}

} // namespace
