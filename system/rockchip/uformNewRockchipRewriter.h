#pragma once

#include "system/gui/modalform.h"

// A developer's test screen for the factory-tool wrapper. It is created with the other
// screens and no step of a run shows it.
class TRckRew : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TRckRew(Forms &forms);
};
