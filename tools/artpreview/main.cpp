// artpreview <output folder> [scale]
//
// Renders every picture under :/art to <name>.png at its own size (times scale, for a
// closer look at the details), and all of them on one contact sheet. The screens
// themselves are rendered by the screenshot tests. Runs without a display.
#include "platform/runtimefolder.h"
#include "system/resources/art.h"
#include "system/resources/look.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Draws :/art/<name> stretched over a transparent image of `size`, or of the picture's own size
// when `size` is empty; a picture that fails to load gives a null image.
QImage render(const QString &name, QSize size = {})
{
    QSvgRenderer svg(QStringLiteral(":/art/") + name);
    if (!svg.isValid())
        return {};
    // This also catches scales that round to nothing: 100 × 100 at 0.001 becomes 0 × 0 and renders
    // at 100 × 100.
    if (size.isEmpty())
        size = svg.defaultSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

// Every picture on one sheet, each fitted into a cell and named below it.
QImage contactSheet(const QStringList &names)
{
    const int cell = 250, label = 22, columns = 5;
    // Rounds up: 12 pictures make 3 rows and a 1250 × 816 sheet; no pictures make an image with no
    // rows, which fails to save.
    const int rows = (int(names.size()) + columns - 1) / columns;
    QImage sheet(columns * cell, rows * (cell + label), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(rq::look::Page);
    QPainter painter(&sheet);
    QFont font(rq::look::TextFamily);
    font.setPixelSize(12);
    painter.setFont(font);
    for (int i = 0; i < names.size(); ++i) {
        const QRect box((i % columns) * cell, (i / columns) * (cell + label), cell, cell);
        QSvgRenderer svg(QStringLiteral(":/art/") + names[i]);
        QSize size = svg.defaultSize();
        // Only pictures wider or taller than the cell less 16 pixels shrink, keeping their shape;
        // smaller ones keep their own size.
        if (size.width() > cell - 16 || size.height() > cell - 16)
            size.scale(cell - 16, cell - 16, Qt::KeepAspectRatio);
        const QRect target(QPoint(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2),
                           size);
        svg.render(&painter, target);
        painter.setPen(QColor(143, 165, 193));
        // The label strip starts on the cell's last row, since box.bottom() is top + 249.
        painter.drawText(QRect(box.left(), box.bottom(), cell, label), Qt::AlignCenter, names[i]);
    }
    return sheet;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    rq::env::provideRuntimeFolder();
    QGuiApplication app(argc, argv);
    const double scale = argc == 3 ? QByteArray(argv[2]).toDouble() : 1.0;
    if (argc < 2 || argc > 3 || scale <= 0) {
        std::fprintf(stderr, "usage: artpreview <output folder> [scale]\n");
        return 2;
    }
    rq::art::registerPictures();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "artpreview: cannot create %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    QStringList names;
    QDirIterator it(QStringLiteral(":/art"), {QStringLiteral("*.svg")}, QDir::Files);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        names << file.fileName();
        // A picture that fails to load makes render return a null image, which is counted as a
        // failure.
        const QSize size = QSvgRenderer(file.filePath()).defaultSize();
        const QImage image = render(file.fileName(), (QSizeF(size) * scale).toSize());
        const QString target = out.filePath(file.completeBaseName() + QStringLiteral(".png"));
        if (image.isNull() || !image.save(target)) {
            std::fprintf(stderr, "artpreview: %s failed\n", qPrintable(file.fileName()));
            ++failures;
        }
    }
    // Sorted because the iterator's order is not fixed, so the sheet's layout is the same from run
    // to run.
    names.sort();
    if (!contactSheet(names).save(out.filePath(QStringLiteral("folha_de_contato.png"))))
        ++failures;
    // 1 when any picture or the sheet failed; usage errors return 2 above.
    return failures == 0 ? 0 : 1;
}
