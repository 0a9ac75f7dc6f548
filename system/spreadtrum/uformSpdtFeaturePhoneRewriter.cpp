#include "system/spreadtrum/uformSpdtFeaturePhoneRewriter.h"

#include "platform/clock.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/flashingreport.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/spreadtrum/core/featurephone.h"
#include "system/spreadtrum/core/flashing.h"
#include "system/spreadtrum/uSpdtTreadRewriter.h"
#include "system/startup/forms.h"

#include <QCoreApplication>
#include <QFrame>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

namespace {

// The two instruction panels lie on the same place and the flow shows one of them;
// each is opaque, so the one on top never shows the other's lines through it. The user
// can neither edit nor select their memos; the panels take no input at all, rather than
// being disabled, which would draw their pictures greyed out.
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
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    memo = new QPlainTextEdit(lines, panel);
    memo->setReadOnly(true);
    memo->setTextInteractionFlags(Qt::NoTextInteraction);
    memo->setFocusPolicy(Qt::NoFocus);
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
    : RewriterScreen(forms, OwnLayout{rq::look::PageSize, StageArea.top()},
                     rq::core::FamilyFlow::FeaturePhone)
    , KillRewriter(addRunTimer(1000))
    , ticktempo(tempoRegravacao)
    , m_endDownloader(taskkillTool(forms, [this] { return family().toolHelper; }))
{
    adoptRun(std::make_unique<FlashingRun>(*this, rq::core::flashingOutcome, m_endDownloader));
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

    // While the tool writes, the two lines stand where the instruction stood.
    soltarBotao = addText(this, u"Pode soltar o botão e aguardar o término do processo."_s,
                          QRect(10, 205, 715, 28), rq::look::White, 20, true);
    soltarBotao->setAlignment(Qt::AlignCenter);
    soltarBotao->hide();
    lwarning = addText(this, u"Mantenha o dispositivo plugado no computador enquanto regravamos ."_s,
                       QRect(10, 245, 715, 22), rq::look::Gold, 16);
    lwarning->setAlignment(Qt::AlignCenter);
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
    connect(BtnSairSemRegravar, &ImageButton::clicked, this, &Tspdtfprw::BtnSairSemRegravarClick);
    connect(KillRewriter, &QTimer::timeout, this, &Tspdtfprw::KillRewriterTimer);
    connect(ticktempo, &QTimer::timeout, this, &Tspdtfprw::ticktempoTimer);
}

Tspdtfprw::~Tspdtfprw()
{
    // A worker still following its tool calls into this screen: it must be gone first.
    WorkerThread::stopAll(this);
}

bool Tspdtfprw::workerRunning() const
{
    return !m_worker.isNull() && m_worker->isRunning();
}

QString Tspdtfprw::pacFile() const
{
    // A firmware that came as no archive gives the tool an empty path, which it cannot
    // flash.
    return unpackedFirmwareFile(forms(), family().firmwareMask);
}

void Tspdtfprw::FormActivate()
{
    Forms &f = forms();
    TUAPI *api = f.UAPI;
    run().begin();

    // A worker of an earlier showing hands nothing over to this one.
    if (m_worker)
        m_worker->requestStop();
    TSpdtInThread::Reports reports{[this] { iniciacontadores(); }, [this] { startKillRewriter(); },
                                   [this](bool flashed) { finalizou(flashed); }};
    oProcInThread =
        new TSpdtInThread(*this, *f.clock, family(), std::move(reports), true, Memo1, u"SpdtThread"_s, ltempo,
                          pacFile(), api->RewriterPlace, QString(), Label4, false, FlagAbort);
    m_worker = oProcInThread;
    oProcInThread->start();
    oProcInThread = nullptr;

    // Its first screen change waits for this thread, so it comes after all of these.
    const bool threeDots = rq::core::usesThreeDotsInstruction(api->ItemProductId);
    Panel1->setVisible(threeDots);
    Panel2->setVisible(!threeDots);
    NomeProduto->setText(api->ItemModelo);
    lwarning->hide();
    soltarBotao->hide();
    AbProgress->setValue(0);
    ltempo->clear();
    temporestante->clear();
    AbProgress->hide();
    TerminoTempo = 0;
}

void Tspdtfprw::iniciacontadores()
{
    if (run().ended())
        return;
    Panel1->hide();
    Panel2->hide();
    lwarning->show();
    soltarBotao->show();
    AbProgress->show();
    temporestante->show();
    ltempo->show();
    temporestante->setText(u"00:03:00"_s);
    AbProgress->setRange(0, rq::core::FeaturePhoneCountdownTicks);
    startFlashing(rq::core::timeLengthSeconds(rq::core::FeaturePhoneCountdownLength));
}

void Tspdtfprw::startKillRewriter()
{
    if (!run().ended())
        KillRewriter->start();
}

void Tspdtfprw::ticktempoTimer()
{
    if (run().ended())
        return;
    showCountdownSecond();
    QCoreApplication::processEvents();
    // The worker's hand-off may have ended the showing meanwhile.
    if (run().ended())
        return;
    ++TerminoTempo;
    if (rq::core::countdownEndsDownloader(TerminoTempo))
        m_endDownloader();
    endIfDue();
}

void Tspdtfprw::KillRewriterTimer()
{
    KillRewriter->stop();
    if (run().ended())
        return;
    if (rq::core::toolOutputTooShort(rq::core::memoTextLength(Memo1->toPlainText())))
        m_endDownloader();
}

void Tspdtfprw::BtnSairSemRegravarClick()
{
    // Ending the tools makes the worker hand over a failure; during the countdown its
    // next tick may come first with the cancel end.
    RewriterScreen::BtnSairSemRegravarClick();
    forms().UAPI->KillRewriters();
    QCoreApplication::processEvents();
}

void Tspdtfprw::finalizou(bool flashed)
{
    concludeWith(flashed ? rq::core::FlashVerdict::Succeeded : rq::core::FlashVerdict::Failed);
}
