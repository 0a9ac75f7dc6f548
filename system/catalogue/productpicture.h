#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class TUAPI;

namespace rq::gui {

// The picture of a catalogue model as the pages show it: its copy in the picture cache,
// or the placeholder "noimg.jpg" of the program folder while the cache lacks it (or
// holds something that is not a picture). Scaled to fit `box`, keeping its proportions;
// a null pixmap when neither can be read.
QPixmap productPicture(const TUAPI &api, const QString &pictureUrl, const QSize &box);

} // namespace rq::gui
