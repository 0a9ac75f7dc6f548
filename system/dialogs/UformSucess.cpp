/*
 * Builds the success screen over its background: a medal picture, a gold title, a wrapped line of
 * advice and a close button. A click on that button ends the whole run through the controller.
 */
#include "system/dialogs/UformSucess.h"

#include "system/controller/uVxUtil.h"
#include "system/startup/forms.h"

using namespace Qt::Literals::StringLiterals;
using rq::gui::makeLabel;

TFallDone::TFallDone(Forms &forms)
    : ModalForm(forms, rq::look::PageSize, rq::gui::FlowScreenTop)
{
    setBackground(u"fundo_sucesso"_s);
    // Part of the background: the medal between the title and the advice.
    auto *medal = new QLabel(this);
    medal->setGeometry(257, 100, 220, 220);
    rq::gui::setArtWhenShown(medal, u"sucesso"_s);
    Label2 = makeLabel(this, u"Dispositivo atualizado com sucesso!"_s, QRect(10, 10, 715, 36),
                       rq::look::TitleFamily, 27, rq::look::Gold);
    Label3 = makeLabel(this,
                       u"Retire o cabo USB e pressione o botão power, caso seu dispositivo não ligue "
                       u"automaticamente."_s,
                       QRect(10, 350, 673, 59), rq::look::TitleFamily, 20, rq::look::White);
    Label3->setWordWrap(true);
    Btcontinuar = new rq::gui::ImageButton(this, QRect(308, 493, 112, 25), u"btn_fechar_texto"_s);
    connect(Btcontinuar, &rq::gui::ImageButton::clicked, this, &TFallDone::BtcontinuarClick);
}

void TFallDone::BtcontinuarClick()
{
    // FecharSistema shows the closing screen, sends the log, deletes the hidden folder, restarts
    // when asked and terminates the application.
    forms().UAPI->FecharSistema();
}
