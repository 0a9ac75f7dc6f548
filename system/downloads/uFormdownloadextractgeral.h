#pragma once

#include "system/startup/TForm.h"

// The tool-archive screen: downloads and unpacks the maker's flashing tool.
class TExtFiles : public rq::gui::TModalForm
{
    Q_OBJECT
public:
    explicit TExtFiles(Forms &forms);
};
