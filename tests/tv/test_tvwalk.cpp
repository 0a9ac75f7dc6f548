// A user's way through the TV branch in the real main window, from the device-type
// page's TV picture to the question whether the TV was updated, on a stick of the test
// world: the models refreshed from the maker's web service, the model found by its
// product code, the stick prepared by the stand-in disk tool and the firmware unpacked
// onto it. Every page is saved as a picture to look at.
#include "platform/drives.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/modalform.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvGetUsb.h"
#include "system/tv/uTvMenuInstruction.h"
#include "system/tv/uTvsGetRadical.h"
#include "system/tv/uTvs_update.h"
#include "system/tv/utvForcadoInstrucoes.h"
#include "system/tv/utvTransferFiles.h"
#include "system/wizard/uFsTsystem.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "tests/support/zipfixture.h"
#include "tests/tv/tvrun.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint64 GiB = 1ull << 30;

void activate(QWidget *window)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

TEST(TvWalk, FromTheTvPictureToTheQuestionWhetherTheTvWasUpdated)
{
    rq::test::TvRun run;
    Forms &forms = run.forms;
    Tfp *main = forms.fp;
    TUAPI *api = forms.UAPI;
    run.setReply(run.demoReply());
    const rq::test::UsbDisk stick = run.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"FERIAS"_s}});
    rq::test::TestWorld::writeFile(stick.volumes[0] + u"/praia.jpg"_s, "old");
    run.onDialog = [&](int dialog) {
        if (QWidget *modal = QApplication::activeModalWidget())
            rq::test::saveScreenshot(modal, u"tv-walk-dialog-%1"_s.arg(dialog));
    };

    rq::test::saveScreenshot(main, u"tv-walk-1-device-type"_s);
    QTest::mouseClick(forms.FsTsystem->Image3, Qt::LeftButton);
    ASSERT_EQ(run.wizard.page(), forms.Tvs_update);
    EXPECT_TRUE(forms.Tvs_update->updater->isActive());
    rq::test::saveScreenshot(main, u"tv-walk-2-refresh"_s);
    // The half second the page waits before its refresh is not waited for.
    forms.Tvs_update->updaterTimer();
    EXPECT_EQ(run.refreshCalls(), 1);
    EXPECT_EQ(run.modalsShown(), QStringList{u"TImg"_s}) << "the TV pictures are fetched";

    TTvsGetRadical *code = forms.TvsGetRadical;
    ASSERT_EQ(run.wizard.page(), code);
    activate(main);
    QTest::mouseClick(code->radical, Qt::LeftButton);
    EXPECT_TRUE(code->radical->text().isEmpty());
    rq::test::typeKeys(u"T43UH"_s);
    rq::test::saveScreenshot(main, u"tv-walk-3-product-code"_s);
    QTest::keyClick(code->radical, Qt::Key_Return);

    Tacceptcontract *confirmation = forms.acceptcontract;
    ASSERT_EQ(run.wizard.page(), confirmation);
    EXPECT_EQ(confirmation->modelo->text(), u"Modelo: Vexlan TV 43 Smart"_s);
    QTest::mouseClick(confirmation->CheckBox1, Qt::LeftButton);
    rq::test::saveScreenshot(main, u"tv-walk-4-confirmation"_s);
    // The firmware is in the firmware folder already: the main process checks its URL,
    // downloads nothing and puts the stick page in place of the confirmation.
    ASSERT_TRUE(run.downloadFirmware());
    QTest::mouseClick(confirmation->avancar, Qt::LeftButton);
    EXPECT_EQ(api->ItemBurnMode, 4);
    EXPECT_EQ(api->ItemChipset, u"Tvs"_s);

    TTvGetUsb *usb = forms.TvGetUsb;
    ASSERT_EQ(run.wizard.page(), usb);
    EXPECT_EQ(usb->cbpendrive->currentText(), u"E:"_s);
    rq::test::saveScreenshot(main, u"tv-walk-5-stick"_s);
    QTest::mouseClick(usb->CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(usb->CheckBox1->isChecked());
    bool pictured = false;
    run.clock.onWait([&](quint32) {
        if (!pictured && usb->AbProgress->isVisible()) {
            pictured = true;
            usb->AbProgress->setValue(24);
            rq::test::saveScreenshot(main, u"tv-walk-6-preparing"_s);
        }
    });
    QTest::mouseClick(usb->BtnAvancar, Qt::LeftButton);
    run.clock.onWait({});
    EXPECT_TRUE(pictured);

    TTvTransferFiles *copy = forms.TvTransferFiles;
    ASSERT_EQ(run.wizard.page(), copy);
    copy->kickoffTimer();
    rq::test::saveScreenshot(main, u"tv-walk-7-copied"_s);
    const rq::drives::Volume e = [] {
        for (const rq::drives::Volume &volume : rq::drives::logicalDrives())
            if (volume.letter == u"E:"_s)
                return volume;
        return rq::drives::Volume();
    }();
    EXPECT_EQ(e.label, u"Vexlan"_s);
    EXPECT_EQ(e.fileSystem, u"FAT32"_s);
    EXPECT_EQ(rq::test::folderTree(e.mountPoint),
              (QStringList{u"VexlanTV43_V7.1_upgrade.bin"_s, u"version.txt"_s}));
    QTest::mouseClick(copy->BtnAvancar, Qt::LeftButton);

    ASSERT_EQ(run.wizard.page(), forms.TvMenuInstruction);
    rq::test::saveScreenshot(main, u"tv-walk-8-menu-instructions"_s);
    run.answer({rq::gui::mrNo});
    QTest::mouseClick(forms.TvMenuInstruction->BtnAvancar, Qt::LeftButton);
    ASSERT_EQ(run.wizard.page(), forms.tvForcadoInstrucoes);
    rq::test::saveScreenshot(main, u"tv-walk-9-forced-instructions"_s);
    run.answer({rq::gui::mrYes});
    QTest::mouseClick(forms.tvForcadoInstrucoes->BtnAvancar, Qt::LeftButton);

    const QString question = u"A atualização do televisor foi realizada com sucesso?"_s;
    EXPECT_EQ(run.messages(), (QStringList{question, question}));
    EXPECT_EQ(forms.Rel->logs().status, u"13"_s);
    EXPECT_EQ(forms.Rel->logs().ultimaacao, u"31"_s);
    EXPECT_TRUE(rq::gui::applicationTerminated());
}

} // namespace
