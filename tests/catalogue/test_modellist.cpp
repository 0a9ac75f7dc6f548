// The model list and the picture cache, in the assistant's main window.
#include "system/catalogue/UformCacheImg.h"
#include "system/catalogue/core/udm.h"
#include "system/catalogue/productpicture.h"
#include "system/catalogue/uformSelectModel.h"
#include "system/controller/uVxUtil.h"
#include "system/startup/uprincipal.h"
#include "system/wizard/uFsTsystem.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "tests/support/labeltexts.h"
#include "tests/support/testserver.h"
#include "tests/support/wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QTransform>
#include <QUrl>

#include <chrono>
#include <ostream>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QSize &size, std::ostream *os)
{
    *os << size.width() << " x " << size.height();
}

using namespace Qt::Literals::StringLiterals;
using rq::test::Wizard;

namespace {

const QString PhoneSql =
    u"Select * from Devices where systemtype=0 and mastermodelid<>999 order by description"_s;

// The wizard on the model list of the phones, chosen on the device-type page.
void openPhoneList(Wizard &wizard)
{
    wizard.showPage(wizard.forms().FsTsystem);
    QTest::mouseClick(wizard.forms().FsTsystem->Image1, Qt::LeftButton);
    ASSERT_EQ(wizard.page(), wizard.forms().FSModel);
}

QStringList captions(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

QPoint centreOf(const QListWidget *list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

int currentId(Forms &forms)
{
    return forms.dm->devicesid.AsInteger();
}

// What a query of the catalogue gives in one column, in its order.
QStringList column(Forms &forms, const QString &sql, const QString &name)
{
    rq::db::Query query(forms.dm->adoConnBase);
    query.SetSQL(sql);
    query.Open();
    QStringList values;
    for (query.First(); !query.Eof(); query.Next())
        values << query.FieldByName(name).AsString();
    return values;
}

void typeSuffix(TFSModel *list, const QString &text)
{
    QTest::mouseClick(list->radical, Qt::LeftButton); // going into the box empties it
    EXPECT_EQ(list->radical->text(), QString());
    QTest::keyClicks(list->radical, text);
    QTest::keyClick(list->radical, Qt::Key_Return);
}

} // namespace

TEST(ModelList, ListsTheRowsOfTheChosenTypeInTheirOrderButNever158)
{
    Wizard wizard;
    wizard.start();
    openPhoneList(wizard);
    Forms &forms = wizard.forms();
    const QListWidget *list = forms.FSModel->Liview;

    QStringList expected = column(forms, PhoneSql, u"description"_s);
    expected.removeAll(u"Vexlan Mira M6 Pro"_s); // id 158
    EXPECT_EQ(captions(list), expected);
    EXPECT_FALSE(captions(list).contains(u"Vexlan Kotor 7 Beta"_s)) << "master model 999";
    EXPECT_TRUE(forms.dm->devices.Eof()) << "the list leaves the query past its last row";

    // Nothing is cached: every model shows the placeholder, at the size of its item.
    for (int row = 0; row < list->count(); ++row) {
        const QPixmap picture = list->item(row)->data(Qt::DecorationRole).value<QPixmap>();
        EXPECT_FALSE(picture.isNull()) << row;
        EXPECT_LE(picture.width(), TFSModel::ItemSize.width());
    }
    const QFont caption = list->item(0)->font();
    EXPECT_EQ(caption.family(), rq::look::TextFamily);
    EXPECT_EQ(caption.pointSize(), 7);
    EXPECT_TRUE(caption.bold());
    // Four items of 160 x 200 to a row.
    EXPECT_EQ(list->visualItemRect(list->item(0)).size(), TFSModel::ItemSize);
    EXPECT_EQ(centreOf(list, 4).x(), centreOf(list, 0).x());
    EXPECT_GT(centreOf(list, 4).y(), centreOf(list, 3).y());
    EXPECT_EQ(centreOf(list, 1).x() - centreOf(list, 0).x(), 160 + 5);
}

TEST(ModelList, TheSuffixBoxLooksUpTheLastFiveCharacters)
{
    Wizard wizard;
    wizard.execute(u"INSERT INTO devicesRadical (radical, Iddevice) VALUES ('AB12', 30), ('XY1', 40), "
                   u"('TV043', 1001)"_s);
    wizard.start();
    struct Case
    {
        const char16_t *typed;
        int chosen; // 0: nothing happens
    };
    const Case cases[] = {
        {u"M6P58", 158},    // never listed, but chosen by its suffix
        {u"1234K5L22", 22}, // nine characters: the last five
        {u"AB12", 30},      // four: looked up whole
        {u"XY1", 0},        // three: nothing, although the suffix exists
        {u"QQQQQ", 0},      // no such suffix
        {u"TV043", 0},      // a TV's suffix is not among the phones
    };
    Forms &forms = wizard.forms();
    for (const Case &c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        SCOPED_TRACE(typed.toStdString());
        openPhoneList(wizard);
        typeSuffix(forms.FSModel, typed);
        if (c.chosen) {
            EXPECT_EQ(wizard.page(), forms.acceptcontract);
            EXPECT_EQ(currentId(forms), c.chosen);
        } else {
            EXPECT_EQ(wizard.page(), forms.FSModel);
            EXPECT_EQ(forms.FSModel->radical->text(), typed) << "the text stays as typed";
        }
    }
    EXPECT_TRUE(wizard.app.modals.messages().isEmpty()) << "no case shows a message";
}

TEST(ModelList, PointingAtAModelMakesTheFirstRowOfItsNameCurrentAndAClickConfirmsIt)
{
    Wizard wizard;
    wizard.execute(
        u"INSERT INTO Devices (id, masterModelId, description, url_firmware, deviceSku, url_picture, "
        u"chipsetId, systemType) VALUES (23, 21, 'Vexlan Kotor 5', '/quelmora/firmwares/K5b.zip', "
        u"'KTR5B', '/quelmora/images/kotor5b.jpg', 1, 0)"_s);
    wizard.start();
    openPhoneList(wizard);
    Forms &forms = wizard.forms();
    QListWidget *list = forms.FSModel->Liview;
    const QStringList names = captions(list);
    const int first = int(names.indexOf(u"Vexlan Kotor 5"_s)),
              second = int(names.lastIndexOf(u"Vexlan Kotor 5"_s));
    ASSERT_NE(first, second);
    const QStringList ids = column(forms, PhoneSql, u"id"_s);
    const QStringList descriptions = column(forms, PhoneSql, u"description"_s);
    const int firstId = ids.at(descriptions.indexOf(u"Vexlan Kotor 5"_s)).toInt();

    QTest::mouseMove(list->viewport(), centreOf(list, first));
    EXPECT_EQ(currentId(forms), firstId);
    QTest::mouseMove(list->viewport(), centreOf(list, int(names.indexOf(u"Vexlan Kotor 7"_s))));
    EXPECT_EQ(currentId(forms), 21);
    QTest::mouseMove(list->viewport(), centreOf(list, second));
    EXPECT_EQ(currentId(forms), firstId) << "either item of the name gives the first row";
    rq::test::saveScreenshot(forms.fp, u"wizard-model-list-pointer"_s);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(list, second));
    EXPECT_EQ(wizard.page(), forms.acceptcontract);
    EXPECT_EQ(currentId(forms), firstId);
}

TEST(ModelList, AClickWithoutAPointerMoveConfirmsTheModelClicked)
{
    Wizard wizard;
    wizard.start();
    openPhoneList(wizard);
    Forms &forms = wizard.forms();
    QListWidget *list = forms.FSModel->Liview;
    // Right after the list is built the query stands on its last row; a click that no
    // pointer move announced (a touch) must not confirm that one.
    const QPointF at = centreOf(list, 0);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(list->viewport(), &event);
    }
    EXPECT_EQ(wizard.page(), forms.acceptcontract);
    EXPECT_EQ(forms.dm->devicesdescription.AsString(), list->item(0)->text());
}

TEST(ModelList, HelpPanelWhileThePointerIsOverTheBoxOrTheIconAndBackToTheDeviceTypes)
{
    Wizard wizard;
    wizard.start();
    openPhoneList(wizard);
    TFSModel *page = wizard.forms().FSModel;
    const QString hint = u"Insira o radical do produto e pressione enter"_s;
    EXPECT_FALSE(page->iradical->isVisible());
    for (QWidget *over : {static_cast<QWidget *>(page->radical), static_cast<QWidget *>(page->Image1)}) {
        QTest::mouseMove(over);
        EXPECT_TRUE(page->iradical->isVisible());
        EXPECT_FALSE(page->Liview->isVisible());
        EXPECT_EQ(page->radical->text(), hint) << "pointing at the box is not going into it";
        if (over == page->Image1)
            rq::test::saveScreenshot(wizard.forms().fp, u"wizard-model-help"_s);
        QTest::mouseMove(page, page->Label1->geometry().center());
        EXPECT_FALSE(page->iradical->isVisible());
        EXPECT_TRUE(page->Liview->isVisible());
    }
    QTest::mouseClick(page->Image4, Qt::LeftButton);
    EXPECT_EQ(wizard.page(), wizard.forms().FsTsystem);
}

TEST(PictureCache, ListsEveryRowWhosePictureIsMissingAndNothingOnceAllAreCached)
{
    Wizard wizard;
    // A second row with the picture of another: listed once for each row.
    wizard.execute(
        u"INSERT INTO Devices (id, masterModelId, description, url_picture, chipsetId, systemType) "
        u"SELECT 24, 21, 'Vexlan Kotor 7 Plus', url_picture, 1, 0 FROM Devices WHERE id = 21"_s);
    wizard.start();
    Forms &forms = wizard.forms();
    TUAPI *api = forms.UAPI;
    // Before a device type was chosen: every row of the catalogue, of every type.
    ASSERT_TRUE(api->PrecacheImgs());
    EXPECT_EQ(forms.Img->aprodutosurl,
              column(forms, u"Select * from Devices order by description"_s, u"url_picture"_s));
    EXPECT_TRUE(forms.dm->devices.Eof());

    wizard.cacheAllPictures();
    EXPECT_FALSE(api->PrecacheImgs());
    EXPECT_TRUE(forms.Img->aprodutosurl.isEmpty());
}

TEST(PictureCache, TheDialogFetchesEachMissingPictureOnceAndClosesItself)
{
    rq::test::TestServer server;
    Wizard wizard;
    wizard.execute(u"UPDATE Devices SET url_picture = '/quelmora/images/sumiu.jpg' WHERE id = 199"_s);
    wizard.execute(
        u"INSERT INTO Devices (id, masterModelId, description, url_picture, chipsetId, systemType) "
        u"SELECT 24, 21, 'Vexlan Kotor 7 Plus', url_picture, 1, 0 FROM Devices WHERE id = 21"_s);
    wizard.fetchFrom(server);
    wizard.start();
    Forms &forms = wizard.forms();
    TUAPI *api = forms.UAPI;
    TImg *dialog = forms.Img;
    ASSERT_TRUE(api->PrecacheImgs());
    const QStringList listed = dialog->aprodutosurl;

    // One picture arrives slowly, so the dialog can be seen at work.
    const int slow = int(listed.indexOf(server.url(u"/quelmora/images/mira_m2.jpg"_s)));
    ASSERT_GE(slow, 0);
    server.pace(u"/quelmora/images/mira_m2.jpg"_s, 2048, std::chrono::milliseconds(10));
    QTimer look;
    bool seen = false;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const int percent = dialog->progressBar->value();
        if (seen || dialog->aContador != slow || percent <= 0 || percent >= 100)
            return;
        seen = true;
        EXPECT_EQ(dialog->progressoGeral->text(), u"Iniciando: %1/%2"_s.arg(slow + 1).arg(listed.size()));
        EXPECT_EQ(dialog->pos(), forms.fp->pos() + QPoint(forms.fp->panelStage->x(), 40));
        rq::test::saveScreenshot(dialog, u"wizard-picture-cache"_s);
    });
    look.start(1);
    dialog->ShowModal();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->aContador, listed.size());

    for (const QString &url : listed) {
        const QString name = api->ExtractFileNameFromURL(url);
        EXPECT_EQ(QFile::exists(api->ImgDir() + name), name != u"sumiu.jpg"_s) << name.toStdString();
    }
    // Requested with "%20", stored and found under the name with its blanks.
    QFile spaced(api->ImgDir() + u"TV 43 Smart.jpg"_s),
        served(Wizard::demoFiles() + u"/images/TV 43 Smart.jpg"_s);
    ASSERT_TRUE(spaced.open(QIODevice::ReadOnly) && served.open(QIODevice::ReadOnly));
    EXPECT_EQ(spaced.readAll(), served.readAll());
    // The shared picture: checked and fetched once, although listed twice.
    EXPECT_EQ(listed.count(listed.filter(u"kotor7.jpg"_s).value(0)), 2);
    EXPECT_EQ(server.requests(u"/quelmora/images/kotor7.jpg"_s).size(), 2);
    EXPECT_TRUE(wizard.app.modals.messages().isEmpty());

    // What could not be fetched is listed again next time, and only that.
    ASSERT_TRUE(api->PrecacheImgs());
    EXPECT_EQ(dialog->aprodutosurl, QStringList{server.url(u"/quelmora/images/sumiu.jpg"_s)});
}

namespace {

// The wizard against a server of the test's own, with the missing pictures listed.
class PictureCacheTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        wizard.fetchFrom(server);
        wizard.start();
        dialog = forms.Img;
        ASSERT_TRUE(forms.UAPI->PrecacheImgs());
    }

    rq::test::TestServer server;
    Wizard wizard;
    Forms &forms = wizard.forms();
    TImg *dialog = nullptr;
};

} // namespace

TEST_F(PictureCacheTest, PicturesOfUnknownSizeLeaveTheCountAsItStarted)
{
    // Each transfer then only starts (0 %) and ends (100 %), and neither moves the count.
    const QStringList listed = dialog->aprodutosurl;
    ASSERT_GE(listed.size(), 2);
    for (const QString &url : listed)
        server.chunked(QUrl(url).path());

    rq::test::LabelTexts texts({dialog->progressoGeral});
    dialog->ShowModal();
    EXPECT_EQ(texts.of(dialog->progressoGeral),
              (QStringList{QString(), u"Iniciando: 1/%1"_s.arg(listed.size())}));
    EXPECT_EQ(dialog->aContador, listed.size());
    EXPECT_FALSE(forms.UAPI->PrecacheImgs()) << "every picture arrived";
}

TEST_F(PictureCacheTest, TheDialogStaysAliveWhileAPicturesServerHasNotAnsweredYet)
{
    // The server takes the picture's download and says nothing until the test, called by
    // the window's timer meanwhile, lets it answer: the picture then comes on its first
    // try.
    const QString path = QUrl(dialog->aprodutosurl.value(0)).path();
    // The first GET is the URL check.
    rq::test::SilentGet silent(server, path, "picture", 2);
    // Only a frozen window waits this out, and its second try then fetches the picture.
    forms.endpoints.limits.silence = std::chrono::seconds(10);

    bool answered = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!answered && server.requests(path).size() == 2) {
            silent.open();
            answered = true;
        }
    });
    look.start(5);
    dialog->ShowModal();

    EXPECT_TRUE(answered);
    EXPECT_EQ(server.requests(path).size(), 2);
    QFile picture(forms.UAPI->ImgDir() + forms.UAPI->ExtractFileNameFromURL(path));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), QByteArray("picture"));
}

TEST(PictureCache, APictureIsShownWholeAndUprightInsideItsBox)
{
    Wizard wizard;
    wizard.start();
    const TUAPI &api = *wizard.forms().UAPI;
    ASSERT_TRUE(QDir().mkpath(api.ImgDir()));
    // Red on the left half, blue on the right. A turned one is stored lying on its side
    // with the camera's note to turn it upright (orientation 6: a quarter turn clockwise).
    const auto save = [&](const QString &name, QSize size, bool turned) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width() / 2; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        if (turned)
            image = image.transformed(QTransform().rotate(-90));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) &&
                    image.save(&buffer, name.endsWith(u".png"_s) ? "PNG" : "JPG", 95));
        if (turned) {
            static const char exif[] = "\xFF\xE1\x00\x22"
                                       "Exif\0\0MM\x00\x2A\x00\x00\x00\x08\x00\x01"
                                       "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                                       "\x00\x00\x00\x00";
            bytes.insert(2, QByteArray(exif, sizeof(exif) - 1)); // after the start of image
        }
        QFile file(api.ImgDir() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    };
    save(u"square.jpg"_s, {400, 400}, false);
    save(u"wide.png"_s, {400, 200}, false);
    save(u"small.png"_s, {60, 40}, false);
    save(u"turned.jpg"_s, {200, 400}, true);
    QFile broken(api.ImgDir() + u"broken.jpg"_s);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("not a picture") > 0);
    broken.close();

    const QSize box(148, 142);
    const QSize placeholder = rq::gui::productPicture(api, u"/images/missing.jpg"_s, box).size();
    ASSERT_TRUE(placeholder.isValid());
    const struct
    {
        QString url;
        QSize shown;
    } cases[] = {
        {u"/images/square.jpg"_s, {142, 142}},     {u"/images/wide.png"_s, {148, 74}},
        {u"/images/small.png"_s, {148, 98}}, // enlarged to fill the box, as any other
        {u"/images/turned.jpg"_s, {142 / 2, 142}}, {u"/images/broken.jpg"_s, placeholder},
    };
    for (const auto &c : cases) {
        const QImage picture = rq::gui::productPicture(api, c.url, box).toImage();
        EXPECT_EQ(picture.size(), c.shown) << c.url.toStdString();
        if (c.url.contains(u"broken"_s))
            continue;
        // Left red, right blue: upright and not mirrored.
        const int y = picture.height() / 2;
        EXPECT_GT(qRed(picture.pixel(picture.width() / 4, y)), 200) << c.url.toStdString();
        EXPECT_GT(qBlue(picture.pixel(picture.width() * 3 / 4, y)), 200) << c.url.toStdString();
    }
}
