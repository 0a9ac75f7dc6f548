// The forms' pictures: a form that is made but never shown holds none of them; showing
// or rendering it gives each its picture at its size.

#include "system/gui/controls.h"
#include "system/gui/drawing.h"
#include "system/gui/screenparts.h"
#include "system/resources/art.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>

using namespace Qt::Literals::StringLiterals;

namespace {

QImage imageOf(const QLabel *label)
{
    return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage art(const QString &name, QSize size)
{
    return rq::gui::artPixmap(name, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// First in this program, so that nothing before it has read a picture another way. A
// picture's loading maps none of the machine's image-format plugins (nor the libraries
// behind them), and one without a see-through pixel comes without an alpha channel,
// as the window paints it: neither is converted or probed for before the first window.
TEST(Pictures, LoadWithoutProbingOrConversion)
{
    rq::art::registerPictures();
    EXPECT_FALSE(rq::gui::artPixmap(u"fundo_principal"_s, QSize(1022, 638)).isNull());
    EXPECT_FALSE(rq::gui::artPixmap(u"btn_fechar"_s, QSize(32, 32)).isNull());
    ASSERT_TRUE(rq::gui::picturesDrawnFromSvg().isEmpty());
    QFile maps(u"/proc/self/maps"_s);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/imageformats/"));

    const auto stored = [](const QString &picture) {
        QImageReader reader(u":/art/rendered/"_s + picture + u".png"_s, "png");
        reader.setAutoDetectImageFormat(false);
        return reader.imageFormat();
    };
    EXPECT_EQ(stored(u"fundo_principal@1022x638"_s), QImage::Format_RGB32);
    EXPECT_EQ(stored(u"btn_fechar@32x32"_s), QImage::Format_ARGB32);
}

TEST(Pictures, AreMadeWhenTheirFormIsShownOrRendered)
{
    rq::art::registerPictures();
    const QRect bar(0, 0, 735, 70);
    const QRect button(20, 10, 160, 40);
    for (const bool render : {false, true}) {
        SCOPED_TRACE(render ? "rendered" : "shown");
        QWidget form;
        form.resize(735, 592);
        QLabel *picture = rq::gui::addPicture(&form, bar, u"barra_inferior"_s);
        auto *next = new rq::gui::ImageButton(&form, button, u"btn_confirmar"_s);
        next->setArt(u"btn_avancar"_s); // the last art asked for before the showing counts
        QCoreApplication::processEvents();
        EXPECT_TRUE(picture->pixmap().isNull());
        EXPECT_TRUE(next->pixmap().isNull());

        if (render)
            form.grab();
        else
            form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(imageOf(picture), art(u"barra_inferior"_s, bar.size()));
        EXPECT_EQ(imageOf(next), art(u"btn_avancar"_s, button.size()));

        // Once shown, a new picture is there at once.
        form.show();
        next->setArt(u"btn_cancelar"_s);
        EXPECT_EQ(imageOf(next), art(u"btn_cancelar"_s, button.size()));
    }
}

// A form out of sight again holds none of its pictures; shown again, it has them back.
TEST(Pictures, AreGivenBackWhenTheirFormIsHidden)
{
    rq::art::registerPictures();
    const QRect bar(0, 0, 735, 70);
    const QRect button(20, 10, 160, 40);
    QWidget form;
    form.resize(735, 592);
    QLabel *picture = rq::gui::addPicture(&form, bar, u"barra_inferior"_s);
    auto *next = new rq::gui::ImageButton(&form, button, u"btn_avancar"_s);
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(imageOf(picture), art(u"barra_inferior"_s, bar.size()));
        EXPECT_EQ(imageOf(next), art(u"btn_avancar"_s, button.size()));
        form.hide();
        QCoreApplication::processEvents();
        EXPECT_TRUE(picture->pixmap().isNull());
        EXPECT_TRUE(next->pixmap().isNull());
    }
    // A picture asked for out of sight comes with the next showing.
    next->setArt(u"btn_cancelar"_s);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(imageOf(next), art(u"btn_cancelar"_s, button.size()));
}

// A picture partly hidden for good is painted as before where it is in sight, from parts
// that hold only what is in sight.
TEST(Pictures, APictureUnderACoverKeepsWhatIsInSight)
{
    rq::art::registerPictures();
    const QSize size(1022, 638);
    const QRect covered(281, 40, 735, 592);
    QLabel label;
    label.resize(size);
    rq::gui::setArtAround(&label, u"fundo_principal"_s, covered);
    EXPECT_TRUE(label.pixmap().isNull());
    const QImage painted = label.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage whole = art(u"fundo_principal"_s, size);
    ASSERT_EQ(painted.size(), size);
    int compared = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (covered.contains(x, y))
                continue;
            ++compared;
            if (painted.pixel(x, y) != whole.pixel(x, y))
                FAIL() << "differs at " << x << ", " << y;
        }
    }
    EXPECT_EQ(compared, size.width() * size.height() - covered.width() * covered.height());
}
