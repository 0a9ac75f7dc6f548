// The TV branch of the wizard up to the confirmation: the catalogue refresh from the
// maker's web service, its question when that fails, and the product-code page.
#include "platform/dataset.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/modalform.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvsGetRadical.h"
#include "system/tv/uTvs_update.h"
#include "system/wizard/uFsTsystem.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "tests/support/dbquery.h"
#include "tests/tv/tvrun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using rq::gui::mrNo;
using rq::gui::mrYes;

namespace {

// The question asked when the refresh fails; Yes continues and No ends the run.
const QString Question = u"Atenção, não foi possível atualizar, gostaria de continuar assim mesmo ?"_s;

// A record of the web service: `count` fields, field 6 `published`, the id 13.
QString record(const QString &code, const QString &id, const QString &published = u"P"_s, int count = 14)
{
    // Fields 0 to 13, with field 6 the published mark and field 13 the id.
    QStringList f = {code,
                     u"Vexlan TV "_s + code,
                     QString(),
                     u"x"_s,
                     u"y"_s,
                     u"04"_s,
                     published,
                     u"/fw/"_s + code + u".zip"_s,
                     QString(),
                     u"forçada"_s,
                     QString(),
                     u"menu"_s,
                     u"0123456789ABCDEF0123456789ABCDEF"_s,
                     id};
    // Longer records are padded with extra fields.
    while (f.size() < count)
        f << u"extra"_s;
    // Shorter ones are cut from the end, so a count of 13 drops the id.
    return f.mid(0, count).join(u'$');
}

class TvRefresh : public ::testing::Test
{
  protected:
    // Counts the TV models, which are the rows with ids above 999. The table name is inserted into
    // the SQL as it is.
    int tvRows(const char *table = "Devices")
    {
        return rq::test::scalar(run.forms.dm->adoConnBase,
                                u"select count(*) from %1 where id>999"_s.arg(QLatin1StringView(table)));
    }

    // Back on the device-type page, as the product-code page's back picture leads.
    void back() { run.forms.TvsGetRadical->Image1Click(); }

    rq::test::TvRun run;
};

TEST_F(TvRefresh, EachPickOfTheTvReplacesTheTvModelsByTheReply)
{
    Forms &forms = run.forms;
    // Each case follows the one before it: `tvModels` is what the catalogue holds after.
    const struct
    {
        const char *what;
        QString reply;
        bool testMode;
        int tvModels;
        bool asks;
    } cases[] = {
        {"one published record", record(u"K55UH"_s, u"1055"_s) + u'#', false, 1, false},
        {"one empty record keeps the model before", u"#"_s, false, 1, true},
        {"its closing # missing", record(u"K55UH"_s, u"1055"_s), false, 0, false},
        {"lower-case p", record(u"K55UH"_s, u"1055"_s, u"p"_s) + u'#', false, 0, false},
        {"lower-case p in test mode", record(u"K55UH"_s, u"1055"_s, u"p"_s) + u'#', true, 1, false},
        {"an empty reply", QString(), false, 0, false},
        {"a published record of 13 fields after a good one",
         record(u"K55UH"_s, u"1055"_s) + u'#' + record(u"K65UH"_s, u"1065"_s, u"P"_s, 13) + u'#', false, 1,
         true},
        {"an empty id among good records",
         record(u"K55UH"_s, u"1055"_s) + u'#' + record(u"K65UH"_s, QString()) + u'#' +
             record(u"K75UH"_s, u"1075"_s) + u'#',
         false, 2, false},
    };
    int calls = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run.setReply(c.reply);
        // Test mode makes the lower-case p count as published.
        forms.UAPI->IsHomologacao = c.testMode;
        // Only messages after this point belong to the current case.
        const qsizetype messages = run.messages().size();
        // Yes is given in advance, in case the question comes up.
        run.answer({mrYes});
        run.chooseTv();
        // Each pick of the TV calls the web service again.
        EXPECT_EQ(run.refreshCalls(), ++calls);
        EXPECT_EQ(tvRows(), c.tvModels);
        EXPECT_EQ(tvRows("mastermodel"), c.tvModels);
        EXPECT_EQ(run.messages().mid(messages), c.asks ? QStringList{Question} : QStringList());
        // Only the TV models are in the query the product-code page looks in.
        EXPECT_EQ(forms.dm->devices.RecordCount(), c.tvModels);
        ASSERT_EQ(run.wizard.page(), forms.TvsGetRadical);
        // Going back puts the test on the device-type page for the next pick.
        back();
        ASSERT_EQ(run.wizard.page(), forms.FsTsystem);
    }
    EXPECT_EQ(forms.Ptr->GetTipoOperacao(), u"02"_s);
    EXPECT_EQ(forms.Rel->logs().status, u"11"_s);
    EXPECT_EQ(forms.Rel->logs().ultimaacao, u"27"_s);
    EXPECT_FALSE(rq::gui::applicationTerminated());
}

TEST_F(TvRefresh, AFailedCallAsksAndYesGoesOnWithTheModelsItHad)
{
    Forms &forms = run.forms;
    const int delivered = tvRows();
    ASSERT_GT(delivered, 0);
    // No reply at all, and the reply "0"; both count as a failed call.
    for (const std::optional<QString> &reply : {std::optional<QString>(), std::optional<QString>(u"0"_s)}) {
        SCOPED_TRACE(reply ? "the reply 0" : "an HTTP error");
        run.setReply(reply);
        const qsizetype messages = run.messages().size();
        run.answer({mrYes});
        run.chooseTv();
        EXPECT_EQ(run.messages().mid(messages), QStringList{Question});
        ASSERT_EQ(run.wizard.page(), forms.TvsGetRadical);
        EXPECT_EQ(tvRows(), delivered);
        EXPECT_EQ(forms.dm->devices.RecordCount(), delivered);
        // A code from the delivered catalogue, found among the kept models.
        forms.TvsGetRadical->radical->setText(u"T43UH"_s);
        forms.TvsGetRadical->radicalKeyPress();
        ASSERT_EQ(run.wizard.page(), forms.acceptcontract);
        EXPECT_EQ(forms.acceptcontract->modelo->text(), u"Modelo: Vexlan TV 43 Smart"_s);
        // Back to the product-code page, then back to the device-type page, ready for the next
        // pick.
        forms.acceptcontract->Image2Click();
        back();
    }
    // One question per failure.
    EXPECT_EQ(run.messages().size(), 2);
}

TEST_F(TvRefresh, NoToTheQuestionEndsTheRunAndKeepsWhatWasStored)
{
    // The middle record has 4 fields, so reading stops there: K55UH is stored and K65UH is never
    // read.
    run.setReply(record(u"K55UH"_s, u"1055"_s) + u"#$$$#"_s + record(u"K65UH"_s, u"1065"_s) + u'#');
    run.answer({mrNo});
    run.chooseTv();
    EXPECT_EQ(run.messages(), QStringList{Question});
    EXPECT_TRUE(rq::gui::applicationTerminated());
    // After No the wizard stays on the refresh page.
    EXPECT_EQ(run.wizard.page(), run.forms.Tvs_update);
    // What was stored before the failure stays.
    EXPECT_EQ(tvRows(), 1);
}

TEST_F(TvRefresh, ACatalogueThatCannotBeChangedStopsTheRefreshAndKeepsItsModels)
{
    const int delivered = tvRows();
    // Without mastermodel the replacement fails.
    run.forms.dm->adoConnBase.Execute(u"drop table mastermodel"_s);
    run.setReply(record(u"K55UH"_s, u"1055"_s) + u'#');
    // The TV picture on the device-type page, which shows the refresh page without running its
    // timer.
    run.forms.FsTsystem->Image3Click();
    EXPECT_THROW(run.forms.Tvs_update->updaterTimer(), rq::db::DatabaseError);
    EXPECT_EQ(run.refreshCalls(), 1);
    EXPECT_EQ(tvRows(), delivered);
    // The refresh of this showing has started: a later tick does not run it again.
    run.forms.Tvs_update->updaterTimer();
    EXPECT_EQ(run.refreshCalls(), 1);
    EXPECT_EQ(run.wizard.page(), run.forms.Tvs_update);
}

TEST_F(TvRefresh, MissingPicturesAreFetchedBeforeTheProductCodePage)
{
    // The demo reply names a picture that does not exist locally.
    run.setReply(run.demoReply());
    run.chooseTv();
    // A single picture download window comes up before the product-code page.
    EXPECT_EQ(run.modalsShown(), QStringList{u"TImg"_s});
    TUAPI *api = run.forms.UAPI;
    EXPECT_TRUE(QFile::exists(api->ImgDir() + u"tv_32_hd.png"_s));
    EXPECT_EQ(run.wizard.page(), run.forms.TvsGetRadical);
}

TEST_F(TvRefresh, TheProductCodeIsLookedUpWholeAndWithItsCase)
{
    Forms &forms = run.forms;
    // The stored code has mixed case, K55uh.
    run.setReply(record(u"K55uh"_s, u"1055"_s) + u'#' + record(u"K65UH"_s, u"1065"_s) + u'#');
    run.chooseTv();
    TTvsGetRadical *page = forms.TvsGetRadical;
    ASSERT_EQ(run.wizard.page(), page);
    const qsizetype before = run.messages().size();

    const struct
    {
        QString typed;
        bool message;
    } misses[] = {{u"K55"_s, false},  {u"K55U"_s, true},      {u"K55UH"_s, true},
                  {u"k55uh"_s, true}, {u"0042K55uh"_s, true}, {u"K55uh "_s, true}};
    QStringList expected;
    for (const auto &miss : misses) {
        SCOPED_TRACE(miss.typed.toStdString());
        page->radical->setText(miss.typed);
        page->BtnAvancarClick();
        if (miss.message)
            expected << u"Radical não encontrado."_s;
        EXPECT_EQ(run.messages().mid(before), expected);
        EXPECT_EQ(run.wizard.page(), page);
    }

    page->radical->setText(u"K55uh"_s);
    // Only the exact code moves on, and the current device becomes 1055.
    page->radicalKeyPress();
    ASSERT_EQ(run.wizard.page(), forms.acceptcontract);
    EXPECT_EQ(forms.dm->devicesid.AsInteger(), 1055);
    EXPECT_EQ(forms.acceptcontract->modelo->text(), u"Modelo: Vexlan TV K55uh"_s);

    // Back from the confirmation the typed code is still there, until the box is entered.
    forms.acceptcontract->Image2Click();
    ASSERT_EQ(run.wizard.page(), page);
    EXPECT_EQ(page->radical->text(), u"K55uh"_s);
    // The window system gives the window back its activation once the dialogs are gone.
    forms.fp->activateWindow();
    // The click below clears the box only once the window is active again.
    ASSERT_TRUE(QTest::qWaitForWindowActive(forms.fp));
    page->setFocus();
    QTest::mouseClick(page->radical, Qt::LeftButton);
    // Clicking into the box clears the typed code.
    EXPECT_EQ(page->radical->text(), QString());
}

} // namespace
