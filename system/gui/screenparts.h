#pragma once

// The pieces the screens are built of, so that every screen has the same title,
// text, button and bar look.

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QLabel>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QTimer;

namespace rq::gui {

// The buttons' pictures are drawn for these sizes.
inline constexpr QSize ButtonSize(150, 45);
inline constexpr QSize WideButtonSize(320, 45);

// The font of the screens' running text, for edits, lists and check boxes.
QFont textFont(int pixelHeight);

// A screen's title line at its top-left corner, as wide as the screen allows.
QLabel *addTitle(QWidget *form, const QString &text, const QColor &color = rq::look::Gold);

// Running text, word-wrapped from its top-left corner.
QLabel *addText(QWidget *form, const QString &text, const QRect &geometry,
                const QColor &color = rq::look::White, int pixelHeight = 14, bool bold = false);

// A check box in the screens' white running text.
QCheckBox *addCheckBox(QWidget *form, const QString &text, const QRect &geometry);

// A text box in the screens' look: white text on the dark blue of the stage, a thin
// frame that turns gold while the box has the focus.
QLineEdit *addEdit(QWidget *form, const QRect &geometry, const QString &text = {});

// A drop-down list to choose from, without typing.
QComboBox *addDropDown(QWidget *form, const QRect &geometry);

// The figures of a running transfer on one line: what is done at its left, the speed
// in its middle and the time left ending at its right edge.
struct TransferFigures
{
    QLabel *done;
    QLabel *speed;
    QLabel *timeLeft;
};
TransferFigures addTransferFigures(QWidget *form, const QRect &line, const QColor &color);

// A picture button. Until its picture exists it would be invisible, so its caption
// stands in on a plain plate; the pictures carry their word themselves.
ImageButton *addButton(QWidget *form, const QRect &geometry, const QString &artName, const QString &caption);

// A still picture, rendered at its size; empty where the picture does not exist yet.
QLabel *addPicture(QWidget *form, const QRect &geometry, const QString &artName);

// An instruction animation (":/art/<name>.gif"), scaled to its box and still until a
// flow starts its movie.
QLabel *addAnimation(QWidget *form, const QRect &geometry, const QString &name);

// Shows an animation made by addAnimation and plays it, or hides and stops it.
void showAnimation(QLabel *animation, bool shown);

// Stops an animation made by addAnimation on its last picture, which shows the work done.
void restAnimation(QLabel *animation);

// A gold bar on `groove`, without a percentage text, range 0 to 100.
QProgressBar *addProgressBar(QWidget *form, const QRect &geometry, const QColor &groove = rq::look::Stage);

// A timer of the form, off until a flow starts it.
QTimer *addTimer(QObject *form, int intervalMs);

// The strip along the bottom edge of the 720 x 620 screens.
QLabel *addBottomBar(QWidget *form);

// Where the one button of a 720 x 620 screen stands on its bottom strip.
QRect bottomBarButton(QSize size = ButtonSize);

// The forward and back pictures of a page, in its lower corners.
QRect forwardButton(const QWidget *page);
QRect backButton();

// The white client area of the 720 x 620 screens of the flashing and download flows.
void paintWhite(ModalForm *form);

// A ring of segments that turns one step at a time while it is shown, for the pages
// whose wait has no measurable progress.
class CircularProgress : public QWidget
{
    Q_OBJECT
  public:
    CircularProgress(QWidget *parent, const QRect &geometry, int stepMs);

    int position() const { return m_position; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    static constexpr int Segments = 12;
    QTimer *m_step = nullptr;
    int m_position = 0;
};

} // namespace rq::gui
