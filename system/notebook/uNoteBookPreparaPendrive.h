#pragma once

#include "system/gui/pageform.h"

namespace rq::gui {
class CircularProgress;
}

// The notebook partitioning page: a worker gives the chosen stick its boot and data
// partitions while the page shows that it is busy. It has no button.
class TNoteBookPreparaPendrive : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TNoteBookPreparaPendrive(Forms &forms);
    ~TNoteBookPreparaPendrive() override;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Image1 = nullptr; // the stick being prepared
    rq::gui::CircularProgress *AdvCircularProgress1 = nullptr;

    // The worker's result, on the user-interface thread: whether both partitions are there.
    void ReturnFromThread(bool Resultado);

  protected:
    void FormShow() override;
};
