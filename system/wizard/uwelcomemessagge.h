#pragma once

#include "system/startup/TForm.h"

// The welcome page.
class TFWCmsg : public rq::gui::TForm
{
    Q_OBJECT
public:
    explicit TFWCmsg(Forms &forms);
};
