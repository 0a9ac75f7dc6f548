#pragma once

class QFrame;

namespace rq::gui {
class PageForm;
}

// The screen switcher of the main window: every page-to-page step of the wizard goes
// through it.
class TScreen
{
  public:
    // Shows the first page in the stage.
    void ShowScreen(QFrame *panel, rq::gui::PageForm *abrir);
    // Replaces the page `fechar` (hidden, never destroyed) by `abrir`, in fechar's
    // parent. A `fechar` that is already hidden leaves every other page where it is.
    void ShowScreen(rq::gui::PageForm *fechar, rq::gui::PageForm *abrir);

    rq::gui::PageForm *atual = nullptr;
    rq::gui::PageForm *anterior = nullptr;
};
