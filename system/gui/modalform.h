#pragma once

#include "system/gui/drawing.h"
#include "system/resources/look.h"

#include <QDialog>
#include <QRect>

#include <optional>

struct Forms;

namespace rq::gui {

// The main window's stage, in the main window's own coordinates: the wizard's pages are
// shown in it, and the modal screens stand over it.
inline constexpr QRect StageArea(QPoint(281, 40), rq::look::PageSize);

// A flow's screen stands higher than the stage, its title in the strip above it.
inline constexpr int FlowScreenTop = 11;

// The modal results the dialogs answer with.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A borderless screen shown modally over the stage. While it is open the main window
// takes no input. Once the run was asked to end, a showing returns at once with
// mrCancel, and a showing still open ends with it at its next event.
//
// Only what a screen offers ends it: Escape and the window's close command leave it
// where it is, since a flow's screen that vanished would go on working unseen and
// leave its caller to read an outcome it never gave. A question answers them as its
// no (escapeAnswer).
class ModalForm : public QDialog
{
    Q_OBJECT
  public:
    // A screen stands, at every showing, with its left edge on the stage's and its top
    // `belowTop` pixels below the main window's top, so a moved window is followed too;
    // without one, where the window system puts it.
    ModalForm(Forms &forms, QSize size, std::optional<int> belowTop = StageArea.top());

    // The window whose stage the screens stand over; it names itself when it is made.
    static void setStageWindow(QWidget *window);

    int ShowModal();
    void setModalResult(int result) { done(result); }
    Forms &forms() const { return m_forms; }

    // Escape and the window's close command.
    void reject() override;

  protected:
    // The result Escape gives; mrNone keeps the screen open.
    virtual int escapeAnswer() const { return mrNone; }
    virtual void FormShow() {}
    // A screen's work, run once per showing: when the screen is activated after being
    // shown, or soon after showing where the window system never activates it. The
    // screen is activated again whenever one of its own message boxes closes, and
    // that does not run the work again.
    virtual void FormActivateOnce() {}
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void setBackground(const QString &artName);

  private:
    void activateOnce(quint64 showing);
    void placeOverStage();

    Forms &m_forms;
    std::optional<int> m_belowTop;
    QString m_background;
    quint64 m_showing = 0;      // counts the showings
    quint64 m_activatedFor = 0; // the showing whose work has run
};

} // namespace rq::gui
