#include "system/gui/drawing.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

QPixmap artPixmap(const QString &name, const QSize &size)
{
    const QString path = u":/art/"_s + name + u".svg"_s;
    if (!QFile::exists(path) || size.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

void paintBackground(QWidget *form, const QString &artName, const QColor &fallback)
{
    QPainter painter(form);
    painter.fillRect(form->rect(), fallback);
    if (artName.isEmpty())
        return;
    // Rendered once per size: a page is painted often while a flow waits.
    static QHash<QString, QPixmap> cache;
    const QString key =
        artName + u'@' + QString::number(form->width()) + u'x' + QString::number(form->height());
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, artPixmap(artName, form->size()));
    if (!it->isNull())
        painter.drawPixmap(0, 0, *it);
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
