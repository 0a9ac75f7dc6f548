#include "system/startup/createforms.h"

#include "system/catalogue/UformCacheImg.h"
#include "system/catalogue/core/udm.h"
#include "system/catalogue/uformSelectModel.h"
#include "system/controller/uVxUtil.h"
#include "system/dialogs/UformSucess.h"
#include "system/dialogs/Umsgform.h"
#include "system/dialogs/uformEncerrando.h"
#include "system/dialogs/umsgSimNao.h"
#include "system/downloads/uDownloadMultipart.h"
#include "system/downloads/uFormDownloadFirmware.h"
#include "system/downloads/uFormdownloadextractgeral.h"
#include "system/drivers/UformInstaladrivers.h"
#include "system/drivers/uFormDescompactaFirmwares.h"
#include "system/gui/application.h"
#include "system/mediatek/umtkS1.h"
#include "system/notebook/uClassDeviceChanges.h"
#include "system/notebook/uNoteBookPreparaPendrive.h"
#include "system/notebook/uNoteBookTransferFilesThread.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/notebook/uNotebookSucess.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/rockchip/uFormRegravaRockChipStep2New.h"
#include "system/rockchip/uformNewRockchipRewriter.h"
#include "system/selfupdate/UupdateSystem.h"
#include "system/spreadtrum/uFormSpreadstrumGetPort.h"
#include "system/spreadtrum/uFormSpreadstrumRewriter.h"
#include "system/spreadtrum/uformSpdtFeaturePhoneRewriter.h"
#include "system/startup/forms.h"
#include "system/startup/uformBlankNoBack.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvGetUsb.h"
#include "system/tv/uTvMenuInstruction.h"
#include "system/tv/uTvsGetRadical.h"
#include "system/tv/uTvs_update.h"
#include "system/tv/utvForcadoInstrucoes.h"
#include "system/tv/utvTransferFiles.h"
#include "system/wizard/UdadosClienteEntrada.h"
#include "system/wizard/uFsTsystem.h"
#include "system/wizard/uTelaModeloCopy.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "system/wizard/uwelcomemessagge.h"

namespace {

template<typename Object, typename Make> void create(Object *&slot, Make make)
{
    rq::gui::Application::Guard([&] { slot = make(); });
}

template<typename Object> void destroy(Object *&slot)
{
    delete slot;
    slot = nullptr;
}

} // namespace

void CreateForms(Forms &forms)
{
    // The order matters: the main window exists before the controller, whose start-up
    // shows or hides its test-mode banner; the data module exists before the controller,
    // which opens its connections; nothing created after the controller exists during
    // its start-up.
    create(forms.fp, [&] { return new Tfp(forms); });
    create(forms.FSModel, [&] { return new TFSModel(forms); });
    create(forms.dm, [&] { return new Tdm(); });
    create(forms.UAPI, [&] { return new TUAPI(forms); });
    create(forms.Rel, [&] { return new TRel(forms); });
    create(forms.Ptr, [&] { return new TPtr(forms); });
    create(forms.Img, [&] { return new TImg(forms); });
    create(forms.FWCmsg, [&] { return new TFWCmsg(forms); });
    create(forms.acceptcontract, [&] { return new Tacceptcontract(forms); });
    create(forms.DrvInstall, [&] { return new TDrvInstall(forms); });
    create(forms.ExtFiles, [&] { return new TExtFiles(forms); });
    create(forms.DIso, [&] { return new TDIso(forms); });
    create(forms.Fmessage, [&] { return new TFmessage(forms); });
    create(forms.FallDone, [&] { return new TFallDone(forms); });
    create(forms.TelaModeloCopy, [&] { return new TTelaModeloCopy(forms); });
    create(forms.FSpdtWork, [&] { return new TFSpdtWork(forms); });
    create(forms.IsoExp, [&] { return new TIsoExp(forms); });
    create(forms.spdtfprw, [&] { return new Tspdtfprw(forms); });
    create(forms.FCliEntry, [&] { return new TFCliEntry(forms); });
    create(forms.UpdateSystem, [&] { return new TUpdateSystem(forms); });
    create(forms.RckNewRew, [&] { return new TRckNewRew(forms); });
    create(forms.RckRew, [&] { return new TRckRew(forms); });
    create(forms.SystemDone, [&] { return new TSystemDone(forms); });
    create(forms.FBNB, [&] { return new TFBNB(forms); });
    create(forms.FsTsystem, [&] { return new TFsTsystem(forms); });
    create(forms.TvsGetRadical, [&] { return new TTvsGetRadical(forms); });
    create(forms.Tvs_update, [&] { return new TTvs_update(forms); });
    create(forms.TvGetUsb, [&] { return new TTvGetUsb(forms); });
    create(forms.TvTransferFiles, [&] { return new TTvTransferFiles(forms); });
    create(forms.TvMenuInstruction, [&] { return new TTvMenuInstruction(forms); });
    create(forms.tvForcadoInstrucoes, [&] { return new TtvForcadoInstrucoes(forms); });
    create(forms.msgSimNao, [&] { return new TmsgSimNao(forms); });
    create(forms.FspdtRew, [&] { return new TFspdtRew(forms); });
    create(forms.MtkS1, [&] { return new TMtkS1(forms); });
    create(forms.NotebookStep1, [&] { return new TNotebookStep1(forms); });
    create(forms.ClassDeviceChanges, [&] { return new TClassDeviceChanges(forms); });
    create(forms.NoteBookTransferFilesThread, [&] { return new TNoteBookTransferFilesThread(forms); });
    create(forms.NoteBookPreparaPendrive, [&] { return new TNoteBookPreparaPendrive(forms); });
    create(forms.fNotebookSucess, [&] { return new TfNotebookSucess(forms); });
    create(forms.DownloadMultipart, [&] { return new TDownloadMultipart(forms); });
}

void DestroyForms(Forms &forms)
{
    destroy(forms.DownloadMultipart);
    destroy(forms.fNotebookSucess);
    destroy(forms.NoteBookPreparaPendrive);
    destroy(forms.NoteBookTransferFilesThread);
    destroy(forms.ClassDeviceChanges);
    destroy(forms.NotebookStep1);
    destroy(forms.MtkS1);
    destroy(forms.FspdtRew);
    destroy(forms.msgSimNao);
    destroy(forms.tvForcadoInstrucoes);
    destroy(forms.TvMenuInstruction);
    destroy(forms.TvTransferFiles);
    destroy(forms.TvGetUsb);
    destroy(forms.Tvs_update);
    destroy(forms.TvsGetRadical);
    destroy(forms.FsTsystem);
    destroy(forms.FBNB);
    destroy(forms.SystemDone);
    destroy(forms.RckRew);
    destroy(forms.RckNewRew);
    destroy(forms.UpdateSystem);
    destroy(forms.FCliEntry);
    destroy(forms.spdtfprw);
    destroy(forms.IsoExp);
    destroy(forms.FSpdtWork);
    destroy(forms.TelaModeloCopy);
    destroy(forms.FallDone);
    destroy(forms.Fmessage);
    destroy(forms.DIso);
    destroy(forms.ExtFiles);
    destroy(forms.DrvInstall);
    destroy(forms.acceptcontract);
    destroy(forms.FWCmsg);
    destroy(forms.Img);
    destroy(forms.Ptr);
    destroy(forms.Rel);
    destroy(forms.UAPI);
    destroy(forms.dm);
    destroy(forms.FSModel);
    destroy(forms.fp);
}
