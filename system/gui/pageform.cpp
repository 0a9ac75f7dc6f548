#include "system/gui/pageform.h"

#include "system/gui/application.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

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

namespace {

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

} // namespace

TForm::TForm(Forms &forms, int width, int height, QWidget *parent)
    : QWidget(parent)
    , m_forms(forms)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedSize(width, height);
    setColor(PageColor);
    hide();
}

void TForm::setColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    setAutoFillBackground(false);
}

void TForm::setBackground(const QString &artName)
{
    m_background = artName;
    update();
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TForm::paintEvent(QPaintEvent *)
{
    paintBackground(this, m_background, palette().color(QPalette::Window));
}

TModalForm::TModalForm(Forms &forms, int width, int height)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog)
    , m_forms(forms)
{
    setModal(true);
    // Borderless, but named like the program for the window list and accessibility.
    setWindowTitle(u"Zividezezu Davuvoduvev Quelmora"_s);
    setFixedSize(width, height);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PageColor);
    setPalette(palette);
}

int TModalForm::ShowModal()
{
    if (applicationTerminated())
        return mrCancel;
    setResult(mrNone);
    const int result = exec();
    if (applicationTerminated()) {
        hide();
        return result == mrNone ? mrCancel : result;
    }
    return result;
}

void TModalForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TModalForm::paintEvent(QPaintEvent *)
{
    paintBackground(this, m_background, palette().color(QPalette::Window));
}

void TModalForm::setBackground(const QString &artName)
{
    m_background = artName;
    update();
}

void TModalForm::placeOverStage(int belowTop)
{
    const Tfp *main = m_forms.fp;
    if (!main)
        return;
    move(main->x() + main->panelStage->x(), main->y() + belowTop);
}

void TModalForm::placeOverStage()
{
    const Tfp *main = m_forms.fp;
    if (main)
        placeOverStage(main->panelStage->y());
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
