// A user's way through the wizard in the real main window, by mouse and keyboard: from
// the run's first page over the welcome page, with the product pictures fetched from
// the maker's server, to the confirmation of a demo model. Every page is saved as a
// picture to look at.
#include "system/catalogue/core/udm.h"
#include "system/catalogue/productpicture.h"
#include "system/catalogue/uformSelectModel.h"
#include "system/controller/uVxUtil.h"
#include "system/selfupdate/UupdateSystem.h"
#include "system/startup/uprincipal.h"
#include "system/wizard/UdadosClienteEntrada.h"
#include "system/wizard/uFsTsystem.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "system/wizard/uwelcomemessagge.h"
#include "tests/support/wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

int rowOf(const QListWidget *list, const QString &caption)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == caption)
            return row;
    }
    return -1;
}

} // namespace

TEST(WizardWalk, FromTheWelcomePageToTheConfirmationOfADemoModel)
{
    rq::test::TestServer server;
    rq::test::Wizard wizard;
    wizard.fetchFrom(server);
    wizard.start();
    Forms &forms = wizard.forms();
    Tfp *main = forms.fp;
    TUAPI *api = forms.UAPI;

    // The run's first step: the maker's web service does not answer, so the welcome page
    // follows the self-update page after the message.
    forms.UpdateSystem->updaterTimer();
    ASSERT_EQ(wizard.page(), forms.FWCmsg);
    rq::test::saveScreenshot(main, u"walk-1-welcome"_s);
    QTest::mouseClick(forms.FWCmsg->avancar, Qt::LeftButton);
    EXPECT_EQ(wizard.modalsShown(), (QStringList{u"TFmessage"_s, u"TImg"_s})) << "the pictures were missing";
    EXPECT_FALSE(api->PrecacheImgs()) << "every picture was fetched";

    ASSERT_EQ(wizard.page(), forms.FCliEntry);
    // The window system gives the window back its activation once the dialog is gone.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    TFCliEntry *client = forms.FCliEntry;
    ASSERT_EQ(QApplication::focusWidget(), client->cpf);
    rq::test::typeKeys(u"52998224725"_s);
    rq::test::typeKeys(u"Ana Souza"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    rq::test::typeKeys(u"(11) 98765-4321"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    rq::test::typeKeys(u"ana.souza@vexlan.com.br"_s);
    EXPECT_EQ(client->nome->text(), u"Ana Souza"_s);
    EXPECT_EQ(client->email->text(), u"ana.souza@vexlan.com.br"_s);
    rq::test::saveScreenshot(main, u"walk-2-client-data"_s);
    QTest::mouseClick(client->avancar, Qt::LeftButton);

    ASSERT_EQ(wizard.page(), forms.FsTsystem);
    rq::test::saveScreenshot(main, u"walk-3-device-type"_s);
    QTest::mouseClick(forms.FsTsystem->Image1, Qt::LeftButton);

    ASSERT_EQ(wizard.page(), forms.FSModel);
    QListWidget *list = forms.FSModel->Liview;
    const int mira = rowOf(list, u"Vexlan Mira M6"_s);
    ASSERT_GE(mira, 0);
    // The pictures come from the cache now, not the placeholder.
    const QImage placeholder =
        rq::gui::productPicture(*api, u"sem-foto.jpg"_s,
                                list->item(mira)->data(Qt::DecorationRole).value<QPixmap>().size())
            .toImage();
    EXPECT_NE(list->item(mira)->data(Qt::DecorationRole).value<QPixmap>().toImage(), placeholder);
    const QPoint at = list->visualItemRect(list->item(mira)).center();
    QTest::mouseMove(list->viewport(), at);
    rq::test::saveScreenshot(main, u"walk-4-model-list"_s);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);

    ASSERT_EQ(wizard.page(), forms.acceptcontract);
    Tacceptcontract *confirmation = forms.acceptcontract;
    EXPECT_EQ(confirmation->modelo->text(), u"Modelo: Vexlan Mira M6"_s);
    QTest::mouseClick(confirmation->CheckBox1, Qt::LeftButton);

    // Not that one after all: back, and the model found by its serial number's end.
    QTest::mouseClick(confirmation->Image2, Qt::LeftButton);
    ASSERT_EQ(wizard.page(), forms.FSModel);
    QTest::mouseClick(forms.FSModel->radical, Qt::LeftButton);
    rq::test::typeKeys(u"S/N 0042WU42R"_s);
    rq::test::saveScreenshot(main, u"walk-5-serial-suffix"_s);
    QTest::keyClick(forms.FSModel->radical, Qt::Key_Return);

    ASSERT_EQ(wizard.page(), confirmation);
    EXPECT_EQ(confirmation->modelo->text(), u"Modelo: Vexlan Kotor 7"_s);
    EXPECT_TRUE(confirmation->CheckBox1->isChecked());
    rq::test::saveScreenshot(main, u"walk-6-confirmation"_s);
    QTest::mouseClick(confirmation->avancar, Qt::LeftButton);
    EXPECT_EQ(api->ItemModelo, u"Vexlan Kotor 7"_s);
    EXPECT_EQ(api->ItemChipset, u"spreadtrum"_s);
    EXPECT_EQ(api->ItemnomeImg, api->ImgDir() + u"kotor7.jpg"_s);
    EXPECT_TRUE(QFile::exists(api->ItemnomeImg));
    EXPECT_EQ(wizard.app.modals.messages(),
              QStringList{u"Não foi possível se comunicar com o servidor de atualização"_s});
}
