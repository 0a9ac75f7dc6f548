// Runs that end at the main window's close button, whichever page of the wizard or of
// the TV and notebook flows it shows, and the
// runs of the MediaTek model without a flashing flow, which end on the blank page after
// their tools and firmware: the closing sends the run's row once. While a modal screen
// is open it is the application's modal window, which keeps every click from the main
// window and so from its close button.
#include "system/catalogue/uformSelectModel.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/selfupdate/UupdateSystem.h"
#include "system/startup/uformBlankNoBack.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvGetUsb.h"
#include "system/tv/uTvsGetRadical.h"
#include "system/tv/uTvs_update.h"
#include "system/wizard/UdadosClienteEntrada.h"
#include "system/wizard/uFsTsystem.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "system/wizard/uwelcomemessagge.h"
#include "tests/endtoend/demorun.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using rq::test::DemoRun;

namespace {

// A click on the close button, delivered to the main window as the window system does.
void closeMainWindow(DemoRun &run)
{
    Tfp *main = run.forms().fp;
    const QPoint at = main->Bclose->mapTo(main, main->Bclose->rect().center());
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, at);
}

TEST(ClosedRuns, TheCloseButtonOnEachWizardPageEndsTheRunAndSendsItsRowOnce)
{
    struct Case
    {
        const char *page;
        std::function<rq::gui::PageForm *(DemoRun &)> reach;
    };
    const Case cases[] = {
        {"self-update",
         [](DemoRun &run) { return static_cast<rq::gui::PageForm *>(run.forms().UpdateSystem); }},
        {"welcome",
         [](DemoRun &run) {
             run.forms().UpdateSystem->updaterTimer();
             return static_cast<rq::gui::PageForm *>(run.forms().FWCmsg);
         }},
        {"client data",
         [](DemoRun &run) {
             run.forms().UpdateSystem->updaterTimer();
             QTest::mouseClick(run.forms().FWCmsg->avancar, Qt::LeftButton);
             return static_cast<rq::gui::PageForm *>(run.forms().FCliEntry);
         }},
        {"device type",
         [](DemoRun &run) {
             run.forms().UpdateSystem->updaterTimer();
             run.walkToDeviceType();
             return static_cast<rq::gui::PageForm *>(run.forms().FsTsystem);
         }},
        {"model list",
         [](DemoRun &run) {
             run.forms().UpdateSystem->updaterTimer();
             run.walkToDeviceType();
             QTest::mouseClick(run.forms().FsTsystem->Image1, Qt::LeftButton);
             return static_cast<rq::gui::PageForm *>(run.forms().FSModel);
         }},
        {"confirmation",
         [](DemoRun &run) {
             run.forms().UpdateSystem->updaterTimer();
             run.walkToConfirmation(u"WU42R"_s);
             return static_cast<rq::gui::PageForm *>(run.forms().acceptcontract);
         }},
        {"TV product code",
         [](DemoRun &run) {
             run.forms().UpdateSystem->updaterTimer();
             run.walkToDeviceType();
             QTest::mouseClick(run.forms().FsTsystem->Image3, Qt::LeftButton);
             run.forms().Tvs_update->updaterTimer();
             return static_cast<rq::gui::PageForm *>(run.forms().TvsGetRadical);
         }},
        {"TV stick",
         [](DemoRun &run) {
             run.wizard.app.world.plugUsbDisk({{8ull << 30, u"FAT32"_s, u"FERIAS"_s}});
             run.forms().UpdateSystem->updaterTimer();
             run.walkToDeviceType();
             QTest::mouseClick(run.forms().FsTsystem->Image3, Qt::LeftButton);
             run.forms().Tvs_update->updaterTimer();
             run.forms().TvsGetRadical->radical->setText(u"T43UH"_s);
             QTest::keyClick(run.forms().TvsGetRadical->radical, Qt::Key_Return);
             QTest::mouseClick(run.forms().acceptcontract->CheckBox1, Qt::LeftButton);
             run.forward();
             return static_cast<rq::gui::PageForm *>(run.forms().TvGetUsb);
         }},
        {"notebook stick choice",
         [](DemoRun &run) {
             run.forms().UpdateSystem->updaterTimer();
             run.walkToConfirmation(u"NB156"_s);
             run.forward();
             return static_cast<rq::gui::PageForm *>(run.forms().NotebookStep1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        DemoRun run;
        run.start();
        rq::gui::PageForm *page = c.reach(run);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(run.wizard.page(), page);
        EXPECT_EQ(run.rowsReceived(), 0);
        closeMainWindow(run);
        EXPECT_TRUE(run.ended());
        EXPECT_EQ(run.rowsReceived(), 1) << run.protocol().toStdString();
        run.expectRow();
    }
}

TEST(ClosedRuns, AMediaTekModelWithoutAFlowGetsItsToolsAndFirmwareAndStaysOnTheBlankPageUntilClosed)
{
    DemoRun run;
    run.startAtWelcome();
    run.walkToConfirmation(u"M2P40"_s);
    ASSERT_FALSE(HasFatalFailure());
    run.forward();
    EXPECT_EQ(run.shown, (QStringList{u"TDrvInstall"_s, u"TExtFiles"_s, u"TDownloadMultipart"_s}));
    EXPECT_TRUE(
        run.logged({u"Regravador baixado e descomprimido"_s, u"Fazendo download do firmware do produto"_s,
                    u"firmware baixado e descomprimido com sucesso"_s}))
        << run.log().toStdString();
    EXPECT_EQ(run.wizard.page(), run.forms().FBNB);
    EXPECT_FALSE(run.ended());
    EXPECT_EQ(run.rowsReceived(), 0);

    closeMainWindow(run);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.rowsReceived(), 1) << run.protocol().toStdString();
    run.expectRow();
}

TEST(ClosedRuns, WhileAModalScreenIsOpenItBlocksTheMainWindowAndTheRunEndsWhereTheScreenEndsIt)
{
    DemoRun run;
    run.portComes = false; // the run ends at the port screen, given up on
    bool blocking = false;
    run.onShown = [&](const QString &screen) {
        if (screen != u"TFSpdtWork"_s)
            return;
        // The window system takes no input for the other windows, the main window's
        // close button among them, while an application-modal window is open.
        QWindow *modal = run.forms().FSpdtWork->windowHandle();
        blocking = modal && QGuiApplication::modalWindow() == modal &&
                   modal->modality() == Qt::ApplicationModal &&
                   QApplication::activeModalWidget() == run.forms().FSpdtWork;
    };
    run.startAtWelcome();
    run.walkToConfirmation(u"WU42R"_s);
    ASSERT_FALSE(HasFatalFailure());
    run.forward();
    EXPECT_TRUE(blocking);
    EXPECT_EQ(run.lastMessage(), u"Não encontramos o dispositivo"_s);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.rowsReceived(), 1) << run.protocol().toStdString();
    run.expectRow();
}

} // namespace
