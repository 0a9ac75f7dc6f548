#include "system/dialogs/uformEncerrando.h"

#include "system/startup/uprincipal.h"
using namespace Qt::Literals::StringLiterals;

TSystemDone::TSystemDone(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setModal(false);
    setBackground(u"fundo_dialogo"_s);
    Image3 = new QLabel(this);
    Image3->setGeometry(65, 159, 605, 274);
    rq::gui::setArtWhenShown(Image3, u"caixa_dialogo"_s);
    Label1 = rq::gui::makeLabel(this, u"Aguarde, encerrando aplicação..."_s, QRect(112, 279, 529, 24),
                                rq::look::TitleFamily, 20, rq::look::Gold);
    Label1->setAlignment(Qt::AlignCenter);
}

void TSystemDone::FormShow()
{
    rq::gui::placeOverStage(this, forms());
}
