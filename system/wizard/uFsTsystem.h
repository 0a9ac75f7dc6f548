#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

// The device-type page: one picture per device type, of which the phone and the TV are
// offered. Choosing one narrows the catalogue query `devices` to that type. It is also
// the way back of the model list and of the TV product-code page.
class TFsTsystem : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TFsTsystem(Forms &forms);

    QLabel *Label1 = nullptr;               // title
    rq::gui::ImageButton *Image1 = nullptr; // type 0, phone
    rq::gui::ImageButton *Image2 = nullptr; // type 1, tablet (hidden)
    rq::gui::ImageButton *Image3 = nullptr; // type 2, TV
    rq::gui::ImageButton *Image4 = nullptr; // type 3, notebook (hidden)

    void Image1Click();
    void Image2Click();
    void Image3Click();
    void Image4Click();

  private:
    void choose(int systemType, rq::gui::PageForm *next);
};
