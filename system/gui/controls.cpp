/*
 * Implements the forms' two drawn controls. ImageButton is a label that hands its picture to
 * setArtWhenShown, so the picture is loaded only while the button is in sight. A left release
 * inside the button emits clicked. On hover it swaps in a "_hover" variant where the resources
 * hold one, and it puts the plain picture back on leave. GradientLabel fills its rectangle with a
 * left-to-right two-colour gradient before the label's own painting draws the text over it.
 */
#include "system/gui/controls.h"

#include "system/gui/drawing.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

ImageButton::ImageButton(QWidget *parent, const QRect &geometry, const QString &artName)
    : QLabel(parent)
{
    setGeometry(geometry);
    setCursor(Qt::PointingHandCursor);
    setArt(artName);
}

void ImageButton::setArt(const QString &artName)
{
    m_art = artName;
    setArtWhenShown(this, artName);
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Checking the release point lets a press that is dragged off the button end without a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ImageButton::enterEvent(QEnterEvent *event)
{
    // A lighter picture under the pointer, where the resources have one.
    if (QFile::exists(u":/art/"_s + m_art + u"_hover.svg"_s))
        setPixmap(artPixmap(m_art + u"_hover"_s, size()));
    QLabel::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent *event)
{
    setPixmap(artPixmap(m_art, size()));
    QLabel::leaveEvent(event);
}

GradientLabel::GradientLabel(QWidget *parent, const QString &text, const QRect &geometry, QColor from,
                             QColor to)
    : QLabel(text, parent)
    , m_from(from)
    , m_to(to)
{
    setGeometry(geometry);
    setAlignment(Qt::AlignCenter);
}

void GradientLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    painter.fillRect(rect(), gradient);
    painter.end();
    QLabel::paintEvent(event);
}

} // namespace rq::gui
