/*
 * Reads a frame script line by line into a size and a list of frames, and rewrites the layered SVG
 * text for one frame by inserting an attribute into each layer's start tag. layersOf and frameSvg
 * find layers with the same tag pattern. frameSvg checks every layer the frame names before it
 * writes anything, so on failure `out` is left as it was. Each parser stops at the first problem
 * and puts it in `error`.
 */
#include "tools/animation/framescript.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace rq::animation {

namespace {

// The start tag of a layer; its attributes are read from the tag.
const QRegularExpression &layerTag()
{
    static const QRegularExpression tag(u"<g\\b[^>]*\\bclass=\"layer\"[^>]*>"_s);
    return tag;
}

QString attribute(const QString &tag, const QString &name)
{
    // An absent attribute captures nothing and gives an empty string.
    const QRegularExpression value(u"\\b"_s + name + u"=\"([^\"]*)\""_s);
    return value.match(tag).captured(1);
}

} // namespace

bool parseFrameScript(const QString &text, FrameScript &script, QString &error)
{
    // A failed parse leaves whatever was read before the bad line in `script`.
    script = {};
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Drops everything from the first '#' on; trimming also removes a trailing carriage
        // return.
        const QString line = lines[n].section(u'#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList words = line.split(QRegularExpression(u"\\s+"_s));
        const auto fail = [&](const QString &why) {
            // Line numbers count from 1, blank and comment lines included.
            error = u"line %1: %2"_s.arg(n + 1).arg(why);
            return false;
        };
        if (words[0] == u"size"_s) {
            if (words.size() != 3 || words[1].toInt() <= 0 || words[2].toInt() <= 0)
                return fail(u"size <width> <height>"_s);
            script.size = QSize(words[1].toInt(), words[2].toInt());
            continue;
        }
        bool ok = false;
        Frame frame;
        frame.delayMs = words[0].toInt(&ok);
        if (!ok || frame.delayMs <= 0)
            return fail(u"a frame begins with how many milliseconds it shows"_s);
        for (qsizetype i = 1; i < words.size(); ++i) {
            static const QRegularExpression shape(u"^([A-Za-z_][\\w-]*)(?:@(-?\\d+),(-?\\d+))?$"_s);
            const QRegularExpressionMatch match = shape.match(words[i]);
            if (!match.hasMatch())
                return fail(u"not a layer: "_s + words[i]);
            // An omitted offset captures empty strings, which toInt reads as 0: "120 hand@4,-2
            // arrow" gives hand at (4,-2) and arrow at (0,0).
            frame.layers.append(
                {match.captured(1), QPoint(match.captured(2).toInt(), match.captured(3).toInt())});
        }
        script.frames.append(frame);
    }
    if (script.size.isEmpty() || script.frames.isEmpty()) {
        error = script.size.isEmpty() ? u"the script gives no size"_s : u"the script has no frame"_s;
        return false;
    }
    return true;
}

QStringList layersOf(const QByteArray &svg)
{
    QStringList ids;
    const QString text = QString::fromUtf8(svg);
    for (const QRegularExpressionMatch &match : layerTag().globalMatch(text))
        ids << attribute(match.captured(0), u"id"_s);
    return ids;
}

bool frameSvg(const QByteArray &svg, const Frame &frame, QByteArray &out, QString &error)
{
    const QString text = QString::fromUtf8(svg);
    const QStringList ids = layersOf(svg);
    for (const Layer &layer : frame.layers) {
        if (!ids.contains(layer.id)) {
            error = u"the picture has no layer "_s + layer.id;
            return false;
        }
    }
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch &match : layerTag().globalMatch(text)) {
        const QString tag = match.captured(0);
        const QString id = attribute(tag, u"id"_s);
        // Every layer tag is checked here, whether this frame names it or not.
        if (tag.contains(QRegularExpression(u"\\stransform="_s))) {
            error = u"the layer %1 has a transform of its own"_s.arg(id);
            return false;
        }
        QString added = u" display=\"none\""_s;
        // A layer named twice takes its last entry; one with a zero offset gets nothing added and
        // shows where it is drawn.
        for (const Layer &layer : frame.layers) {
            if (layer.id == id)
                added =
                    layer.offset.isNull()
                        ? QString()
                        : u" transform=\"translate(%1,%2)\""_s.arg(layer.offset.x()).arg(layer.offset.y());
        }
        // capturedStart() + 2 is just past "<g": <g class="layer" id="hand"> with hand@4,-2
        // becomes <g transform="translate(4,-2)" class="layer" id="hand">.
        result += text.mid(done, match.capturedStart() + 2 - done) + added;
        done = match.capturedStart() + 2;
    }
    result += text.mid(done);
    out = result.toUtf8();
    return true;
}

} // namespace rq::animation
