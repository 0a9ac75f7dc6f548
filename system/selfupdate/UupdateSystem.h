#pragma once

#include "system/startup/TForm.h"

// The self-update page: the first page of every run.
class TUpdateSystem : public rq::gui::TForm
{
    Q_OBJECT
public:
    explicit TUpdateSystem(Forms &forms);

    QLabel *Label1 = nullptr;
};
