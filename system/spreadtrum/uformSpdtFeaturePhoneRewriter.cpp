#include "system/spreadtrum/uformSpdtFeaturePhoneRewriter.h"

#include "system/gui/screenparts.h"
#include "system/startup/uprincipal.h"

#include <QFrame>
#include <QPlainTextEdit>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

namespace {

// The two instruction panels lie on the same place and the flow shows one of them;
// each is opaque, so the one on top never shows the other's lines through it. They are
// disabled so the user cannot edit their memos.
QFrame *addInstructionPanel(QWidget *form, const QString &lines, const QString &picture,
                            QPlainTextEdit *&memo, QLabel *&image)
{
    auto *panel = new QFrame(form);
    panel->setGeometry(10, 95, 715, 300);
    panel->setFrameShape(QFrame::NoFrame);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, rq::look::Page);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    panel->setEnabled(false);
    memo = new QPlainTextEdit(lines, panel);
    memo->setGeometry(0, 0, 440, 300);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setStyleSheet(u"background: transparent; color: white;"_s);
    memo->setFont(textFont(16));
    image = addPicture(panel, QRect(450, 0, 265, 300), picture);
    return panel;
}

} // namespace

Tspdtfprw::Tspdtfprw(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    NomeProduto = addTitle(this, QString());
    Label2 =
        addText(this, u"Atualização do dispositivo"_s, QRect(10, 52, 715, 24), rq::look::White, 18, true);

    Panel1 = addInstructionPanel(this,
                                 u"Atenção, siga as instruções abaixo:\n\n"
                                 u"Retire a bateria do seu dispositivo.\n"
                                 u"Segure a tecla esquerda de três pontos (...) como \n"
                                 u"na figura ao lado.\n"
                                 u"Plugue seu dispositivo no computador."_s,
                                 u"celular_tecla_tres_pontos"_s, Memo2, Image2);
    Panel2 = addInstructionPanel(this,
                                 u"Atenção, siga as instruções abaixo:\n\n"
                                 u"Retire a bateria do seu dispositivo.\n"
                                 u"Segure a tecla verde como na figura ao lado.\n"
                                 u"Plugue seu dispositivo no computador."_s,
                                 u"celular_tecla_verde"_s, Memo3, Image3);

    soltarBotao = addText(this, u"Pode soltar o botão e aguardar o término do processo."_s,
                          QRect(10, 120, 715, 24), rq::look::White, 18, true);
    soltarBotao->hide();
    lwarning = addText(this, u"Mantenha o dispositivo plugado no computador enquanto regravamos ."_s,
                       QRect(10, 155, 715, 22), rq::look::White, 15);
    lwarning->hide();
    ltempo = addText(this, QString(), QRect(10, 410, 715, 22), rq::look::White, 15, true);
    temporestante = addText(this, QString(), QRect(10, 435, 715, 20));
    AbProgress = addProgressBar(this, QRect(10, 462, 715, 22));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(10, 95, 715, 300);
    Memo1->setReadOnly(true);
    Memo1->hide();
    Label1 = addText(this, QString(), QRect(10, 490, 200, 18));
    Label3 = addText(this, QString(), QRect(220, 490, 200, 18));
    Label4 = addText(this, QString(), QRect(430, 490, 200, 18));
    Label1->hide();
    Label3->hide();
    Label4->hide();

    BtnSairSemRegravar =
        addButton(this, QRect(QPoint(575, 532), ButtonSize), u"btn_cancelar"_s, u"CANCELAR"_s);
    KillRewriter = addTimer(this, 1000);
    ticktempo = addTimer(this, 1000);
}

void Tspdtfprw::FormShow()
{
    placeOverStage(this, forms(), 40);
}
