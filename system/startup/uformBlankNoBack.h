#pragma once

#include "system/gui/pageform.h"

// The page that stands in the stage while the main process downloads tools and
// firmware.
class TFBNB : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TFBNB(Forms &forms);

    QLabel *Label1 = nullptr;
};
