#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

namespace rq::animation {

// An instruction animation as drawn: one SVG picture whose layers (groups marked
// class="layer", each with an id and no transform of its own) are shown frame by frame,
// and a frame script that says which. The script, one entry a line ("#" begins a
// comment):
//   size <width> <height>                 the size of the frames
//   <ms> <layer>[@<dx>,<dy>] ...          a frame: how long it shows, and the layers it
//                                         shows, each moved by dx, dy where given
// What lies outside every layer shows in every frame.
struct Layer
{
    QString id;
    QPoint offset;
};

struct Frame
{
    int delayMs = 0;
    QList<Layer> layers;
};

struct FrameScript
{
    QSize size;
    QList<Frame> frames;
};

// The script of `text`; false with the line and the reason in `error` for a script
// that is not one.
bool parseFrameScript(const QString &text, FrameScript &script, QString &error);

// The ids of the layers `svg` marks, in their order.
QStringList layersOf(const QByteArray &svg);

// `svg` as frame `frame` shows it: the layers it lists moved as it says, every other
// layer hidden. False with the reason in `error` when the frame names a layer the
// picture lacks or a layer carries a transform of its own.
bool frameSvg(const QByteArray &svg, const Frame &frame, QByteArray &out, QString &error);

} // namespace rq::animation
