#pragma once

#include <QLabel>

namespace rq::gui {

// A picture with a click handler, the forms' kind of button. Its picture comes from
// the forms' resources, rendered at the button's size.
class ImageButton : public QLabel
{
    Q_OBJECT
  public:
    ImageButton(QWidget *parent, const QRect &geometry, const QString &artName);

    void setArt(const QString &artName);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    QString m_art;
};

// A label whose text stands on a gradient from `from` to `to`, left to right.
class GradientLabel : public QLabel
{
    Q_OBJECT
  public:
    GradientLabel(QWidget *parent, const QString &text, const QRect &geometry, QColor from, QColor to);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor m_from;
    QColor m_to;
};

} // namespace rq::gui
