#pragma once

#include "system/gui/controls.h"
#include "system/gui/drawing.h"

#include <QFrame>
#include <QPoint>

struct Forms;
class TScreen;

namespace rq::gui {
class TestModeChordFilter;
}

// The main window: the frame of every run. A borderless window with the PC's facts in
// its left column, the program version and the run's protocol number, the test-mode
// banner, minimise and close, and the stage in which every wizard page is shown.
class Tfp : public QWidget
{
    Q_OBJECT
  public:
    explicit Tfp(Forms &forms);
    ~Tfp() override;

    QFrame *panelStage = nullptr;
    QLabel *ImgFullScreen = nullptr;
    QLabel *Windows = nullptr;
    QLabel *cpu = nullptr;
    QLabel *memoria = nullptr;
    QLabel *disk = nullptr;
    QLabel *diskfree = nullptr;
    QLabel *versao = nullptr;
    QLabel *lprotocolo = nullptr;
    rq::gui::GradientLabel *Lhomologacao = nullptr;
    rq::gui::ImageButton *Bmin = nullptr;
    rq::gui::ImageButton *Bclose = nullptr;
    TScreen *Fs = nullptr;

    void BcloseClick();
    void BminClick();
    // Whether a key event is the test-mode chord; the application-wide handler asks.
    void AppShortCut(int key, Qt::KeyboardModifiers modifiers, bool &handled);

  protected:
    void FormCreate();
    void FormShow();
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void ImgFullScreenMouseDown(QMouseEvent *event);

    Forms &m_forms;
    bool m_shown = false;
    rq::gui::TestModeChordFilter *m_chord = nullptr;
    // Where a press on the background started, for platforms that cannot move the
    // window themselves.
    std::optional<QPoint> m_dragFrom;
};
