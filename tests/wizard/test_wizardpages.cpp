// The welcome, client-data, device-type and confirmation pages, in the assistant's
// main window.
#include "platform/registry.h"
#include "system/catalogue/UformCacheImg.h"
#include "system/catalogue/core/udm.h"
#include "system/catalogue/uformSelectModel.h"
#include "system/controller/uVxUtil.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvsGetRadical.h"
#include "system/tv/uTvs_update.h"
#include "system/wizard/UdadosClienteEntrada.h"
#include "system/wizard/uFsTsystem.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "system/wizard/uwelcomemessagge.h"
#include "tests/support/wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using rq::test::Wizard;

namespace {

// The wizard on the confirmation page of the catalogue row `id`, chosen among the
// models of `systemType` as the page before would have made it current.
void confirmationOf(Wizard &wizard, int systemType, int id)
{
    Forms &forms = wizard.forms();
    // Type 2 is chosen through Image3, and any other value falls back to Image1. The device-type
    // test pairs Image3 with type 2 and Image1 with type 0.
    wizard.showPage(forms.FsTsystem);
    rq::gui::ImageButton *type = systemType == 2 ? forms.FsTsystem->Image3 : forms.FsTsystem->Image1;
    // A real click, so the page's own handler filters the catalogue to the chosen type.
    QTest::mouseClick(type, Qt::LeftButton);
    // Locate makes row id the current row of the filtered devices query. It fails when that id is
    // not among the chosen type's models.
    ASSERT_TRUE(forms.dm->devices.Locate(u"id"_s, id));
    // The confirmation page is then shown directly, skipping the model list, so it works from the
    // row Locate made current.
    wizard.showPage(forms.acceptcontract);
}

} // namespace

TEST(Welcome, AsksForTheClientDataOnceAndShowsNoDialogWhenEveryPictureIsCached)
{
    Wizard wizard;
    wizard.start();
    Forms &forms = wizard.forms();
    // Every picture is cached beforehand, so no download dialog is expected; the last check
    // confirms this through modalsShown.
    wizard.cacheAllPictures();
    wizard.showPage(forms.FWCmsg);
    rq::test::saveScreenshot(forms.fp, u"wizard-welcome"_s);

    // On this first pass there is no client data stored yet, so Next leads to the client-data
    // page.
    QTest::mouseClick(forms.FWCmsg->avancar, Qt::LeftButton);
    EXPECT_EQ(wizard.page(), forms.FCliEntry) << "no client data stored yet";

    // Stores client data as the client-data page would. The name is later expected back from
    // ItemclientName.
    forms.UAPI->WriteRegistryClientInfo(u"12345678901"_s, u"Ana"_s, QString(), QString());
    wizard.showPage(forms.FWCmsg);
    QTest::mouseClick(forms.FWCmsg->avancar, Qt::LeftButton);
    EXPECT_EQ(wizard.page(), forms.FsTsystem);
    EXPECT_EQ(forms.UAPI->ItemclientName(), u"Ana"_s) << "the stored data is loaded for the report";
    // No modal was shown on either pass.
    EXPECT_TRUE(wizard.modalsShown().isEmpty());
}

TEST(ClientData, CpfTakesDigitsOnlyAndHandsTheFocusOnAfterTheEleventh)
{
    Wizard wizard;
    wizard.start();
    TFCliEntry *page = wizard.forms().FCliEntry;
    wizard.showPage(page);
    // Showing the page puts the focus on the CPF field and records status 9 and last action 25 in
    // the report log.
    ASSERT_EQ(QApplication::focusWidget(), page->cpf);
    EXPECT_EQ(wizard.forms().Rel->logs().status, u"9"_s);
    EXPECT_EQ(wizard.forms().Rel->logs().ultimaacao, u"25"_s);

    // Written as printed on the card: the dots and the dash do not go in.
    rq::test::typeKeys(u"123.456.789-01"_s);
    // Only the eleven digits remain, and reaching the eleventh moves the focus to the name field.
    EXPECT_EQ(page->cpf->text(), u"12345678901"_s);
    EXPECT_EQ(QApplication::focusWidget(), page->nome);
    EXPECT_EQ(page->nome->text(), QString());

    // The test clicks back into the field and moves the cursor to the end before typing two more
    // digits.
    QTest::mouseClick(page->cpf, Qt::LeftButton);
    page->cpf->end(false);
    rq::test::typeKeys(u"99"_s);
    // The field takes twelve characters: the first extra digit is kept, the second is dropped, and
    // the focus no longer moves on.
    EXPECT_EQ(page->cpf->text(), u"123456789019"_s) << "a twelfth digit, then nothing more";
    EXPECT_EQ(QApplication::focusWidget(), page->cpf);

    page->cpf->clear();
    rq::test::typeKeys(u"123"_s);
    // Return moves the focus on even with only three digits, and the short CPF is left as it was
    // typed.
    QTest::keyClick(page->cpf, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), page->nome);
    EXPECT_EQ(page->cpf->text(), u"123"_s);
    rq::test::saveScreenshot(wizard.forms().fp, u"wizard-client-data"_s);
}

TEST(ClientData, AnEmptyOrValidEmailIsStoredAndABadOneStaysWithTheMessage)
{
    // An address whose domain has no dot is refused. An empty address and a dotted one are both
    // stored.
    const std::pair<QString, bool> cases[] = {
        {u"ana@vexlan"_s, false},
        {QString(), true},
        {u"ana.souza@vexlan.com.br"_s, true},
    };
    for (const auto &[email, stored] : cases) {
        SCOPED_TRACE(email.toStdString());
        Wizard wizard;
        wizard.start();
        Forms &forms = wizard.forms();
        TFCliEntry *page = forms.FCliEntry;
        wizard.showPage(page);
        // typeKeys goes to the focused widget, which is the CPF field, and the eleventh digit
        // hands the focus on. The other fields are typed into directly.
        rq::test::typeKeys(u"12345678901"_s);
        QTest::keyClicks(page->nome, u"Ana Souza"_s);
        QTest::keyClicks(page->telefone, u"(11) 98765-4321"_s);
        QTest::keyClicks(page->email, email);
        // Next checks the email before anything is written to the registry.
        QTest::mouseClick(page->avancar, Qt::LeftButton);

        rq::Registry registry;
        registry.openKey(u"SOFTWARE\\RaverizivaQuelmora\\ClientData"_s, true);
        if (stored) {
            EXPECT_EQ(wizard.page(), forms.FsTsystem);
            EXPECT_EQ(registry.readString(u"Cpf"_s), u"12345678901"_s);
            EXPECT_EQ(registry.readString(u"Nome"_s), u"Ana Souza"_s);
            EXPECT_EQ(registry.readString(u"Telefone"_s), u"(11) 98765-4321"_s);
            EXPECT_EQ(registry.readString(u"Email"_s), email);
            EXPECT_TRUE(wizard.app.modals.messages().isEmpty());
        } else {
            // On a refused email the page stays, the only message is about the email format, and
            // no Cpf value exists.
            EXPECT_EQ(wizard.page(), page);
            EXPECT_EQ(wizard.app.modals.messages(),
                      QStringList{u"Email em formato incorreto, favor verificar"_s});
            EXPECT_FALSE(registry.valueExists(u"Cpf"_s)) << "nothing is written";
            EXPECT_EQ(page->nome->text(), u"Ana Souza"_s) << "what was typed stays";
        }
    }
}

TEST(DeviceType, EachPictureNarrowsTheCatalogueToItsType)
{
    Wizard wizard;
    wizard.start();
    Forms &forms = wizard.forms();
    TFsTsystem *page = forms.FsTsystem;
    wizard.showPage(page);
    rq::test::saveScreenshot(forms.fp, u"wizard-device-type"_s);
    // Only Image1 and Image3 are visible. The click handlers of the hidden Image2 and Image4 are
    // still called directly below.
    EXPECT_TRUE(page->Image1->isVisible());
    EXPECT_TRUE(page->Image3->isVisible());
    EXPECT_FALSE(page->Image2->isVisible());
    EXPECT_FALSE(page->Image4->isVisible());

    struct Case
    {
        int type;
        void (TFsTsystem::*choose)();
        rq::gui::PageForm *next;
    };
    // Types 0, 1 and 3 lead to the model list; type 2 leads to the TV update page.
    const Case cases[] = {
        {0, &TFsTsystem::Image1Click, forms.FSModel},
        {1, &TFsTsystem::Image2Click, forms.FSModel},
        {2, &TFsTsystem::Image3Click, forms.Tvs_update},
        {3, &TFsTsystem::Image4Click, forms.FSModel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The page is shown again on every round, because each choice moves the wizard away from
        // it.
        wizard.showPage(page);
        (page->*c.choose)();
        EXPECT_EQ(forms.UAPI->systemTypeSelected, c.type);
        EXPECT_EQ(wizard.page(), c.next);
        rq::db::Query &devices = forms.dm->devices;
        QStringList names;
        // Walks the filtered query. Every row must be of the chosen type, and for types 0 and 1 no
        // row may have masterModelId 999.
        for (devices.First(); !devices.Eof(); devices.Next()) {
            names << forms.dm->devicesdescription.AsString();
            EXPECT_EQ(forms.dm->devicessystemType.AsInteger(), c.type);
            if (c.type < 2) {
                EXPECT_NE(forms.dm->devicesmasterModelId.AsInteger(), 999);
            }
        }
        // The descriptions must already come out sorted.
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(names, sorted);
        // Only types 0 and 2 are required to have models; the lists for types 1 and 3 may be
        // empty.
        if (c.type == 0 || c.type == 2) {
            EXPECT_FALSE(names.isEmpty());
        }
    }
}

TEST(Confirmation, CopiesTheChosenRowIntoTheControllerAndSetsTheProtocol)
{
    Wizard wizard;
    wizard.start();
    Forms &forms = wizard.forms();
    TUAPI *api = forms.UAPI;
    // Catalogue row 21 among the models of type 0.
    confirmationOf(wizard, 0, 21);
    Tacceptcontract *page = forms.acceptcontract;
    EXPECT_EQ(page->modelo->text(), u"Modelo: Vexlan Kotor 7"_s);
    // Nothing is cached: the placeholder, inside the picture's frame.
    const QPixmap picture = page->ImgDispositivo->pixmap();
    ASSERT_FALSE(picture.isNull());
    // The placeholder is expected at 330 by 330 pixels.
    EXPECT_EQ(picture.size(), QSize(330, 330));
    rq::test::saveScreenshot(forms.fp, u"wizard-confirmation"_s);

    // The md5 is read from the current row before the click, so it can be compared with the
    // controller's copy afterwards.
    const QString md5 = forms.dm->devicesmd5.AsString();
    QTest::mouseClick(page->CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(page->CheckBox1->isChecked());
    // The click goes on into the main process; what the page set is looked at when the
    // main process shows its first screen, and every screen is closed at once.
    QString errorCode, operationType, log, chipset;
    // The sentinel means no screen has appeared yet. The handler uses it to record the state at
    // the first screen only.
    QStringList messages{u"<no screen>"_s};
    // Every modal is answered with mrOk at once. Only the first call copies the error code,
    // operation type, log, chipset and messages, because later screens may change them.
    wizard.app.modals.answerWith([&](QWidget *) {
        if (messages == QStringList{u"<no screen>"_s}) {
            errorCode = forms.Ptr->GetCodigoErro();
            operationType = forms.Ptr->GetTipoOperacao();
            log = forms.Rel->logs().log;
            chipset = forms.Rel->logs().Chipset;
            messages = wizard.app.modals.messages();
        }
        return int(rq::gui::mrOk);
    });
    QTest::mouseClick(page->avancar, Qt::LeftButton);

    // The controller fields all come from row 21: model, code, image path under ImgDir, firmware
    // link, burn mode, chipset, product type, md5 and id.
    EXPECT_EQ(api->ItemModelo, u"Vexlan Kotor 7"_s);
    EXPECT_EQ(api->ItemCodigo, u"KTR07"_s);
    EXPECT_EQ(api->ItemnomeImg, api->ImgDir() + u"kotor7.jpg"_s);
    EXPECT_TRUE(api->ItemIsoLink.endsWith(u"/quelmora/firmwares/Kotor7_SPD_V4.1.zip"_s));
    EXPECT_EQ(api->ItemBurnMode, 1);
    EXPECT_EQ(api->ItemChipset, u"spreadtrum"_s);
    EXPECT_EQ(api->ItemProductType, u"0"_s);
    EXPECT_EQ(api->ItemMd5, md5);
    EXPECT_EQ(api->ItemProductId, u"21"_s);
    EXPECT_EQ(api->itemId, u"21"_s);
    // ItemIsoPlace is ISODir followed by the firmware file name from ItemIsoLink without its
    // extension.
    EXPECT_EQ(api->ItemIsoPlace, api->ISODir() + u"Kotor7_SPD_V4.1"_s) << "the \".zip\" is gone";
    // When the first screen appears, the protocol holds error code 000 and operation type 01.
    EXPECT_EQ(errorCode, u"000"_s);
    EXPECT_EQ(operationType, u"01"_s);
    EXPECT_EQ(chipset, u"spreadtrum"_s);
    // The page's status "1" and last action "19" are overwritten at once by the main
    // process, whose first line follows the page's.
    EXPECT_TRUE(log.endsWith(u"  -  Dispositivo Escolhido - Vexlan Kotor 7\r\n"_s
                             u"09/03/2026 14:05:07  -  Verificando Status do Driverspreadtrum\r\n"_s))
        << log.toStdString();
    EXPECT_EQ(forms.dm->devicesid.AsInteger(), 21) << "the confirmed model stays the current row";
    // messages was replaced by the first screen's message list, so empty means that screen carried
    // no message; had no screen appeared, it would still hold the sentinel.
    EXPECT_TRUE(messages.isEmpty());
}

TEST(Confirmation, WithoutTheTermsNothingIsCopiedAndAFeaturePhoneSetsNoChipsetText)
{
    Wizard wizard;
    wizard.start();
    Forms &forms = wizard.forms();
    TUAPI *api = forms.UAPI;
    api->ItemChipset = u"Rockchip"_s; // what an earlier choice left
    confirmationOf(wizard, 0, 1);     // Vexlan Fone F1, family 5
    // Protocol, last action and log are saved to show that Next without the tick changes none of
    // them.
    const QString protocol = forms.Ptr->GetProtocol();
    const QString lastAction = forms.Rel->logs().ultimaacao, log = forms.Rel->logs().log;

    // Next without the terms ticked shows only the terms message and leaves ItemModelo empty.
    QTest::mouseClick(forms.acceptcontract->avancar, Qt::LeftButton);
    EXPECT_EQ(wizard.app.modals.messages(),
              QStringList{u"É necessário aceitar os termos antes de continuar."_s});
    EXPECT_EQ(api->ItemModelo, QString());
    EXPECT_EQ(forms.Ptr->GetProtocol(), protocol);
    EXPECT_EQ(forms.Rel->logs().ultimaacao, lastAction);
    EXPECT_EQ(forms.Rel->logs().log, log);

    QTest::mouseClick(forms.acceptcontract->CheckBox1, Qt::LeftButton);
    QTest::mouseClick(forms.acceptcontract->avancar, Qt::LeftButton);
    EXPECT_EQ(api->ItemModelo, u"Vexlan Fone F1"_s);
    // Burn mode 5 comes from row 1. The chipset keeps the earlier value, because this row sets no
    // chipset text.
    EXPECT_EQ(api->ItemBurnMode, 5);
    EXPECT_EQ(api->ItemChipset, u"Rockchip"_s);
}

TEST(Confirmation, BackLeadsToTheListOrForATvToTheProductCodePageAndTheTermsStayTicked)
{
    Wizard wizard;
    wizard.start();
    Forms &forms = wizard.forms();
    Tacceptcontract *page = forms.acceptcontract;

    wizard.showPage(forms.FsTsystem);
    // Type 0 is chosen with a real click, then the first model is clicked at the centre of its
    // item, which leads to the confirmation page.
    QTest::mouseClick(forms.FsTsystem->Image1, Qt::LeftButton);
    QListWidget *list = forms.FSModel->Liview;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_EQ(wizard.page(), page);
    QTest::mouseClick(page->CheckBox1, Qt::LeftButton);
    // Image2 acts as the back button here; for a phone it returns to the model list.
    QTest::mouseClick(page->Image2, Qt::LeftButton);
    EXPECT_EQ(wizard.page(), forms.FSModel);
    // Choosing the second model returns to the confirmation page, and the tick is still there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(wizard.page(), page);
    EXPECT_TRUE(page->CheckBox1->isChecked());

    // Next comes a TV, row 1001 among the models of type 2. For it, back leads to the product-code
    // page instead of the list.
    confirmationOf(wizard, 2, 1001);
    EXPECT_EQ(page->modelo->text(), u"Modelo: Vexlan TV 43 Smart"_s);
    QTest::mouseClick(page->Image2, Qt::LeftButton);
    EXPECT_EQ(wizard.page(), forms.TvsGetRadical);
}
