// rq-animation <picture.svg> <frames> <output.gif>
//
// Run by the build: renders an instruction animation's frames from its layered picture
// as its frame script says (see framescript.h) and writes them as one looping GIF, the
// form the screens play.
#include "platform/runtimefolder.h"
#include "platform/wholefile.h"
#include "tools/animation/framescript.h"
#include "tools/animation/gifwriter.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "rq-animation: %s\n", why.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The captions are text, and fonts want a window system; a build has none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    rq::env::provideRuntimeFolder();
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: rq-animation <picture.svg> <frames> <output.gif>\n");
        return 2;
    }
    const QString pictureFile = QString::fromLocal8Bit(argv[1]);
    const QString scriptFile = QString::fromLocal8Bit(argv[2]);
    QFile picture(pictureFile), scriptText(scriptFile);
    if (!picture.open(QIODevice::ReadOnly))
        return fail(pictureFile + QStringLiteral(": ") + picture.errorString());
    if (!scriptText.open(QIODevice::ReadOnly))
        return fail(scriptFile + QStringLiteral(": ") + scriptText.errorString());
    const QByteArray svg = picture.readAll();

    rq::animation::FrameScript script;
    QString error;
    if (!rq::animation::parseFrameScript(QString::fromUtf8(scriptText.readAll()), script, error))
        return fail(scriptFile + QStringLiteral(": ") + error);

    QList<rq::animation::GifFrame> frames;
    for (const rq::animation::Frame &frame : std::as_const(script.frames)) {
        QByteArray text;
        if (!rq::animation::frameSvg(svg, frame, text, error))
            return fail(pictureFile + QStringLiteral(": ") + error);
        QSvgRenderer renderer(text);
        if (!renderer.isValid())
            return fail(pictureFile + QStringLiteral(": not a picture Qt can draw"));
        QImage image(script.size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        frames.append({image, frame.delayMs});
    }

    try {
        rq::files::writeWhole(QString::fromLocal8Bit(argv[3]), rq::animation::encodeGif(frames));
    } catch (const rq::files::WriteError &failure) {
        return fail(failure.message());
    }
    return 0;
}
