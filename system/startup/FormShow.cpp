/*
 * Switches wizard pages in the main window's stage. The incoming page is painted, placed at the
 * stage's top-left and raised above its siblings, while atual and anterior track the page shown
 * and the one before it.
 */
#include "system/startup/FormShow.h"

#include "system/gui/pageform.h"

#include <QFrame>

namespace {

// Pages are painted the stage's page colour, at once, before they are shown.
void paint(rq::gui::PageForm *page)
{
    page->setColor(rq::look::Page);
    page->repaint();
}

} // namespace

void TScreen::ShowScreen(QFrame *panel, rq::gui::PageForm *abrir)
{
    atual = abrir;
    // On the first page, both atual and anterior point at it.
    anterior = abrir;
    paint(abrir);
    abrir->setParent(panel);
    abrir->move(0, 0);
    abrir->show();
    abrir->raise();
}

void TScreen::ShowScreen(rq::gui::PageForm *fechar, rq::gui::PageForm *abrir)
{
    fechar->hide();
    anterior = fechar;
    atual = abrir;
    paint(abrir);
    if (abrir->parentWidget() != fechar->parentWidget())
        abrir->setParent(fechar->parentWidget());
    abrir->move(0, 0);
    abrir->show();
    abrir->raise();
}
