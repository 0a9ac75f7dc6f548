#include "system/gui/pageform.h"

#include <QShowEvent>

namespace rq::gui {

PageForm::PageForm(Forms &forms, QSize size, QWidget *parent)
    : QWidget(parent)
    , m_forms(forms)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedSize(size);
    setColor(rq::look::Page);
    hide();
}

void PageForm::setColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    setAutoFillBackground(false);
}

void PageForm::setBackground(const QString &artName)
{
    m_background = artName;
    update();
}

void PageForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window system shows a page again when its window comes back from being
    // minimised; that is no new showing, and the page's work must not start over.
    if (!event->spontaneous())
        FormShow();
}

void PageForm::paintEvent(QPaintEvent *)
{
    paintBackground(this, m_background, palette().color(QPalette::Window));
}

} // namespace rq::gui
