#include "system/dialogs/umsgSimNao.h"

#include "system/dialogs/Umsgform.h"

using namespace Qt::Literals::StringLiterals;
using rq::gui::TImageButton;

TmsgSimNao::TmsgSimNao(Forms &forms)
    : TModalForm(forms, 735, 592)
{
    setBackground(u"fundo_dialogo"_s);
    addDialogBox(this, Image3, Label2);
    mensagem =
        rq::gui::makeLabel(this, QString(), QRect(114, 232, 521, 137), u"Gilmer Light"_s, 16, Qt::white);
    mensagem->setObjectName(u"mensagem"_s);
    mensagem->setAlignment(Qt::AlignCenter);
    mensagem->setWordWrap(true);
    BtnNao = new TImageButton(this, QRect(127, 391, 98, 24), u"btn_nao"_s);
    BtnSim = new TImageButton(this, QRect(525, 391, 98, 24), u"btn_sim"_s);
    connect(BtnNao, &TImageButton::clicked, this, &TmsgSimNao::BtnNaoClick);
    connect(BtnSim, &TImageButton::clicked, this, &TmsgSimNao::BtnSimClick);
}
