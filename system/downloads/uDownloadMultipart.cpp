#include "system/downloads/uDownloadMultipart.h"

#include "system/controller/uVxUtil.h"
#include "system/downloads/core/UMPDownloader.h"
#include "system/downloads/core/downloadfailure.h"
#include "system/downloads/core/dsini.h"
#include "system/downloads/core/transfertexts.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>

#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TDownloadMultipart::TDownloadMultipart(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    // Part of the background picture: the firmware coming down.
    addPicture(this, QRect(257, 178, 220, 220), u"baixando_firmware"_s);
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
    lAguardando = addText(this, QString(), QRect(10, 474, 695, 20), rq::look::Gold, 15);
    lAguardando->hide();

    BtContinuarMaisTarde = addButton(this, QRect(QPoint(373, 503), WideButtonSize),
                                     u"btn_continuar_mais_tarde"_s, u"CONTINUAR MAIS TARDE"_s);
    Btcontinuar = addButton(this, QRect(QPoint(555, 503), ButtonSize), u"btn_continuar"_s, u"CONTINUAR"_s);
    Btcontinuar->hide();
    Tamanho = addText(this, QString(), QRect(10, 475, 300, 17));
    Tamanho->hide();

    iniciaprocesso = addTimer(this, 200);
    Tempo = addTimer(this, 200);
    connect(iniciaprocesso, &QTimer::timeout, this, &TDownloadMultipart::iniciaprocessoTimer);
    connect(Tempo, &QTimer::timeout, this, &TDownloadMultipart::TempoTimer);
    connect(BtContinuarMaisTarde, &ImageButton::clicked, this,
            &TDownloadMultipart::BtContinuarMaisTardeClick);
}

// The transfer's thread ends with its downloader.
TDownloadMultipart::~TDownloadMultipart() = default;

QString TDownloadMultipart::stateFile() const
{
    const QString folder = forms().executableFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                              : forms().executableFolder;
    return QDir(folder).filePath(QString::fromUtf16(rq::core::DownloadStateFileName));
}

bool TDownloadMultipart::VerificaIntegridadeFirmware()
{
    const TUAPI *api = forms().UAPI;
    if (!api)
        return false;
    try {
        return api->MD5File(filename) == Md5Passado;
    } catch (const std::exception &) {
        return false;
    }
}

void TDownloadMultipart::FormShow()
{
    alreadykicked = false;
    pruneStaleState();
    AbProgress->setRange(0, 100);
    AbProgress->setValue(0);
    lAguardando->hide(); // a showing that ended while it waited left it
    iniciaprocesso->start();
}

void TDownloadMultipart::pruneStaleState()
{
    const QString state = stateFile();
    if (!QFileInfo::exists(filename))
        QFile::remove(state);
    if (!QFileInfo::exists(state))
        return;
    try {
        if (rq::core::readDownloadState(state, QString(), QString()).URL != UrlPassada)
            QFile::remove(state);
    } catch (const std::exception &) {
        // A state that cannot be read now may be read at the start; it stays.
    }
}

void TDownloadMultipart::iniciaprocessoTimer()
{
    iniciaprocesso->stop();
    Lstatus->clear();
    lvelocidade->clear();
    ltempoEstimado->clear();
    if (alreadykicked)
        return;
    alreadykicked = true;
    try {
        m_downloader =
            std::make_unique<TUMPDownloader>(forms().executableFolder, forms().endpoints, *forms().clock);
        m_downloader->SetDownload(UrlPassada, filename);
        AbProgress->setValue(0);
        Tempo->stop();
        m_downloader->StarDownload(*Tempo);
        tempoinicio = forms().clock->tickCount();
    } catch (const std::exception &) {
        // Without a transfer the screen waits for the continue-later button.
    }
}

void TDownloadMultipart::TempoTimer()
{
    if (!m_downloader)
        return;
    if (rq::ticksBetween(tempoinicio, forms().clock->tickCount()) / 1000 < 1)
        return;
    if (!m_downloader->GetStatusDownload()) {
        // A transfer that gave up would otherwise leave its last figures standing for
        // ever, with no word of why.
        if (const auto failure = m_downloader->FailedForGood())
            return endFailed(*failure);
        try {
            showFigures();
        } catch (const std::exception &) {
            // The next tick tries again.
        }
        return;
    }
    m_downloader->StopDownload(*Tempo);
    // The component's success only says that every byte it asked for arrived: a file
    // that is not the one the catalogue names must not go on to be flashed.
    if (!VerificaIntegridadeFirmware())
        return endCorrupted();
    finish(true);
}

void TDownloadMultipart::showFigures()
{
    if (m_downloader->GetTotalDeBytesInt() == 0) {
        m_downloader->SetTotalDeBytes();
        AbProgress->setRange(0, 100);
    }
    AbProgress->setValue(rq::core::progressPercent(m_downloader->GetTotalDeBytesInt(),
                                                   m_downloader->GetBytesProcessadosInt()));
    Lstatus->setText(u"Bytes processados : "_s + m_downloader->GetBytesProcessadorStr() + u" de "_s +
                     m_downloader->GetTotalDeBytesStr());
    lvelocidade->setText(u"Velocidade : "_s + m_downloader->GetVelocidadeDeDownload());
    ltempoEstimado->setText(u"Tempo estimado : "_s + m_downloader->GetTempoEstimado());
    const QString waiting = m_downloader->GetAguardando();
    lAguardando->setText(waiting);
    lAguardando->setVisible(!waiting.isEmpty());
}

void TDownloadMultipart::endCorrupted()
{
    // Neither the file nor a state pointing into it may be resumed: the next run fetches
    // the file again from its first byte.
    QFile::remove(filename);
    QFile::remove(stateFile());
    endWith(rq::core::DownloadFailure::Damaged);
}

void TDownloadMultipart::endFailed(rq::download::Failure failure)
{
    try {
        m_downloader->StopFailed(*Tempo);
    } catch (const std::exception &error) {
        // Only the state is lost: the next run starts the file again.
        Application::ShowException(error);
    }
    endWith(rq::core::DownloadFailureOf(failure));
}

void TDownloadMultipart::endWith(rq::core::DownloadFailure failure)
{
    Tempo->stop();
    if (TUAPI *api = forms().UAPI)
        api->MsgPadrao(rq::core::DownloadFailureMessage(failure, filename), false);
    // The code first, so that the report's own setters carry it into the row.
    if (TPtr *protocol = forms().Ptr)
        protocol->SetCodigoErro(QString::fromUtf16(rq::core::DownloadFailedCode));
    if (TRel *report = forms().Rel) {
        report->SetUltimaAcao(QString::fromUtf16(rq::core::DownloadProblemsAction));
        report->SetRel(rq::core::DownloadFailureLog(failure, filename));
    }
    finish(false);
}

void TDownloadMultipart::BtContinuarMaisTardeClick()
{
    // Pressed before the start: the start must not follow on a closed screen.
    iniciaprocesso->stop();
    if (m_downloader) {
        try {
            m_downloader->StopDownload(*Tempo);
        } catch (const std::exception &error) {
            // The transfer has stopped; only its state is lost, and the next run starts
            // the file again. The run ends anyway.
            Application::ShowException(error);
        }
    }
    finish(false);
}

void TDownloadMultipart::finish(bool success)
{
    Tempo->stop();
    if (TUAPI *api = forms().UAPI)
        api->DownloadExecutadoComSucesso = success;
    m_downloader.reset();
    setModalResult(mrOk);
}
