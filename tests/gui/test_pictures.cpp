// The forms' pictures: a form that is made but never shown holds none of them; showing
// or rendering it gives each its picture at its size.

#include "system/gui/controls.h"
#include "system/gui/drawing.h"
#include "system/gui/screenparts.h"
#include "system/resources/art.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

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
