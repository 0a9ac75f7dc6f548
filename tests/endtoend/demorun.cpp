/*
 * Drives one demo run through the wizard in the main window by clicking and typing into its pages,
 * asserting after each step which page is shown. The base run gets the demo maker server's
 * endpoints, and the timers follow the app's virtual clock. The order of calls is startAtWelcome,
 * then walkToDeviceType or walkToConfirmation, then forward. Protocol, error code and row count
 * are read as they stand when asked.
 */
#include "tests/endtoend/demorun.h"

#include "system/catalogue/uformSelectModel.h"
#include "system/report/UProtocolo.h"
#include "system/selfupdate/UupdateSystem.h"
#include "system/startup/uprincipal.h"
#include "system/wizard/UdadosClienteEntrada.h"
#include "system/wizard/uFsTsystem.h"
#include "system/wizard/uwelcomemessagge.h"
#include "tests/support/fakeprocess.h"
#include "tools/demoserver/demoserver.h"

#include <QApplication>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {

DemoRun::DemoRun()
    : ConfirmedRun(DemoMaker::server().endpoints())
    , timers(wizard.app.clock)
{
    DemoMaker::separate(wizard.app.clock);
    installSystemTools(wizard.app.world);
}

void DemoRun::startAtWelcome()
{
    start();
    // Fires the self-update check directly instead of waiting for its timer.
    forms().UpdateSystem->updaterTimer();
    ASSERT_EQ(wizard.page(), forms().FWCmsg);
}

void DemoRun::walkToDeviceType()
{
    Forms &f = forms();
    QTest::mouseClick(f.FWCmsg->avancar, Qt::LeftButton);
    ASSERT_EQ(wizard.page(), f.FCliEntry);
    TFCliEntry *client = f.FCliEntry;
    client->cpf->setText(u"52998224725"_s);
    client->nome->setText(u"Ana Souza"_s);
    client->telefone->setText(u"(11) 98765-4321"_s);
    client->email->setText(u"ana.souza@vexlan.com.br"_s);
    QTest::mouseClick(client->avancar, Qt::LeftButton);
    ASSERT_EQ(wizard.page(), f.FsTsystem);
}

void DemoRun::walkToConfirmation(const QString &serialSuffix)
{
    Forms &f = forms();
    walkToDeviceType();
    // An ASSERT inside walkToDeviceType only returns from that helper, so its fatal failure must
    // be checked here before clicking on.
    if (::testing::Test::HasFatalFailure())
        return;
    QTest::mouseClick(f.FsTsystem->Image1, Qt::LeftButton);
    ASSERT_EQ(wizard.page(), f.FSModel);
    f.FSModel->radical->setText(serialSuffix);
    QTest::keyClick(f.FSModel->radical, Qt::Key_Return);
    ASSERT_EQ(wizard.page(), f.acceptcontract);
    QTest::mouseClick(f.acceptcontract->CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(f.acceptcontract->CheckBox1->isChecked());
}

void DemoRun::forward()
{
    QTest::mouseClick(forms().acceptcontract->avancar, Qt::LeftButton);
}

QString DemoRun::protocol()
{
    return forms().Ptr->GetProtocol();
}

QString DemoRun::errorCode()
{
    return forms().Ptr->GetCodigoErro();
}

qsizetype DemoRun::rowsReceived()
{
    // Counts the server's rows carrying the protocol shown right now.
    return DemoMaker::rowsOf(protocol());
}

void DemoRun::expectRow()
{
    DemoMaker::expectRow(protocol());
}

} // namespace rq::test
