#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

// The notebook success page: how to start the notebook from the recovery stick. Its
// button ends the run.
class TfNotebookSucess : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TfNotebookSucess(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr; // what to do when the stick is not started by itself
    rq::gui::ImageButton *avancar = nullptr;

    void avancarClick();
};
