// The main process's dispatch by device family, for demo models confirmed in the main
// window: each flashing family's screens in order with the unplug request and the tool
// handed over, the success screen, the port screen's end, and the pages where the
// MediaTek download-only, TV and notebook models stop.
#include "system/notebook/uNotebookStep1.h"
#include "system/report/UProtocolo.h"
#include "system/startup/uformBlankNoBack.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvGetUsb.h"
#include "tests/support/confirmedrun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;
using rq::test::ConfirmedRun;
using rq::test::filesOf;
using rq::test::Firmwares;
using rq::test::TestServer;

namespace {

TEST(MainProcess, APortScreenThatFoundNoPortEndsTheRunBeforeAnythingIsUnpacked)
{
    ConfirmedRun run;
    run.portComes = false;
    run.start();
    run.placeFirmware(22);
    run.confirm(22);
    EXPECT_TRUE(run.shown.contains(u"TFSpdtWork"_s));
    EXPECT_FALSE(run.shown.contains(u"TIsoExp"_s));
    EXPECT_FALSE(run.shown.contains(u"TFspdtRew"_s));
    EXPECT_EQ(run.lastMessage(), u"Não encontramos o dispositivo"_s);
    EXPECT_FALSE(QFileInfo::exists(run.api->ISODir() + u"22"_s)) << "nothing was unpacked";
    EXPECT_EQ(run.forms().Ptr->GetCodigoErro(), u"005"_s);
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
    QString place;      // the tool's folder below the tool archives' folder
    QString pluggedAt;  // the screen at whose showing the device is plugged in; empty: before
};

class FamilyDispatch : public ::testing::TestWithParam<Family>
{
};

TEST_P(FamilyDispatch, ShowsTheFamilysScreensInOrderAndTheSuccessScreenAfterAGoodEnd)
{
    const Family family = GetParam();
    ConfirmedRun run;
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
    // The demo archive's stand-in, unpacked where the flashing screen starts it.
    EXPECT_EQ(place, api->SoftRewritersDir() + family.place);
    EXPECT_TRUE(QFileInfo(place + family.name).isExecutable());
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
     u"MediaTekTools/FlashTool/"_s,
     {}},
};

INSTANTIATE_TEST_SUITE_P(MainProcess, FamilyDispatch, ::testing::ValuesIn(Families),
                         [](const ::testing::TestParamInfo<Family> &model) {
                             return "Model" + std::to_string(model.param.id);
                         });

TEST(MainProcess, AMediaTekModelWithoutAFlowStaysOnTheBlankPage)
{
    ConfirmedRun run;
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
        ConfirmedRun run;
        // A stick is there for the stick page to find.
        run.wizard.app.world.plugUsbDisk({{8ull << 30, u"FAT32"_s, u"VEXLAN"_s}});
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

} // namespace
