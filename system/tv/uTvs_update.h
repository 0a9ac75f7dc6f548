#pragma once

#include "system/gui/pageform.h"

class QTimer;

// The TV catalogue refresh page: replaces the local catalogue's TV models by the list
// the maker's web service returns, then leads to the product-code page. It refreshes
// once per showing, half a second after it is shown.
class TTvs_update : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TTvs_update(Forms &forms);

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QTimer *updater = nullptr;

    bool IsRunning = false; // the refresh of this showing has started

    void updaterTimer();

  protected:
    void FormShow() override;

  private:
    // True when the user chose to go on after a failed refresh; false once the run ended.
    bool goOnAnyway();
};
