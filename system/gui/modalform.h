#pragma once

#include "system/gui/drawing.h"

#include <QDialog>

struct Forms;

namespace rq::gui {

// The modal results the dialogs answer with.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A borderless screen shown modally over the stage. While it is open the main window
// takes no input. Once the run was asked to end, a showing returns at once with
// mrCancel, and a showing still open ends with it at its next event.
class ModalForm : public QDialog
{
    Q_OBJECT
  public:
    ModalForm(Forms &forms, int width, int height);

    int ShowModal();
    void setModalResult(int result) { done(result); }
    Forms &forms() const { return m_forms; }

  protected:
    virtual void FormShow() {}
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void setBackground(const QString &artName);

  private:
    Forms &m_forms;
    QString m_background;
};

} // namespace rq::gui
