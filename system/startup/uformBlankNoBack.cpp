/*
 * Builds the waiting page: the processing background with a gold caption asking the user to wait.
 */
#include "system/startup/uformBlankNoBack.h"

using namespace Qt::Literals::StringLiterals;

TFBNB::TFBNB(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_processando"_s);
    Label1 = rq::gui::makeLabel(this, u"Processando, aguarde..."_s, QRect(181, 276, 373, 40),
                                rq::look::TitleFamily, 33, rq::look::Gold);
}
