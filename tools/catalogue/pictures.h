#pragma once

#include <QImage>
#include <QString>

namespace rq::catalogue {

// A product shot of a catalogue model in the assistant's colours (the stage's dark
// blue, the titles' gold): a smartphone, a feature phone, a tablet, a TV or a
// notebook, after the model's family. The model's name varies the screen's picture, so
// models of one family do not look alike. Needs a QGuiApplication (fonts).
QImage productPicture(int family, const QString &description);

} // namespace rq::catalogue
