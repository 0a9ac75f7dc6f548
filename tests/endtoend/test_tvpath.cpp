// A TV the whole way: the wizard from the welcome page to the device-type page's TV
// picture in the real main window, the TV models refreshed from the demo maker server,
// the model found by its product code and confirmed, the main process fetching its
// firmware from the server and putting the stick page in place, the stick of the test
// world prepared by the stand-in disk tool and filled, the instructions, and each answer
// to the question whether the TV was updated; the run's row at the server.
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "system/tv/core/tvstick.h"
#include "system/tv/uTvGetUsb.h"
#include "system/tv/uTvMenuInstruction.h"
#include "system/tv/uTvsGetRadical.h"
#include "system/tv/uTvs_update.h"
#include "system/tv/utvForcadoInstrucoes.h"
#include "system/tv/utvTransferFiles.h"
#include "system/wizard/uFsTsystem.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "tests/endtoend/demorun.h"
#include "tests/support/zipfixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <ostream>

using namespace Qt::Literals::StringLiterals;
using rq::test::DemoRun;

namespace {

const QString kQuestion = u"A atualização do televisor foi realizada com sucesso?"_s;

struct Outcome
{
    const char *name;
    QList<int> answers; // to the question, on the menu page and then the forced one
    QString status, lastAction;
    bool sorry; // the run ends with the message that the update could not be done
};

void PrintTo(const Outcome &outcome, std::ostream *os)
{
    *os << outcome.name;
}

// From the welcome page to the TV picture, the refresh, the product code T43UH and its
// confirmation; then forward: the main process fetches the firmware and puts the stick
// page in place.
void confirmTheTv43(DemoRun &run)
{
    run.startAtWelcome();
    run.walkToDeviceType();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Forms &forms = run.forms();
    QTest::mouseClick(forms.FsTsystem->Image3, Qt::LeftButton);
    ASSERT_EQ(run.wizard.page(), forms.Tvs_update);
    forms.Tvs_update->updaterTimer(); // its half second is not waited for
    ASSERT_EQ(run.wizard.page(), forms.TvsGetRadical);
    forms.TvsGetRadical->radical->setText(u"T43UH"_s);
    QTest::keyClick(forms.TvsGetRadical->radical, Qt::Key_Return);
    ASSERT_EQ(run.wizard.page(), forms.acceptcontract);
    EXPECT_EQ(forms.acceptcontract->modelo->text(), u"Modelo: Vexlan TV 43 Smart"_s);
    QTest::mouseClick(forms.acceptcontract->CheckBox1, Qt::LeftButton);
    run.forward();
}

class TvPath : public ::testing::TestWithParam<Outcome>
{
};

TEST_P(TvPath, FromTheTvPictureToTheAnswerWhetherTheTvWasUpdated)
{
    const Outcome outcome = GetParam();
    DemoRun run;
    const rq::test::UsbDisk stick = run.wizard.app.world.plugUsbDisk({{8ull << 30, u"FAT32"_s, u"FERIAS"_s}});
    QList<int> answers = outcome.answers;
    run.messageAnswer = [&](const QString &message) {
        return message == kQuestion && !answers.isEmpty() ? answers.takeFirst() : int(rq::gui::mrOk);
    };
    confirmTheTv43(run);
    ASSERT_FALSE(HasFatalFailure());
    Forms &forms = run.forms();

    // The firmware came from the server: no driver or tool screen for a TV.
    EXPECT_EQ(run.shown, QStringList{u"TDownloadMultipart"_s});
    TTvGetUsb *usb = forms.TvGetUsb;
    ASSERT_EQ(run.wizard.page(), usb);
    EXPECT_EQ(usb->cbpendrive->currentText(), u"E:"_s);
    QTest::mouseClick(usb->CheckBox1, Qt::LeftButton);
    QTest::mouseClick(usb->BtnAvancar, Qt::LeftButton);

    TTvTransferFiles *copy = forms.TvTransferFiles;
    ASSERT_EQ(run.wizard.page(), copy);
    copy->kickoffTimer();
    EXPECT_EQ(rq::test::folderTree(stick.volumes[0]),
              (QStringList{u"VexlanTV43_V7.1_upgrade.bin"_s, u"version.txt"_s}));
    QTest::mouseClick(copy->BtnAvancar, Qt::LeftButton);

    ASSERT_EQ(run.wizard.page(), forms.TvMenuInstruction);
    QTest::mouseClick(forms.TvMenuInstruction->BtnAvancar, Qt::LeftButton);
    if (outcome.answers.size() > 1) {
        ASSERT_EQ(run.wizard.page(), forms.tvForcadoInstrucoes);
        QTest::mouseClick(forms.tvForcadoInstrucoes->BtnAvancar, Qt::LeftButton);
    }

    const QStringList messages = run.wizard.app.modals.messages();
    EXPECT_EQ(messages.count(kQuestion), outcome.answers.size());
    EXPECT_EQ(messages.last().startsWith(u"Que pena"_s), outcome.sorry) << messages.last().toStdString();
    EXPECT_EQ(forms.Rel->logs().status, outcome.status);
    EXPECT_EQ(forms.Rel->logs().ultimaacao, outcome.lastAction);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.rowsReceived(), 1) << run.protocol().toStdString();
    run.expectRow();
}

TEST(TvPathWithoutAStick, TheUserWhoTriesNoMoreEndsTheRunWithItsCodeAtTheServer)
{
    DemoRun run;
    // No stick is plugged in: the question whether to look again is answered no.
    confirmTheTv43(run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(run.shown, (QStringList{u"TDownloadMultipart"_s, u"TFmessage"_s}));
    EXPECT_EQ(run.errorCode(), u"012"_s);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.rowsReceived(), 1) << run.protocol().toStdString();
    run.expectRow();
}

TEST(TvPathWithAStickPulledOut, TheRunEndsWithTheStickNotPreparedAndItsCodeAtTheServer)
{
    DemoRun run;
    rq::test::TestWorld &world = run.wizard.app.world;
    const rq::test::UsbDisk stick = world.plugUsbDisk({{8ull << 30, u"FAT32"_s, u"FERIAS"_s}});
    confirmTheTv43(run);
    ASSERT_FALSE(HasFatalFailure());
    Forms &forms = run.forms();
    ASSERT_EQ(run.wizard.page(), forms.TvGetUsb);

    // Out during the wait after the first script.
    bool pulled = false;
    run.wizard.app.clock.onWait([&](quint32) {
        if (!pulled && forms.UAPI->ExitCode == 0 &&
            QFile::exists(forms.UAPI->hiddenDir() + u"DiskPartRest1.txt"_s)) {
            pulled = true;
            world.unplugUsbDisk(stick);
        }
    });
    QTest::mouseClick(forms.TvGetUsb->CheckBox1, Qt::LeftButton);
    QTest::mouseClick(forms.TvGetUsb->BtnAvancar, Qt::LeftButton);
    run.wizard.app.clock.onWait({});

    EXPECT_TRUE(pulled);
    EXPECT_EQ(run.wizard.app.modals.messages().last(), rq::core::StickNotPreparedText);
    EXPECT_EQ(run.errorCode(), u"013"_s);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.rowsReceived(), 1) << run.protocol().toStdString();
    run.expectRow();
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, TvPath,
    ::testing::Values(
        Outcome{"UpdatedAfterTheMenu", {rq::gui::mrYes}, u"12"_s, u"30"_s, false},
        Outcome{"UpdatedAfterTheForcedWay", {rq::gui::mrNo, rq::gui::mrYes}, u"13"_s, u"31"_s, false},
        Outcome{"NotUpdated", {rq::gui::mrNo, rq::gui::mrNo}, u"14"_s, u"31"_s, true}),
    [](const ::testing::TestParamInfo<Outcome> &o) { return std::string(o.param.name); });

} // namespace
