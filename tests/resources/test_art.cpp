#include "system/resources/art.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <algorithm>
#include <map>

namespace {

QStringList svgWarnings;

void collectSvgWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && QByteArray(context.category ? context.category : "").startsWith("qt.svg"))
        svgWarnings << message;
}

} // namespace

// Every picture parses without a complaint of the SVG module (a broken reference is
// reported there and silently not drawn), uses none of the elements that Qt's SVG Tiny
// renderer skips without a word (filters, clipping, masks, patterns) nor an embedded
// bitmap, names only the two fonts the program registers, has a size of its own and
// paints something at that size; the pictures whose size the screens' layout fixes
// have exactly that size.
TEST(Art, EveryPictureRendersAtItsSize)
{
    rq::art::registerPictures();
    const std::map<QString, QSize> fixed = {
        {QStringLiteral("fundo_principal.svg"), {1022, 638}},
        {QStringLiteral("fundo_pagina.svg"), {735, 592}},
        {QStringLiteral("fundo_dialogo.svg"), {735, 592}},
        {QStringLiteral("caixa_dialogo.svg"), {605, 274}},
        {QStringLiteral("btn_minimizar.svg"), {32, 32}},
        {QStringLiteral("btn_fechar.svg"), {32, 32}},
        {QStringLiteral("btn_confirmar.svg"), {112, 25}},
        {QStringLiteral("btn_cancelar.svg"), {112, 25}},
        {QStringLiteral("btn_fechar_texto.svg"), {112, 25}},
        {QStringLiteral("btn_sim.svg"), {98, 24}},
        {QStringLiteral("btn_nao.svg"), {98, 24}},
    };

    int pictures = 0;
    std::map<QString, QSize> seen;
    QDirIterator it(QStringLiteral(":/art"), {QStringLiteral("*.svg")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.section(QLatin1Char('/'), -1);
        SCOPED_TRACE(name.toStdString());
        ++pictures;

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const char *element : {"<filter", "<clipPath", "<mask", "<pattern", "<image", "<foreignObject"})
            EXPECT_FALSE(text.contains(QLatin1String(element))) << element;
        static const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
        for (const auto &match : family.globalMatch(text))
            EXPECT_TRUE(match.captured(1) == QLatin1String("Roboto") ||
                        match.captured(1) == QLatin1String("Lato"))
                << match.captured(1).toStdString();

        svgWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectSvgWarnings);
        QSvgRenderer svg(path);
        const QSize size = svg.defaultSize();
        QImage image(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            svg.render(&painter);
        }
        qInstallMessageHandler(previous);

        ASSERT_TRUE(svg.isValid());
        EXPECT_TRUE(svgWarnings.isEmpty()) << svgWarnings.join(QLatin1Char('\n')).toStdString();
        ASSERT_FALSE(size.isEmpty());
        seen[name] = size;

        qsizetype painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            painted += std::count_if(line, line + image.width(), [](QRgb p) { return qAlpha(p) > 0; });
        }
        EXPECT_GT(painted, qsizetype(image.width()) * image.height() / 10);
    }
    EXPECT_GT(pictures, 0);
    for (const auto &[name, size] : fixed) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(seen.count(name), 1u);
        EXPECT_EQ(seen[name], size);
    }
}

// What the build rendered for the forms is exactly what the SVG draws at that size, as
// the forms drew it before (the pixels, their transparency included).
TEST(Art, EachRenderedPictureIsItsSvgDrawnAtItsSize)
{
    rq::art::registerPictures();
    static const QRegularExpression entry(QStringLiteral("^([A-Za-z0-9_]+)@([0-9]+)x([0-9]+)\\.png$"));
    int rendered = 0;
    QDirIterator it(QStringLiteral(":/art/rendered"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        const QRegularExpressionMatch match = entry.match(it.fileName());
        ASSERT_TRUE(match.hasMatch());
        ++rendered;
        QSvgRenderer svg(QStringLiteral(":/art/") + match.captured(1) + QStringLiteral(".svg"));
        ASSERT_TRUE(svg.isValid());
        QImage drawn(match.captured(2).toInt(), match.captured(3).toInt(),
                     QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            svg.render(&painter);
        }
        const QImage loaded = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(loaded.size(), drawn.size());
        EXPECT_TRUE(loaded == drawn);
    }
    EXPECT_GT(rendered, 0);
}
