#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QWidget>

struct Forms;

namespace rq::gui {

// Colours the forms share.
inline const QColor StageColor(12, 24, 39);
inline const QColor PageColor(16, 31, 50);
inline const QColor TitleColor(205, 154, 51);

// A borderless page of the wizard, shown inside the main window's stage. It is
// hidden and shown again, never destroyed, so it keeps its state between visits;
// FormShow runs at every showing.
class TForm : public QWidget
{
    Q_OBJECT
  public:
    TForm(Forms &forms, int width, int height, QWidget *parent = nullptr);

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

// The modal results the dialogs answer with.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A borderless screen shown modally over the stage. While it is open the main window
// takes no input. Once the run was asked to end, a showing returns at once with
// mrCancel, and a showing still open ends with it at its next event.
class TModalForm : public QDialog
{
    Q_OBJECT
  public:
    TModalForm(Forms &forms, int width, int height);

    int ShowModal();
    void setModalResult(int result) { done(result); }
    Forms &forms() const { return m_forms; }

  protected:
    virtual void FormShow() {}
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void setBackground(const QString &artName);

    // Left edge on the stage's left edge, top `belowTop` pixels below the main
    // window's top; followed at every showing, so a moved window is followed too.
    void placeOverStage(int belowTop);
    void placeOverStage(); // exactly over the stage

  private:
    Forms &m_forms;
    QString m_background;
};

// A label of the forms' look: font family, pixel height, colour, bold.
QLabel *makeLabel(QWidget *parent, const QString &text, const QRect &geometry, const QString &family,
                  int pixelHeight, const QColor &color, bool bold = false);

// Renders a picture of the forms' resources (":/art/<name>.svg") at `size`; a null
// pixmap when there is no such picture.
QPixmap artPixmap(const QString &name, const QSize &size);

} // namespace rq::gui
