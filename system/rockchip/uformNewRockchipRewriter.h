#pragma once

#include "system/gui/pageform.h"

// A developer's test screen for the factory-tool wrapper. It is created with the other
// screens and no step of a run shows it.
class TRckRew : public rq::gui::TModalForm
{
    Q_OBJECT
  public:
    explicit TRckRew(Forms &forms);
};
