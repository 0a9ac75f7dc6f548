/*
 * Draws a 400 by 400 product picture. productPicture fills a radial backdrop, then picks a device
 * drawer by family number; any family without its own case is drawn as a smartphone. Each drawer
 * lays down a flat shadow, a metal body with a gold rim and a screen. The screen's wallpaper takes
 * its hue from a hash of the description, and a pale glare goes over it. framedScreen bundles
 * body, wallpaper and glare for screens that are plain rectangles inside a bezel, while the
 * smartphone clips its rounded screen itself. wallpaper and shadow restore the painter after their
 * clips and transforms, but other steps leave pen and brush set, so each step sets its own before
 * drawing.
 */
#include "tools/catalogue/pictures.h"

#include "system/controller/core/devicefamilies.h"
#include "system/resources/look.h"
#include "tools/catalogue/demofiles.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

using namespace Qt::Literals::StringLiterals;

namespace rq::catalogue {

namespace {

// Side of the square image in pixels. The drawers use absolute coordinates that assume this size
// and centre their devices on x = 200.
constexpr int Size = 400;
using rq::look::Gold;
const QColor Graphite(38, 42, 50);

// The screen's wallpaper: a deep blue sweep with a gold arc, its hue after the model.
void wallpaper(QPainter &p, const QRectF &screen, const QString &description, bool withClock)
{
    // The hue is 200 plus the description's hash modulo 40, so one description always gets one hue
    // and models of a family differ by a few degrees. The middle stop adds 10 more.
    const int hue = 200 + int(rq::catalogue::stableHash(description) % 40);
    QLinearGradient sky(screen.topLeft(), screen.bottomRight());
    sky.setColorAt(0, QColor::fromHsv(hue, 180, 120));
    sky.setColorAt(0.6, QColor::fromHsv(hue + 10, 200, 60));
    sky.setColorAt(1, rq::look::Page);
    p.fillRect(screen, sky);

    // The clip keeps the oversized arc ellipse and the text on the screen, off the bezel. The
    // restore at the end undoes the clip, pen and font.
    p.save();
    p.setClipRect(screen);
    QPen arc(Gold, screen.width() * 0.035);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // The ellipse starts 0.3 widths left of the screen and is 1.6 widths wide, so only its upper
    // curve crosses the lower half of the screen. A 134-wide screen gives an ellipse from left-40
    // to left+174.
    const QRectF circle(screen.left() - screen.width() * 0.3, screen.top() + screen.height() * 0.45,
                        screen.width() * 1.6, screen.height() * 1.1);
    // Qt angles are in sixteenths of a degree: this draws 120 degrees starting at 30,
    // counter-clockwise from three o'clock.
    p.drawArc(circle, 30 * 16, 120 * 16);
    p.setPen(QPen(QColor(255, 255, 255, 60), screen.width() * 0.012));
    // The translucent white arc lies on an ellipse 12 px larger each way and spans 35 to 145
    // degrees, just outside the gold one.
    p.drawArc(circle.adjusted(-12, -12, 12, 12), 35 * 16, 110 * 16);

    QFont brand(rq::look::TextFamily);
    brand.setBold(true);
    // Font sizes scale with the screen width but never go below 8 px. A 134-wide screen gets a 17
    // px brand.
    brand.setPixelSize(std::max(8, int(screen.width() * 0.13)));
    brand.setLetterSpacing(QFont::AbsoluteSpacing, screen.width() * 0.01);
    p.setFont(brand);
    p.setPen(Gold);
    // The brand is bottom-aligned in the screen less 8% of its height, which keeps it just above
    // the lower edge.
    p.drawText(screen.adjusted(0, 0, 0, -screen.height() * 0.08), Qt::AlignHCenter | Qt::AlignBottom,
               u"VEXLAN"_s);
    if (withClock) {
        QFont clock(rq::look::TextFamily);
        clock.setWeight(QFont::Light);
        clock.setPixelSize(std::max(8, int(screen.width() * 0.22)));
        p.setFont(clock);
        p.setPen(rq::look::White);
        p.drawText(screen.adjusted(0, screen.height() * 0.1, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   u"12:30"_s);
    }
    p.restore();
}

void shadow(QPainter &p, const QPointF &centre, qreal width)
{
    // Radial fade from black at alpha 150 in the centre to fully transparent at the rim.
    QRadialGradient g(centre, width / 2);
    g.setColorAt(0, QColor(0, 0, 0, 150));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.save();
    // Scaling y by 0.12 about the centre squashes the circle into a flat ellipse, and the
    // translate pair keeps the centre fixed. A width of 190 gives an ellipse about 190 by 23 px.
    p.translate(centre);
    p.scale(1, 0.12);
    p.translate(-centre);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, width / 2, width / 2);
    p.restore();
}

// A body with a metal gradient and a thin gold rim.
void body(QPainter &p, const QRectF &r, qreal radius)
{
    // The horizontal stops give brighter edges and a darker right side, so the flat rectangle
    // reads as rounded metal.
    QLinearGradient metal(r.topLeft(), r.topRight());
    metal.setColorAt(0, Graphite.lighter(150));
    metal.setColorAt(0.15, Graphite);
    metal.setColorAt(0.85, Graphite.darker(130));
    metal.setColorAt(1, Graphite.lighter(140));
    // Pen and brush stay set after this returns; callers that draw more set their own.
    p.setPen(QPen(Gold, 2));
    p.setBrush(metal);
    p.drawRoundedRect(r, radius, radius);
}

void glare(QPainter &p, const QRectF &screen)
{
    QPainterPath path;
    path.moveTo(screen.topLeft());
    // The glare is a triangle from the top-left corner, across 55% of the top edge and down 45% of
    // the left edge, filled with faint white.
    path.lineTo(screen.left() + screen.width() * 0.55, screen.top());
    path.lineTo(screen.left(), screen.top() + screen.height() * 0.45);
    path.closeSubpath();
    p.fillPath(path, QColor(255, 255, 255, 28));
}

// A body with its screen set in, the wallpaper and glare on it; gives the screen.
QRectF framedScreen(QPainter &p, const QRectF &frame, qreal radius, const QMarginsF &bezel,
                    const QString &description, bool withClock)
{
    body(p, frame, radius);
    const QRectF screen = frame.marginsRemoved(bezel);
    wallpaper(p, screen, description, withClock);
    glare(p, screen);
    return screen;
}

void smartphone(QPainter &p, const QString &description)
{
    // The body is 150 by 300 with its centre on x = 200, and the shadow sits 12 px below its
    // bottom at y = 340.
    const QRectF r(125, 40, 150, 300);
    shadow(p, QPointF(200, 352), 190);
    body(p, r, 22); // its screen has round corners: drawn clipped below
    p.fillRect(QRectF(r.right(), 110, 3, 34), Gold.darker(130)); // side keys
    p.fillRect(QRectF(r.right(), 154, 3, 22), Gold.darker(130));
    // The inset is 8 px at the sides and 12 at top and bottom, which leaves a 134 by 276 screen.
    const QRectF screen = r.adjusted(8, 12, -8, -12);
    QPainterPath clip;
    clip.addRoundedRect(screen, 14, 14);
    p.save();
    // wallpaper and glare fill rectangles, so the rounded clip trims them to the screen's corners.
    // The restore drops the clip before the camera dot.
    p.setClipPath(clip);
    wallpaper(p, screen, description, true);
    glare(p, screen);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 10, 14));
    p.drawEllipse(QPointF(r.center().x(), screen.top() + 9), 4.5, 4.5); // front camera
}

void featurePhone(QPainter &p, const QString &description)
{
    const QRectF r(135, 35, 130, 310);
    shadow(p, QPointF(200, 356), 170);
    // The bottom margin is the height minus 28 and 96, which leaves a screen 96 px tall starting
    // 28 below the top: 310 - 28 - 96 = 186 px of bezel below it for the keys.
    const QRectF screen =
        framedScreen(p, r, 26, QMarginsF(14, 28, 14, r.height() - 28 - 96), description, true);

    // Navigation ring and the keypad.
    const QPointF nav(r.center().x(), screen.bottom() + 36);
    p.setPen(QPen(Gold, 2));
    p.setBrush(Graphite.lighter(120));
    p.drawEllipse(nav, 22, 16);
    p.setBrush(Gold.darker(110));
    p.drawEllipse(nav, 7, 6);
    QFont keys(rq::look::TextFamily);
    keys.setBold(true);
    keys.setPixelSize(13);
    p.setFont(keys);
    const QString labels = u"123456789*0#"_s;
    for (int i = 0; i < 12; ++i) {
        // The keys form a 3 by 4 grid, with columns every 34 px and rows every 26 px, starting 26
        // below the ring's centre. For i = 10 ('0'), that is column 1, row 3, and labels.mid(i, 1)
        // is its character.
        const QRectF key(r.left() + 16 + (i % 3) * 34, nav.y() + 26 + (i / 3) * 26, 30, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(Graphite.lighter(135));
        p.drawRoundedRect(key, 7, 7);
        p.setPen(rq::look::White);
        p.drawText(key, Qt::AlignCenter, labels.mid(i, 1));
    }
}

void tablet(QPainter &p, const QString &description)
{
    const QRectF r(80, 45, 240, 300);
    shadow(p, QPointF(200, 356), 290);
    framedScreen(p, r, 18, QMarginsF(14, 16, 14, 16), description, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 10, 14));
    // The dot sits 8 px below the top, in the middle of the 16 px top bezel.
    p.drawEllipse(QPointF(r.center().x(), r.top() + 8), 3, 3);
}

void television(QPainter &p, const QString &description)
{
    const QRectF panel(30, 80, 340, 205);
    shadow(p, QPointF(200, 328), 300);
    // Stand: two slim feet.
    p.setPen(Qt::NoPen);
    p.setBrush(Graphite.lighter(120));
    // Each foot is a slanted quadrilateral from the panel's lower edge down to y = 318. Drawing
    // the feet first lets the panel's gold rim lie over the joints.
    for (const qreal x : {80.0, 320.0}) {
        QPainterPath foot;
        foot.moveTo(x, panel.bottom());
        foot.lineTo(x - 22, 318);
        foot.lineTo(x - 14, 318);
        foot.lineTo(x + 6, panel.bottom());
        p.drawPath(foot);
    }
    // The television gets no clock, and its 12 px bottom bezel holds the power light 5 px above
    // the edge.
    framedScreen(p, panel, 4, QMarginsF(6, 6, 6, 12), description, false);
    p.setBrush(Gold);
    p.drawEllipse(QPointF(panel.center().x(), panel.bottom() - 5), 2.5, 2.5); // power light
}

void notebook(QPainter &p, const QString &description)
{
    const QRectF lid(70, 70, 260, 170);
    shadow(p, QPointF(200, 300), 360);
    framedScreen(p, lid, 10, QMarginsF(10, 10, 10, 14), description, true);

    // The keyboard deck, seen from the front.
    QPainterPath deck;
    // The deck is a trapezoid: 4 px wider than the lid at the hinge and 40 px wider at y = 292,
    // giving the perspective of a deck seen from the front.
    deck.moveTo(lid.left() - 4, lid.bottom());
    deck.lineTo(lid.right() + 4, lid.bottom());
    deck.lineTo(lid.right() + 40, 292);
    deck.lineTo(lid.left() - 40, 292);
    deck.closeSubpath();
    QLinearGradient metal(0, lid.bottom(), 0, 292);
    metal.setColorAt(0, Graphite.lighter(150));
    metal.setColorAt(1, Graphite.darker(120));
    p.setPen(QPen(Gold, 2));
    p.setBrush(metal);
    p.drawPath(deck);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 14, 18, 200));
    for (int row = 0; row < 4; ++row) {
        const qreal y = lid.bottom() + 6 + row * 10;
        // Each lower row spreads 9 px further out on both sides to follow the trapezoid. Row 0
        // spans 248 px, so each of its 14 cells is about 17.7 px, and each key is drawn 2 px
        // narrower to leave gaps.
        const qreal spread = 4 + row * 9;
        const qreal left = lid.left() + 10 - spread;
        const qreal width = (lid.width() - 20 + 2 * spread) / 14;
        for (int k = 0; k < 14; ++k)
            p.drawRect(QRectF(left + k * width + 1, y, width - 2, 7));
    }
    p.setBrush(QColor(12, 14, 18, 120));
    // The touchpad sits from y = 282 to 289, just inside the deck's bottom edge at 292.
    p.drawRoundedRect(QRectF(170, 282, 60, 7), 2, 2); // touchpad edge
}

} // namespace

QImage productPicture(int family, const QString &description)
{
    // RGB32 carries no alpha, and the backdrop fill below covers every pixel before anything else
    // is drawn.
    QImage image(Size, Size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The backdrop is centred a little above the middle, at y = 168, with a radius of 300, and
    // lightens the page colour towards its centre.
    QRadialGradient backdrop(QPointF(Size / 2.0, Size * 0.42), Size * 0.75);
    backdrop.setColorAt(0, rq::look::Page.lighter(190));
    backdrop.setColorAt(0.55, rq::look::Page.lighter(120));
    backdrop.setColorAt(1, rq::look::Page);
    p.fillRect(image.rect(), backdrop);

    // Any family number without a case below falls to the default and is drawn as a smartphone.
    switch (family) {
    case rq::core::RockchipFamily:
        tablet(p, description);
        break;
    case rq::core::TvFamily:
        television(p, description);
        break;
    case rq::core::FeaturePhoneFamily:
        featurePhone(p, description);
        break;
    case rq::core::NotebookFamily:
        notebook(p, description);
        break;
    default:
        smartphone(p, description);
        break;
    }
    return image;
}

} // namespace rq::catalogue
