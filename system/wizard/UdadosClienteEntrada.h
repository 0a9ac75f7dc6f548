#pragma once

#include "system/startup/TForm.h"

// The client-data page.
class TFCliEntry : public rq::gui::TForm
{
    Q_OBJECT
public:
    explicit TFCliEntry(Forms &forms);
};
