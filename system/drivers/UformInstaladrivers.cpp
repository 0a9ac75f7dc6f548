#include "system/drivers/UformInstaladrivers.h"

#include "shared/UWMI.h"
#include "system/controller/uVxUtil.h"
#include "system/drivers/core/driverinstall.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/startup/forms.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

namespace {

// The round numbers that tie each instruction to its mark on the picture.
QLabel *addBadge(QWidget *form, const QString &digit, QPoint at)
{
    QLabel *badge =
        makeLabel(form, digit, QRect(at, QSize(22, 22)), rq::look::MediumFamily, 14, rq::look::Page, true);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background-color: %1; border-radius: 11px;"_s.arg(rq::look::Gold.name()));
    return badge;
}

} // namespace

TDrvInstall::TDrvInstall(Forms &forms)
    : ModalForm(forms, rq::look::PageSize, 10)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Aguarde, instalando drivers."_s);
    Label5 = addText(this, u"Siga as instruções abaixo no caso de aparecer uma das janelas:"_s,
                     QRect(10, 53, 715, 22), rq::look::White, 15);
    Badge1 = addBadge(this, u"1"_s, QPoint(10, 83));
    Label3 = addText(this, u"Marque a opção \"Sempre Confiar...\""_s, QRect(38, 85, 680, 20));
    Badge2 = addBadge(this, u"2"_s, QPoint(10, 123));
    Label4 = addText(this, u"Clique em \"instalar\""_s, QRect(38, 125, 680, 20));
    Image1 = addPicture(this, QRect(8, 153, 500, 183), u"drv_confiar_editor"_s);
    Label6 = addText(this, u"Clique na segunda opção: \"Instalar esse software de drivers mesmo assim\""_s,
                     QRect(8, 342, 389, 60));
    Image2 = addPicture(this, QRect(403, 342, 300, 186), u"drv_editor_nao_verificado"_s);
    Lstatus = addText(this, u"Progresso: Instalando..."_s, QRect(10, 512, 155, 20));
    progresso = addText(this, u"Progresso: 30%"_s, QRect(168, 509, 230, 22));
    ProgressBar = addProgressBar(this, QRect(8, 534, 695, 33), rq::look::Stage);
    fechaform = addTimer(this, 100);
    connect(fechaform, &QTimer::timeout, this, &TDrvInstall::fechaformTimer);
}

void TDrvInstall::FormShow()
{
    m_completed = false;
    QCoreApplication::processEvents();
}

void TDrvInstall::FormActivate()
{
    // The screen has no button: whatever happens, it closes.
    const auto closeLater = qScopeGuard([this] { fechaform->start(); });
    install();
}

void TDrvInstall::install()
{
    TUAPI *api = forms().UAPI;
    const QStringList packages = api->ArrayListOfDrivers;
    const qsizetype n = packages.size();
    ProgressBar->setRange(0, rq::core::DriverBarMaximum(n));
    ProgressBar->setValue(0);
    progresso->setText(rq::core::DriverProgressText(1, n));

    const QString batch = api->dataDir() + rq::core::InstallDriverBatName;
    const QString osName = operatingSystemName();
    for (qsizetype i = 0; i < n; ++i) {
        const QString &package = packages[i];
        if (rq::core::FitsCommandLine(package)) {
            // A batch file that could not be written still names the package before.
            if (api->CriaBatNoSlash(batch, rq::core::PnputilCommand(api->win32Dir(), package)) &&
                rq::core::ShouldAddPackage(osName, package))
                api->ExecuteAndWait(batch, QString(), QString(), true);
        }
        ProgressBar->setValue(int(i));
        progresso->setText(rq::core::DriverProgressText(i, n));
    }

    // The installer lies in the drivers folder and is started there by its bare name.
    api->ExecuteAndWait(rq::core::DriverInstallerName(api->IsWindows64()), QString(), api->DriverDir(),
                        false);
    // The wait for the installer gives up once the run is ending: it may not have ended.
    m_completed = !rq::gui::applicationTerminated();
}

QString TDrvInstall::operatingSystemName() const
{
    // A machine whose name cannot be read is no Windows 7: every package is added.
    try {
        TWMI wmi;
        wmi.GetOSInfo();
        return wmi.Caption();
    } catch (const std::exception &) {
        return {};
    }
}

void TDrvInstall::fechaformTimer()
{
    fechaform->stop();
    setModalResult(mrCancel);
}
