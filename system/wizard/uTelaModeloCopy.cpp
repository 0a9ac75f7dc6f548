/*
 * Builds a flow-screen-sized page with a bottom bar and a forward button that no handler is
 * connected to.
 */
#include "system/wizard/uTelaModeloCopy.h"

#include "system/gui/screenparts.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TTelaModeloCopy::TTelaModeloCopy(Forms &forms)
    : PageForm(forms, rq::look::FlowScreenSize)
{
    setBackground(u"fundo_pagina"_s);
    Image1 = addBottomBar(this);
    avancar = addButton(this, bottomBarButton(), u"btn_avancar"_s, u"AVANÇAR"_s);
}
