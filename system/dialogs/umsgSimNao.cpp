/*
 * Builds the yes/no dialog from the shared dialog box and title, a centred, word-wrapped white
 * message label, and a no button at the left and a yes button at the right, each setting its modal
 * result when clicked. A DialogLayout made from these parts refits them to the message on every
 * showing.
 */
#include "system/dialogs/umsgSimNao.h"

#include "system/dialogs/Umsgform.h"

using namespace Qt::Literals::StringLiterals;
using rq::gui::ImageButton;

TmsgSimNao::TmsgSimNao(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_dialogo"_s);
    addDialogBox(this, Image3, Label2);
    mensagem = rq::gui::makeLabel(this, QString(), QRect(114, 232, 521, 137), rq::look::TitleFamily, 16,
                                  rq::look::White);
    mensagem->setObjectName(u"mensagem"_s);
    mensagem->setAlignment(Qt::AlignCenter);
    mensagem->setWordWrap(true);
    BtnNao = new ImageButton(this, QRect(127, 391, 98, 24), u"btn_nao"_s);
    BtnSim = new ImageButton(this, QRect(525, 391, 98, 24), u"btn_sim"_s);
    connect(BtnNao, &ImageButton::clicked, this, &TmsgSimNao::BtnNaoClick);
    connect(BtnSim, &ImageButton::clicked, this, &TmsgSimNao::BtnSimClick);
    // The 16 matches the label's font size given to makeLabel, so the layout starts from the
    // letters the label already has.
    m_layout = std::make_unique<DialogLayout>(this, Image3, Label2, QList{labelText(mensagem)},
                                              QList<QWidget *>{BtnNao, BtnSim}, 16);
}

TmsgSimNao::~TmsgSimNao() = default;

void TmsgSimNao::FormShow()
{
    m_layout->fit(mensagem);
}
