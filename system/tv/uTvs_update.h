#pragma once

#include "system/gui/pageform.h"

class QTimer;

// The TV catalogue refresh page: replaces the local catalogue's TV models by the list
// the maker's web service returns.
class TTvs_update : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TTvs_update(Forms &forms);

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QTimer *updater = nullptr;
};
