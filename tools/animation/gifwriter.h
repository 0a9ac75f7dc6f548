#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace rq::animation {

struct GifFrame
{
    QImage image; // opaque; every frame of one animation has the same size
    int delayMs = 100;
};

// The frames as one GIF that loops for ever. All frames share one palette of at most 256
// colours: the frames' own colours when they have no more, else a median cut of them,
// each pixel taking the nearest. Every frame after the first holds only the rectangle
// that changed and leaves the rest as it stood; a frame that changes nothing lengthens
// the one before it. An empty list or frames of different sizes give an empty result.
QByteArray encodeGif(const QList<GifFrame> &frames);

} // namespace rq::animation
