#include "system/downloads/uFormDownloadFirmware.h"

#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"

#include <QFrame>
#include <QTextEdit>

#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TDIso::TDIso(Forms &forms)
    : ModalForm(forms, rq::look::FlowScreenSize)
{
    paintWhite(this);
    Label1 = addTitle(this, u"Baixando arquivos"_s, rq::look::Ink);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(10, 60, 700, 90);
    Panel1->setFrameShape(QFrame::NoFrame);
    reLabel = new QTextEdit(Panel1);
    reLabel->setGeometry(0, 0, 700, 90);
    reLabel->setReadOnly(true);
    reLabel->setFrameShape(QFrame::NoFrame);
    reLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    reLabel->setFont(textFont(15));
    reLabel->setTextColor(rq::look::Ink);
    reLabel->setPlainText(u"Estamos baixando o arquivo necessário para regravar o dispositivo.\n"
                          u"Este procedimento pode demorar.\n"
                          u"Por gentileza, aguarde o término."_s);

    const TransferFigures figures = addTransferFigures(this, QRect(10, 415, 700, 18), rq::look::Ink);
    Lstatus = figures.done;
    Lstatus->setText(u"Progresso: 30%"_s);
    lvelocidade = figures.speed;
    lvelocidade->setText(u"Velocidade: 3000Kb/s"_s);
    ltempoEstimado = figures.timeLeft;
    ltempoEstimado->setText(u"Tempo Estimado: 3 Minutos"_s);
    ProgressBar = addProgressBar(this, QRect(10, 440, 700, 33));

    BtContinuarMaisTarde = addButton(this, QRect(QPoint(390, 520), WideButtonSize),
                                     u"btn_continuar_mais_tarde"_s, u"CONTINUAR MAIS TARDE"_s);
    Btcontinuar = addButton(this, QRect(QPoint(560, 520), ButtonSize), u"btn_continuar"_s, u"CONTINUAR"_s);
    Btcontinuar->hide();

    TempoShow = addTimer(this, 400);
    MostraVelocidadeDownload = addTimer(this, 500);
    ForcaDownload = addTimer(this, 5000);
    tickclose = addTimer(this, 200);
    fechaform = addTimer(this, 500);
}

void TDIso::FormShow()
{
    placeOverStage(this, forms(), 10);
}

bool TDIso::VerificaIntegridadeFirmware()
{
    const TUAPI *api = forms().UAPI;
    if (!api)
        return false;
    try {
        return api->MD5File(FileName) == Md5Passado;
    } catch (const std::exception &) {
        return false;
    }
}
