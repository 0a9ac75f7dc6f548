#pragma once

#include "system/resources/look.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace rq::gui {

// A label of the forms' look: font family, pixel height, colour, bold.
QLabel *makeLabel(QWidget *parent, const QString &text, const QRect &geometry, const QString &family,
                  int pixelHeight, const QColor &color, bool bold = false);

// A picture of the forms' resources (":/art/<name>.svg") at `size`; a null pixmap when
// there is no such picture. The build renders it beforehand at the sizes the forms use;
// any other size is drawn from the SVG.
QPixmap artPixmap(const QString &name, const QSize &size);

// Gives `label` the picture `artName` at the label's size, now when it is shown, else
// once it is shown or painted, and takes it back whenever the label is hidden: the forms
// are all made at the start, most of them are never shown in a run and those that were
// are mostly out of sight again, so their pictures would only hold memory.
void setArtWhenShown(QLabel *label, const QString &artName);

// Gives `label` the picture `artName` at the label's size, of which it keeps only what
// lies outside `covered`: for a picture under a widget that hides part of it for good,
// as the main window's background lies under the stage.
void setArtAround(QLabel *label, const QString &artName, const QRect &covered);

// The pictures this process had to draw from their SVG, for want of one the build
// rendered at that size, as "<name>@<width>x<height>": what the build's list of
// rendered pictures lacks (system/resources/CMakeLists.txt).
QStringList picturesDrawnFromSvg();

// Fills `form` with `fallback` and draws the picture `artName` over the whole of it.
void paintBackground(QWidget *form, const QString &artName, const QColor &fallback);

} // namespace rq::gui
