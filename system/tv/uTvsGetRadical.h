#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

class QLineEdit;

// The TV product-code page: finds the TV model by its radical, the last five
// characters of the TV's serial number, typed whole, and hands it to the confirmation.
class TTvsGetRadical : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TTvsGetRadical(Forms &forms);

    QLabel *Label1 = nullptr;
    QLineEdit *radical = nullptr;
    QLabel *tv = nullptr;
    QLabel *iradical = nullptr; // where the radical stands on the TV's label; covers `tv`
    rq::gui::ImageButton *BtnAvancar = nullptr;
    rq::gui::ImageButton *Image1 = nullptr; // back

    void radicalEnter();
    void radicalKeyPress(); // the Enter key in `radical`
    void BtnAvancarClick();
    void Image1Click();

  protected:
    void FormShow() override { inicial(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void inicial() {}
    void lookUp();

    bool m_leftWithWindow = false; // the box lost the focus with its window
};
