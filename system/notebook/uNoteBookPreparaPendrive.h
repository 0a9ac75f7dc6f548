#pragma once

#include "system/gui/pageform.h"

namespace rq::gui {
class TCircularProgress;
}

// The notebook partitioning page: a worker gives the chosen stick its boot and data
// partitions while the page shows that it is busy. It has no button.
class TNoteBookPreparaPendrive : public rq::gui::TForm
{
    Q_OBJECT
  public:
    explicit TNoteBookPreparaPendrive(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    rq::gui::TCircularProgress *AdvCircularProgress1 = nullptr;
};
