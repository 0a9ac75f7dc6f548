// rq-noimg <output file>
//
// Run by the build: draws "noimg.jpg", the picture the model list and the confirmation
// page show for a model whose product picture is not in the picture cache: the outline
// of a device in the titles' gold with a crossed-out photo on its screen, on the
// stage's dark blue.
#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const QColor StageBlue(16, 31, 50);
const QColor Gold(205, 154, 51);

QImage placeholder()
{
    constexpr int Size = 400;
    QImage image(Size, Size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, Size);
    sky.setColorAt(0, StageBlue.lighter(150));
    sky.setColorAt(1, StageBlue);
    p.fillRect(image.rect(), sky);

    // The device: a rounded body with its screen.
    const QRectF body(130, 50, 140, 280);
    p.setPen(QPen(Gold, 6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, 22, 22);
    const QRectF screen = body.adjusted(16, 30, -16, -40);
    p.setPen(QPen(Gold.darker(140), 3));
    p.drawRoundedRect(screen, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(Gold);
    p.drawEllipse(QPointF(body.center().x(), body.bottom() - 20), 8, 8);

    // A photo on the screen: a sun and two hills, crossed out.
    const QPointF c = screen.center();
    p.setBrush(Gold.lighter(120));
    p.drawEllipse(QPointF(c.x() + 22, c.y() - 34), 11, 11);
    QPainterPath hills;
    hills.moveTo(screen.left() + 10, c.y() + 40);
    hills.lineTo(c.x() - 16, c.y() - 6);
    hills.lineTo(c.x() + 4, c.y() + 18);
    hills.lineTo(c.x() + 22, c.y() + 2);
    hills.lineTo(screen.right() - 10, c.y() + 40);
    hills.closeSubpath();
    p.fillPath(hills, Gold.darker(115));
    QPen cross(QColor(255, 255, 255, 220), 7);
    cross.setCapStyle(Qt::RoundCap);
    p.setPen(cross);
    p.drawLine(QPointF(screen.left() + 12, screen.bottom() - 14),
               QPointF(screen.right() - 12, screen.top() + 14));

    // Its shadow.
    QRadialGradient shade(QPointF(200, 350), 90);
    shade.setColorAt(0, QColor(0, 0, 0, 130));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(QPointF(200, 350), 90, 10);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawn without text, so without fonts: no window system is needed.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: rq-noimg <output file>\n");
        return 2;
    }
    if (!placeholder().save(args.at(1), "JPG", 92)) {
        std::fprintf(stderr, "rq-noimg: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
