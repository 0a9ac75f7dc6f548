#include "system/downloads/uDownloadMultipart.h"

#include "system/gui/screenparts.h"
#include "system/startup/uprincipal.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TDownloadMultipart::TDownloadMultipart(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    // The caller names the file being fetched here before each showing.
    Label1 = addTitle(this, u"Baixando arquivos"_s);
    Label2 = addText(this, u"Estamos baixando o arquivo necessário para regravar o dispositivo."_s,
                     QRect(10, 70, 715, 22), rq::look::White, 16);
    Label3 =
        addText(this, u"Este procedimento pode demorar."_s, QRect(10, 100, 715, 22), rq::look::White, 16);
    Label4 =
        addText(this, u"Por gentileza, aguarde o término."_s, QRect(10, 130, 715, 22), rq::look::White, 16);

    const TransferFigures figures = addTransferFigures(this, QRect(10, 415, 695, 17), rq::look::White);
    Lstatus = figures.done;
    lvelocidade = figures.speed;
    ltempoEstimado = figures.timeLeft;
    AbProgress = addProgressBar(this, QRect(10, 432, 695, 33));

    BtContinuarMaisTarde = addButton(this, QRect(QPoint(373, 503), WideButtonSize),
                                     u"btn_continuar_mais_tarde"_s, u"CONTINUAR MAIS TARDE"_s);
    Btcontinuar = addButton(this, QRect(QPoint(555, 503), ButtonSize), u"btn_continuar"_s, u"CONTINUAR"_s);
    Btcontinuar->hide();
    Tamanho = addText(this, QString(), QRect(10, 475, 300, 17));
    Tamanho->hide();

    iniciaprocesso = addTimer(this, 200);
    Tempo = addTimer(this, 200);
}

void TDownloadMultipart::FormShow()
{
    placeOverStage(this, forms(), 40);
}
