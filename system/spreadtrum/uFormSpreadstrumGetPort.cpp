#include "system/spreadtrum/uFormSpreadstrumGetPort.h"

#include "system/gui/screenparts.h"
#include "system/startup/uprincipal.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TFSpdtWork::TFSpdtWork(Forms &forms)
    : ModalForm(forms, rq::look::FlowScreenSize)
{
    paintWhite(this);
    Label1 = addTitle(this, u"Pré-configuração do dispositivo para regravação"_s, rq::look::Ink);
    Label2 = addText(this, u"Etapa 1: Identificação do Dispositivo"_s, QRect(10, 46, 700, 22), rq::look::Ink,
                     16, true);
    JgifAnimated = addAnimation(this, QRect(120, 70, 480, 480), u"spdt_volume_menos"_s);

    // The find replaces the animation by these two lines.
    lPortaEncontrada =
        addText(this, u"Configuração realizada com sucesso!"_s, QRect(10, 250, 700, 40), rq::look::Ink, 26);
    lPortaEncontrada->setAlignment(Qt::AlignCenter);
    lPortaEncontrada->hide();
    lwarning = addText(this, u"A atualização pode demorar vários minutos e não pode ser interrompida."_s,
                       QRect(10, 300, 700, 22), rq::look::Ink, 15);
    lwarning->setAlignment(Qt::AlignCenter);
    lwarning->hide();

    Image1 = addBottomBar(this);
    // Never shown together: the find swaps one for the other.
    Btcontinuar = addButton(this, bottomBarButton(), u"btn_avancar"_s, u"AVANÇAR"_s);
    Btcontinuar->hide();
    BtContinuarMaisTarde = addButton(this, bottomBarButton(), u"btn_cancelar"_s, u"CANCELAR"_s);
}

void TFSpdtWork::FormShow()
{
    placeOverStage(this, forms(), 11);
}
