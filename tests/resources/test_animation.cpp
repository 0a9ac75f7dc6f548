// The instruction animations: our GIF writer reads back as it was written, and every
// animation the build compiled in plays at its size.
#include "system/resources/art.h"
#include "tools/animation/framescript.h"
#include "tools/animation/gifwriter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;
using rq::animation::GifFrame;

namespace {

// Reads every frame of an in-memory GIF and converts each to RGB32, so that `==` can compare it
// with the RGB32 source images. After each frame it records the reader's delay, and after the last
// one the loop count.
QList<QImage> decode(const QByteArray &gif, QList<int> *delays = nullptr, int *loops = nullptr)
{
    QBuffer buffer;
    buffer.setData(gif);
    QImageReader reader(&buffer, "gif");
    QList<QImage> frames;
    for (QImage frame; reader.read(&frame);) {
        frames.append(frame.convertToFormat(QImage::Format_RGB32));
        if (delays)
            delays->append(reader.nextImageDelay());
    }
    if (loops)
        *loops = reader.loopCount();
    return frames;
}

// Largest per-channel difference over all pixels of `a`; `b` must be at least as large. For
// example, reds of 100 and 120 with equal green and blue give 20.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

// 500 ms of `first`, then 300 and 200 of the same `second`: the repeat merges into 300 + 200 =
// 500, hence delays `{500, 500}`.
TEST(GifWriter, FramesOfFewColoursReadBackExactlyWithTheirDelays)
{
    QImage first(64, 48, QImage::Format_RGB32);
    first.fill(Qt::white);
    QImage second = first;
    QPainter(&second).fillRect(10, 12, 20, 8, QColor(205, 154, 51));
    // Noise over the whole frame, in 200 colours: enough codes to fill the compressor's
    // table more than once.
    QImage noise(256, 192, QImage::Format_RGB32);
    // A fixed seed keeps the noise the same on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(int(random.bounded(200)), 16, 50));

    QList<int> delays;
    int loops = 0;
    const QList<QImage> back =
        decode(rq::animation::encodeGif({{first, 500}, {second, 300}, {second, 200}}), &delays, &loops);
    ASSERT_EQ(back.size(), 2) << "a frame that changes nothing lengthens the one before";
    EXPECT_EQ(back[0], first);
    EXPECT_EQ(back[1], second);
    EXPECT_EQ(delays, (QList<int>{500, 500}));
    EXPECT_NE(loops, 0) << "it plays again and again";

    const QList<QImage> noisy = decode(rq::animation::encodeGif({{noise, 100}}));
    ASSERT_EQ(noisy.size(), 1);
    EXPECT_EQ(noisy[0], noise);
}

TEST(GifWriter, FramesOfManyColoursComeBackClose)
{
    // Red rises across 300 columns and green falls by 4 a row (from 255 to 19), far more than 256
    // colours, so only closeness within 20 per channel is asked.
    QImage gradient(300, 60, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 299, 255 - y * 4, 128));
    const QList<QImage> back = decode(rq::animation::encodeGif({{gradient, 100}}));
    ASSERT_EQ(back.size(), 1);
    EXPECT_LE(largestDifference(back[0], gradient), 20);

    // An empty list, and frames of different sizes (300×60 beside 10×10), both give an empty
    // result.
    EXPECT_TRUE(rq::animation::encodeGif({}).isEmpty());
    EXPECT_TRUE(
        rq::animation::encodeGif({{gradient, 100}, {QImage(10, 10, QImage::Format_RGB32), 100}}).isEmpty());
}

TEST(FrameScript, AFrameShowsItsLayersWhereItSaysAndHidesTheOthers)
{
    rq::animation::FrameScript script;
    QString error;
    // Lines give a delay then layers, each optionally `name@x,y`; `#` starts a comment and leading
    // spaces are allowed.
    ASSERT_TRUE(rq::animation::parseFrameScript(
        u"# comment\nsize 40 30\n500 a b@5,-2\n  250  b # b alone\n"_s, script, error))
        << error.toStdString();
    EXPECT_EQ(script.size, QSize(40, 30));
    ASSERT_EQ(script.frames.size(), 2);
    EXPECT_EQ(script.frames[0].delayMs, 500);
    // `layers[1]` is `b` of the first frame, with offset (5,-2).
    EXPECT_EQ(script.frames[0].layers[1].offset, QPoint(5, -2));

    const QByteArray svg =
        R"svg(<svg><rect/><g class="layer" id="a"><rect/></g><g id="b" class="layer"/></svg>)svg";
    // Only `g` elements of class `layer` count, in document order, whatever the order of their
    // attributes.
    EXPECT_EQ(rq::animation::layersOf(svg), (QStringList{u"a"_s, u"b"_s}));
    QByteArray out;
    // In the second frame only `b` shows: `a` gets `display="none"` as its first attribute and `b`
    // is left as written.
    ASSERT_TRUE(rq::animation::frameSvg(svg, script.frames[1], out, error));
    EXPECT_EQ(
        out,
        R"svg(<svg><rect/><g display="none" class="layer" id="a"><rect/></g><g id="b" class="layer"/></svg>)svg");
    ASSERT_TRUE(rq::animation::frameSvg(svg, script.frames[0], out, error));
    EXPECT_TRUE(out.contains(R"svg(<g transform="translate(5,-2)" id="b")svg"));

    // Failing cases: a size with one number, no frame lines, a delay that is not a number, no size
    // line, an offset with one coordinate. Each must also set an error text.
    for (const QString &bad : {u"size 40\n500 a"_s, u"size 40 30\n"_s, u"size 40 30\nfast a"_s, u"500 a"_s,
                               u"size 40 30\n500 a@1"_s}) {
        EXPECT_FALSE(rq::animation::parseFrameScript(bad, script, error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(rq::animation::frameSvg(svg, {100, {{u"c"_s, {}}}}, out, error)) << "no layer c";
    // A layer that already carries a `transform` is refused.
    EXPECT_FALSE(rq::animation::frameSvg(R"svg(<g class="layer" id="a" transform="scale(2)"/>)svg", {100, {}},
                                         out, error));
}

// Every frame is also written out, so that a person can look at the animations.
TEST(Animations, EachPlaysItsFramesAtItsSize)
{
    // Registered before `:/art` is listed.
    rq::art::registerPictures();
    const QString folder = qEnvironmentVariable("RQ_BUILD_DIR") + u"/screenshots/animations/"_s;
    QDir().mkpath(folder);
    int animations = 0;
    QDirIterator it(u":/art"_s, {u"*.gif"_s}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        // Everything before the first dot of the file name.
        const QString name = path.section(u'/', -1).section(u'.', 0, 0);
        SCOPED_TRACE(name.toStdString());
        ++animations;
        QMovie movie(path);
        ASSERT_TRUE(movie.isValid());
        EXPECT_GT(movie.frameCount(), 3);
        QList<QImage> frames;
        for (int i = 0; i < movie.frameCount(); ++i) {
            ASSERT_TRUE(movie.jumpToFrame(i));
            frames.append(movie.currentImage().convertToFormat(QImage::Format_RGB32));
            // Frames are saved with a two-digit index, so frame 3 of `x` becomes `x-03.png`.
            frames.last().save(folder + u"%1-%2.png"_s.arg(name).arg(i, 2, 10, QChar(u'0')));
        }
        EXPECT_FALSE(frames.first().isNull());
        for (const QImage &frame : std::as_const(frames))
            EXPECT_EQ(frame.size(), frames.first().size());
        // Some channel of some pixel must differ by more than 100 between the first and last
        // frames.
        EXPECT_GT(largestDifference(frames.first(), frames.last()), 100) << "the steps look different";
    }
    // At least two GIFs must be found under `:/art`.
    EXPECT_GE(animations, 2);
}
