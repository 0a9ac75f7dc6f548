#pragma once

#include "system/gui/drawing.h"

#include <QWidget>

struct Forms;

namespace rq::gui {

// A borderless page of the wizard, shown inside the main window's stage. It is
// hidden and shown again, never destroyed, so it keeps its state between visits;
// FormShow runs at every showing (not when its window is restored from minimised).
class PageForm : public QWidget
{
    Q_OBJECT
  public:
    PageForm(Forms &forms, QSize size, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    Forms &forms() const { return m_forms; }

  protected:
    virtual void FormShow() {}
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // A picture from the forms' resources that fills `rect` of the form.
    void setBackground(const QString &artName);

  private:
    Forms &m_forms;
    QString m_background;
};

} // namespace rq::gui
