#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

// The welcome page, the first page after the self-update check: what the assistant can
// fix, and the way into the choice of a device.
class TFWCmsg : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TFWCmsg(Forms &forms);

    QLabel *Label1 = nullptr; // title
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr; // the list of problems
    QLabel *Image1 = nullptr; // the illustration
    rq::gui::ImageButton *avancar = nullptr;

    // Fills the picture cache when pictures are missing, then asks for the client's
    // data once per PC.
    void avancarClick();
};
