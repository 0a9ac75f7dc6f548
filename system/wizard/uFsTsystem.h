#pragma once

#include "system/startup/TForm.h"

// The device-type page: the way back of the model list and the product-code page.
class TFsTsystem : public rq::gui::TForm
{
    Q_OBJECT
public:
    explicit TFsTsystem(Forms &forms);
};
