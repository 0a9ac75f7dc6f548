/*
 * Builds the closing screen over the dialog background: the box picture and one centred gold line
 * of text at their design rectangles. Each showing shifts both down by however far the dialog
 * reaches over a taller screen beneath it.
 */
#include "system/dialogs/uformEncerrando.h"

#include "system/dialogs/Umsgform.h"

using namespace Qt::Literals::StringLiterals;

TSystemDone::TSystemDone(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setModal(false);
    setBackground(u"fundo_dialogo"_s);
    Image3 = new QLabel(this);
    Image3->setGeometry(BoxDesign);
    rq::gui::setArtWhenShown(Image3, u"caixa_dialogo"_s);
    Label1 = rq::gui::makeLabel(this, u"Aguarde, encerrando aplicação..."_s, TextDesign,
                                rq::look::TitleFamily, 20, rq::look::Gold);
    Label1->setAlignment(Qt::AlignCenter);
}

void TSystemDone::FormShow()
{
    const int above = reachOverScreensBeneath(this, rq::look::PageSize);
    // Box and text move by the same amount, so the text keeps its place inside the box.
    Image3->setGeometry(BoxDesign.translated(0, above));
    Label1->setGeometry(TextDesign.translated(0, above));
}
