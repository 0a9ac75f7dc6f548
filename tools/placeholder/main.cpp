// rq-noimg <output file>
//
// Run by the build: renders the pictures' "Imagem indisponível" card as "noimg.jpg",
// which the model list and the confirmation page show for a model whose product
// picture is not in the picture cache.
#include "platform/runtimefolder.h"
#include "system/resources/art.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    // The card carries a text, and fonts want a window system; a build has none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    rq::env::provideRuntimeFolder();
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: rq-noimg <output file>\n");
        return 2;
    }
    rq::art::registerPictures();
    QSvgRenderer card(QStringLiteral(":/art/sem_imagem.svg"));
    if (!card.isValid()) {
        std::fprintf(stderr, "rq-noimg: the placeholder's picture is missing\n");
        return 1;
    }
    QImage image(card.defaultSize(), QImage::Format_RGB32);
    // The card's own light tone in its round corners: the pages show it on a light frame.
    image.fill(QColor(0xF1, 0xF4, 0xF8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    card.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "JPG", 92)) {
        std::fprintf(stderr, "rq-noimg: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
