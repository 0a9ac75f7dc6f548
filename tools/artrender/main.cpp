// rq-artrender <svg folder> <output folder> <name>@<width>x<height>...
//
// Run by the build: draws each picture <svg folder>/<name>.svg at the size given, as
// the forms draw it (transparent ground, Qt's SVG renderer over the whole size), and
// writes it as <output folder>/<name>@<width>x<height>.png (without an alpha channel
// when no pixel is see-through), so that the program loads the pictures its forms show
// instead of drawing them from SVG at every start.
#include "platform/runtimefolder.h"
#include "platform/wholefile.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "rq-artrender: %s\n", why.toLocal8Bit().constData());
    return 1;
}

bool opaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Some pictures hold text, and fonts want a window system; a build has none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    rq::env::provideRuntimeFolder();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: rq-artrender <svg folder> <output folder> <name>@<width>x<height>...\n");
        return 2;
    }
    const QDir pictures(args[0]);
    const QDir out(args[1]);
    if (!QDir().mkpath(out.path()))
        return fail(u"cannot make "_s + out.path());
    static const QRegularExpression entry(QStringLiteral("^([A-Za-z0-9_]+)@([0-9]+)x([0-9]+)$"));
    for (const QString &wanted : args.mid(2)) {
        const QRegularExpressionMatch match = entry.match(wanted);
        if (!match.hasMatch())
            return fail(wanted + u": not <name>@<width>x<height>"_s);
        const QString svgFile = pictures.filePath(match.captured(1) + u".svg"_s);
        QSvgRenderer renderer(svgFile);
        if (!renderer.isValid())
            return fail(svgFile + u": not a picture Qt can draw"_s);
        QImage image(match.captured(2).toInt(), match.captured(3).toInt(),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // A picture with no see-through pixel is kept without its alpha channel: the
        // program then loads it in the format its window paints, with no conversion of
        // every pixel at the start, and draws it without blending.
        if (opaque(image))
            image.convertTo(QImage::Format_RGB32);
        QByteArray png;
        QBuffer buffer(&png);
        const QString pngFile = out.filePath(wanted + u".png"_s);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return fail(pngFile + u": cannot be drawn as a PNG"_s);
        try {
            rq::files::writeWhole(pngFile, png);
        } catch (const rq::files::WriteError &error) {
            return fail(error.message());
        }
    }
    return 0;
}
