#pragma once

#include "system/startup/TForm.h"

// The confirmation page: the chosen model and the terms.
class Tacceptcontract : public rq::gui::TForm
{
    Q_OBJECT
public:
    explicit Tacceptcontract(Forms &forms);
};
