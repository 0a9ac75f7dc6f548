#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

class QCheckBox;

// The confirmation page: the chosen model, the warning that the device's data will be
// erased and the terms. Confirming hands the model to the controller's main process.
// It shows the current row of the catalogue query `devices`, which the page before
// made the chosen model, and never moves it.
class Tacceptcontract : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit Tacceptcontract(Forms &forms);

    QLabel *Label1 = nullptr; // title
    QLabel *ImgDispositivo = nullptr;
    QLabel *modelo = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QCheckBox *CheckBox1 = nullptr; // kept between visits
    rq::gui::ImageButton *avancar = nullptr;
    rq::gui::ImageButton *Image2 = nullptr; // back

    void avancarClick();
    void Image2Click();

  protected:
    void FormShow() override;

  private:
    void copyChosenRow();
};
