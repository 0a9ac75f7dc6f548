#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

class QCheckBox;
class QComboBox;
class QTimer;

// The notebook stick choice page: lists the removable drives of a USB stick large
// enough for the recovery stick and lets the user choose one.
class TNotebookStep1 : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TNotebookStep1(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Image1 = nullptr;
    QComboBox *LetraUnidade = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    rq::gui::ImageButton *avancar = nullptr;
    rq::gui::ImageButton *Image4 = nullptr; // back
    QTimer *TickStartFirstPass = nullptr;
    QTimer *dtCoolDown = nullptr;
};
