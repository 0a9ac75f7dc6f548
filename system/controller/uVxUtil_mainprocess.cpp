// The run after the confirmation of a model: drivers, tool, firmware and the family's
// flow. It all happens inside the confirmation button's click: every screen is modal
// and runs its own message loop, and the call goes on when the screen closes.

#include "system/controller/uVxUtil.h"

#include "system/catalogue/core/udm.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/core/mainprocess.h"
#include "system/dialogs/UformSucess.h"
#include "system/downloads/core/downloadfailure.h"
#include "system/downloads/uDownloadMultipart.h"
#include "system/downloads/uFormDownloadFirmware.h"
#include "system/downloads/uFormdownloadextractgeral.h"
#include "system/drivers/UformInstaladrivers.h"
#include "system/drivers/uFormDescompactaFirmwares.h"
#include "system/gui/application.h"
#include "system/mediatek/umtkS1.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/rockchip/uFormRegravaRockChipStep2New.h"
#include "system/spreadtrum/uFormSpreadstrumGetPort.h"
#include "system/spreadtrum/uFormSpreadstrumRewriter.h"
#include "system/spreadtrum/uformSpdtFeaturePhoneRewriter.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uformBlankNoBack.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvGetUsb.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kUnplug = u"Atenção desplugue o dispositivo Vexlan conectado no PC"_s;

} // namespace

void TUAPI::KickOffMainProcess()
{
    Forms &f = m_forms;
    if (rq::core::NeedsDriversAndTool(ItemBurnMode))
        installDriversAndTool();

    f.fp->Fs->ShowScreen(f.acceptcontract, f.FBNB);
    FInitFirwmareDownload = clock().tickCount();
    f.Rel->SetStatus(u"3"_s);
    f.Rel->SetUltimaAcao(u"23"_s);
    if (!DownloadFirmwareFiles())
        return;
    f.Rel->SetRel(u"firmware baixado e descomprimido com sucesso"_s);

    dispatchFamily(rq::core::deviceFamily(f.dm->deviceschipsetId.AsInteger()));
    if (GoodEnd)
        f.FallDone->ShowModal();
}

void TUAPI::installDriversAndTool()
{
    Forms &f = m_forms;
    f.Rel->SetStatus(u"2"_s);
    f.Rel->SetUltimaAcao(u"20"_s);
    f.Rel->SetRel(u"Verificando Status do Driver"_s + ItemChipset);
    if (!GetIsdriverAlreadyInstalled()) {
        Driverpath = FdriverDir;
        ReturnInfFilesonPath(Driverpath);
        f.Rel->SetUltimaAcao(u"12"_s);
        f.DrvInstall->ShowModal();
        // The drivers are offered once per PC, but only a step that ran to its end took
        // that chance: one cut short offers them again at the next run.
        if (f.DrvInstall->Completed()) {
            f.Rel->SetRel(u"Drivers instalados"_s);
            SetDriverInstalled();
        }
    }

    f.Rel->SetStatus(u"4"_s);
    f.Rel->SetUltimaAcao(u"21"_s);
    f.Rel->SetRel(u"Baixando regravador"_s);
    RewriterName = rq::core::ToolArchiveName(f.dm->deviceschipsetId.AsInteger(), RewriterName);
    if (QFileInfo(FSoftRewritersDir + RewriterName).isFile()) {
        f.Rel->SetRel(u"Regravador ja existia"_s);
        IsConsoleDownloaded = true;
    }
    TExtFiles *tool = f.ExtFiles;
    tool->ZeraParm();
    tool->AddUrl(FUrlServerRewriter + RewriterName);
    tool->AddLocalSalvar(FSoftRewritersDir);
    tool->AddDescompDirSimNao(true);
    tool->AddProgressoGeralTitulo(u"Processando Arquivos Auxiliares..."_s);
    tool->AddExtrairParaSubDir(true);
    tool->ShowModal();
    // The run goes on without the tool too: its family's screen finds it missing.
    if (tool->Completed())
        f.Rel->SetRel(u"Regravador baixado e descomprimido"_s);
}

void TUAPI::BuildDownloadQueue()
{
    AfilaDownload.clear();
    AfilaDownloadMD5.clear();
    Tdm *dm = m_forms.dm;
    dm->downloadaux.Close();
    dm->downloadaux.SetSQL(rq::core::PartsQuery());
    dm->downloadaux.SetParameters({dm->devicesid.AsInteger()});
    dm->downloadaux.Open();
    AfilaDownload.append(ItemIsoLink);
    AfilaDownloadMD5.append(ItemMd5);
    for (dm->downloadaux.First(); !dm->downloadaux.Eof(); dm->downloadaux.Next()) {
        AfilaDownload.append(dm->downloadauxurl_firmware.AsString());
        AfilaDownloadMD5.append(dm->downloadauxmd5.AsString());
    }
}

bool TUAPI::DownloadFirmwareFiles()
{
    Forms &f = m_forms;
    f.Rel->SetStatus(u"3"_s);
    f.Rel->SetUltimaAcao(u"23"_s);
    f.Rel->SetRel(u"Fazendo download do firmware do produto"_s);
    QCoreApplication::processEvents(); // the blank page paints

    BuildDownloadQueue();
    LastDownloadPass = false;
    for (qsizetype i = 0; i < AfilaDownload.size(); ++i) {
        if (!downloadEntry(i))
            return false;
    }
    return true;
}

bool TUAPI::downloadEntry(qsizetype index)
{
    Forms &f = m_forms;
    const QString url = AfilaDownload.at(index);
    const QString md5 = AfilaDownloadMD5.at(index);
    const qsizetype count = AfilaDownload.size();
    if (const rq::core::UrlCheck check = UrlCheckOutcome(url); check != rq::core::UrlCheck::Found) {
        const rq::core::UrlCheckEnd end = rq::core::FirmwareUrlCheckEnd(check, url);
        f.Ptr->SetCodigoErro(end.errorCode);
        f.Rel->SetUltimaAcao(end.lastAction);
        f.Rel->SetRel(end.log);
        MsgPadrao(end.message, false);
        FecharSistema();
        // Deep inside the confirmation's click there is no caller to return the end to.
        EndProcess(0);
        return false;
    }

    const QString file = rq::core::QueueFile(FisoDir, url);
    const QString title = rq::core::DownloadTitle(index, count);
    const bool last = index + 1 == count;
    if (rq::core::deviceFamily(ItemBurnMode).plainHttpDownload) {
        TDIso *screen = f.DIso;
        screen->UrlPassada = url;
        screen->FileName = file;
        screen->Md5Passado = md5;
        if (screen->VerificaIntegridadeFirmware())
            return true;
        screen->Label1->setText(title);
        if (last)
            LastDownloadPass = true;
        screen->DownloadedOnce = false;
        screen->ShowModal();
    } else {
        TDownloadMultipart *screen = f.DownloadMultipart;
        screen->UrlPassada = url;
        screen->filename = file;
        screen->Md5Passado = md5;
        if (screen->VerificaIntegridadeFirmware()) {
            DownloadExecutadoComSucesso = true;
            return true;
        }
        screen->Label1->setText(title);
        if (last)
            LastDownloadPass = true;
        screen->ShowModal();
    }
    if (!DownloadExecutadoComSucesso) {
        endRunOnce();
        return false;
    }
    return true;
}

void TUAPI::dispatchFamily(const rq::core::DeviceFamily &family)
{
    using rq::core::FamilyFlow;
    Forms &f = m_forms;
    switch (family.flow) {
    case FamilyFlow::SerialPort:
        placeTool(family);
        RewriterParam = rq::core::toolParametersOf(family);
        f.FSpdtWork->setFamily(family);
        f.FSpdtWork->ShowModal();
        if (ItemPort.isEmpty()) {
            endRunOnce();
            return;
        }
        f.IsoExp->ShowModal();
        waitForUnplug(0);
        f.FspdtRew->setFamily(family);
        f.FspdtRew->ShowModal();
        break;
    case FamilyFlow::Rockchip:
        waitForUnplug(0);
        placeTool(family);
        f.IsoExp->ShowModal();
        f.RckNewRew->setFamily(family);
        f.RckNewRew->ShowModal();
        break;
    case FamilyFlow::FeaturePhone:
        placeTool(family);
        RewriterParam = rq::core::toolParametersOf(family);
        f.IsoExp->ShowModal();
        waitForUnplug(0);
        f.spdtfprw->setFamily(family);
        f.spdtfprw->ShowModal();
        break;
    case FamilyFlow::MediaTek: // the download agent is searched in the unpacked firmware
        f.IsoExp->ShowModal();
        placeTool(family);
        RewriterParam = rq::core::toolParametersOf(family, ReturnDaBinMtk());
        waitForUnplug(100);
        f.MtkS1->setFamily(family);
        f.MtkS1->ShowModal();
        break;
    // The TV and notebook flows go on from their pages' own handlers.
    case FamilyFlow::TvStick:
        f.fp->Fs->ShowScreen(f.acceptcontract, f.TvGetUsb);
        break;
    case FamilyFlow::NotebookStick:
        f.fp->Fs->ShowScreen(f.FBNB, f.NotebookStep1);
        GoodEnd = false;
        break;
    case FamilyFlow::None: // the blank page stays; a family with a tool archive names it
        if (!family.toolArchive.isEmpty())
            RewriterName = family.toolArchive;
        break;
    }
}

void TUAPI::placeTool(const rq::core::DeviceFamily &family)
{
    RewriterName = family.tool;
    RewriterPlace = rq::core::ToolFolder(GetRewriterHiddenPath(RewriterName));
}

void TUAPI::waitForUnplug(int pauseMs)
{
    // A run that was ended meanwhile answers every message at once: without this
    // check a device left plugged in would keep the loop turning for ever.
    while (!rq::gui::applicationTerminated() && IsanyQuelmoraConnected()) {
        MsgPadrao(kUnplug, false);
        Delay(pauseMs);
    }
}

void TUAPI::endRunOnce()
{
    // A screen that ended the run itself (and perhaps asked for a restart) must not
    // have it ended, uploaded and restarted a second time.
    if (!rq::gui::applicationTerminated())
        FecharSistema();
}
