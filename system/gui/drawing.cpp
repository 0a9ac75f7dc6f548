#include "system/gui/drawing.h"

#include <QEvent>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QRegion>
#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

namespace {

QStringList &drawnFromSvg()
{
    static QStringList names;
    return names;
}

// Made once per process: several forms show the same picture at the same size, and a
// page is painted often while a flow waits. A label's picture goes once no label holds
// it any more; the pages' backgrounds stay, as the next page mostly has the same.
QHash<QString, QPixmap> &picturesMade()
{
    static QHash<QString, QPixmap> made;
    return made;
}

QString artKey(const QString &name, const QSize &size)
{
    return name + u'@' + QString::number(size.width()) + u'x' + QString::number(size.height());
}

void releasePictureIfUnheld(const QString &key)
{
    auto &made = picturesMade();
    if (const auto it = made.find(key); it != made.end() && it->isDetached())
        made.erase(it);
}

// A hiding that the window system makes (the window minimised) is no leaving of the
// page: it comes back as it was, and its pictures stay.
bool leavesSight(const QEvent *event)
{
    return event->type() == QEvent::Hide && !event->spontaneous();
}

// Gives its label the picture whenever the label is shown or painted without one, and
// takes it back when the label is hidden: most of the forms are never shown in a run,
// and those that were shown are mostly out of sight again.
class PictureOnShow : public QObject
{
  public:
    PictureOnShow(QLabel *label, const QString &artName)
        : QObject(label)
        , m_label(label)
        , m_art(artName)
    {
        label->installEventFilter(this);
    }

    void setArt(const QString &artName)
    {
        m_art = artName;
        // Out of sight, the new picture comes at the next showing or rendering.
        m_armed = !m_label->isVisible();
        if (!m_armed)
            m_label->setPixmap(artPixmap(m_art, m_label->size()));
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (m_armed && (event->type() == QEvent::Show || event->type() == QEvent::Paint)) {
            m_armed = false;
            // Before the label paints, so that this very painting shows the picture.
            m_label->setPixmap(artPixmap(m_art, m_label->size()));
        } else if (!m_armed && leavesSight(event)) {
            m_armed = true;
            // Later: a label being destroyed is hidden too, and is no label by then.
            QTimer::singleShot(0, this, [this] {
                if (m_armed) {
                    m_label->setPixmap(QPixmap());
                    releasePictureIfUnheld(artKey(m_art, m_label->size()));
                }
            });
        }
        return false;
    }

  private:
    QLabel *m_label;
    QString m_art;
    bool m_armed = true;
};

} // namespace

void setArtWhenShown(QLabel *label, const QString &artName)
{
    if (auto *given = label->findChild<PictureOnShow *>(QString(), Qt::FindDirectChildrenOnly))
        given->setArt(artName);
    else if (label->isVisible())
        (new PictureOnShow(label, artName))->setArt(artName);
    else
        new PictureOnShow(label, artName);
}

namespace {

bool artExists(const QString &name, const QSize &size)
{
    return !size.isEmpty() && QFile::exists(u":/art/"_s + name + u".svg"_s);
}

QPixmap loadArt(const QString &name, const QSize &size)
{
    const QString key = artKey(name, size);
    // The build renders the forms' pictures at the sizes they use (system/resources):
    // loading one costs a fraction of drawing it, and gives the same pixels. The reader
    // is told that it reads PNG and must not guess: guessing loads every image-format
    // plugin of the machine and the libraries behind them, before the window appears,
    // and keeps them mapped for the whole run.
    // A size the build did not render is drawn without asking the reader first, which
    // would print its complaint about a missing file.
    const QString rendered = u":/art/rendered/"_s + key + u".png"_s;
    QPixmap pixmap;
    if (QFile::exists(rendered)) {
        QImageReader reader(rendered, "png");
        reader.setAutoDetectImageFormat(false);
        pixmap = QPixmap::fromImageReader(&reader);
    }
    if (pixmap.size() != size) {
        drawnFromSvg().append(key);
        QSvgRenderer renderer(u":/art/"_s + name + u".svg"_s);
        pixmap = QPixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

// Paints its label's picture from the parts of it that are in sight, in place of the
// label's own painting.
class PartsInSight : public QObject
{
  public:
    PartsInSight(QLabel *label, const QPixmap &whole, const QRect &covered)
        : QObject(label)
    {
        for (const QRect &part : QRegion(label->rect()) - QRegion(covered))
            m_parts.push_back({part.topLeft(), whole.copy(part)});
        label->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        QPainter painter(static_cast<QWidget *>(watched));
        for (const auto &[at, picture] : m_parts)
            painter.drawPixmap(at, picture);
        return true;
    }

  private:
    std::vector<std::pair<QPoint, QPixmap>> m_parts;
};

} // namespace

QPixmap artPixmap(const QString &name, const QSize &size)
{
    if (!artExists(name, size))
        return {};
    auto &made = picturesMade();
    const QString key = artKey(name, size);
    if (const auto it = made.constFind(key); it != made.cend())
        return *it;
    const QPixmap pixmap = loadArt(name, size);
    made.insert(key, pixmap);
    return pixmap;
}

void setArtAround(QLabel *label, const QString &artName, const QRect &covered)
{
    if (!artExists(artName, label->size()))
        return;
    // Only its parts are kept, not the whole among the pictures made once.
    new PartsInSight(label, loadArt(artName, label->size()), covered);
}

QStringList picturesDrawnFromSvg()
{
    return drawnFromSvg();
}

void paintBackground(QWidget *form, const QString &artName, const QColor &fallback)
{
    QPainter painter(form);
    painter.fillRect(form->rect(), fallback);
    if (artName.isEmpty())
        return;
    // A page is painted often while a flow waits: artPixmap makes each picture once.
    const QPixmap picture = artPixmap(artName, form->size());
    if (!picture.isNull())
        painter.drawPixmap(0, 0, picture);
}

QLabel *makeLabel(QWidget *parent, const QString &text, const QRect &geometry, const QString &family,
                  int pixelHeight, const QColor &color, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace rq::gui
