#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

#include <QSize>

class QFrame;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The model list: the catalogue rows of the chosen device type as pictures with their
// names, four to a row. The user chooses by pointing at a model and clicking it, or by
// typing the end of the device's serial number. Either way the chosen model becomes the
// current row of the catalogue query `devices`, which the confirmation page shows.
class TFSModel : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TFSModel(Forms &forms);

    static constexpr QSize ItemSize{160, 200};
    static constexpr int CaptionHeight = 50;
    static constexpr int ItemSpacing = 5;

    QLabel *Label1 = nullptr; // title
    QListWidget *Liview = nullptr;
    QLineEdit *radical = nullptr;
    QLabel *Image1 = nullptr;               // help icon
    QFrame *iradical = nullptr;             // help panel, over the list while shown
    rq::gui::ImageButton *Image4 = nullptr; // back

    void exibeproduto();
    void LiviewItemMouseEnter(QListWidgetItem *item);
    void LiviewItemClick(QListWidgetItem *item);
    void radicalEnter();
    void radicalKeyPress(); // the Enter key in `radical`
    void radicalMouseEnter() { showHelp(true); }
    void radicalMouseLeave() { showHelp(false); }
    void Image1MouseEnter() { showHelp(true); }
    void Image1MouseLeave() { showHelp(false); }
    void Image4Click();

  protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildHelpPanel();
    void showHelp(bool shown);
};
