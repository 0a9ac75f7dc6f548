#pragma once

#include "system/startup/TForm.h"

// The picture-cache dialog: fetches the product pictures that are missing.
class TImg : public rq::gui::TModalForm
{
    Q_OBJECT
public:
    explicit TImg(Forms &forms);
};
