#include "system/startup/uformBlankNoBack.h"

using namespace Qt::Literals::StringLiterals;

TFBNB::TFBNB(Forms &forms)
    : PageForm(forms, 735, 592)
{
    setBackground(u"fundo_processando"_s);
    Label1 = rq::gui::makeLabel(this, u"Processando, aguarde..."_s, QRect(181, 276, 373, 40),
                                u"Gilmer Light"_s, 33, rq::gui::TitleColor);
}
