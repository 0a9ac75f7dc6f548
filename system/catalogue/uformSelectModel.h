#pragma once

#include "system/startup/TForm.h"

// The model list: the models of the chosen type with their pictures.
class TFSModel : public rq::gui::TForm
{
    Q_OBJECT
public:
    explicit TFSModel(Forms &forms);
};
