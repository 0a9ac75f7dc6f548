#pragma once

// The assistant's long-lived objects, in the order the main block creates them. Each
// screen reaches the others through this table, under the names the run knows them
// by; an object created later than the one asking is still null, exactly as the
// creation order allows.

class Tfp;
class TFSModel;
class Tdm;
class TUAPI;
class TRel;
class TPtr;
class TImg;
class TFWCmsg;
class Tacceptcontract;
class TDrvInstall;
class TExtFiles;
class TDIso;
class TFmessage;
class TFallDone;
class TTelaModeloCopy;
class TFSpdtWork;
class TIsoExp;
class Tspdtfprw;
class TFCliEntry;
class TUpdateSystem;
class TRckNewRew;
class TRckRew;
class TSystemDone;
class TFBNB;
class TFsTsystem;
class TTvsGetRadical;
class TTvs_update;
class TTvGetUsb;
class TTvTransferFiles;
class TTvMenuInstruction;
class TtvForcadoInstrucoes;
class TmsgSimNao;
class TFspdtRew;
class TMtkS1;
class TNotebookStep1;
class TClassDeviceChanges;
class TNoteBookTransferFilesThread;
class TNoteBookPreparaPendrive;
class TfNotebookSucess;
class TDownloadMultipart;

#include "system/controller/core/endpoints.h"

namespace rq {
class Clock;
}

struct Forms
{
    rq::Clock *clock = nullptr; // every wait of every screen
    rq::core::Endpoints endpoints = rq::core::Endpoints::fromBuild();

    Tfp *fp = nullptr;
    TFSModel *FSModel = nullptr;
    Tdm *dm = nullptr;
    TUAPI *UAPI = nullptr;
    TRel *Rel = nullptr;
    TPtr *Ptr = nullptr;
    TImg *Img = nullptr;
    TFWCmsg *FWCmsg = nullptr;
    Tacceptcontract *acceptcontract = nullptr;
    TDrvInstall *DrvInstall = nullptr;
    TExtFiles *ExtFiles = nullptr;
    TDIso *DIso = nullptr;
    TFmessage *Fmessage = nullptr;
    TFallDone *FallDone = nullptr;
    TTelaModeloCopy *TelaModeloCopy = nullptr;
    TFSpdtWork *FSpdtWork = nullptr;
    TIsoExp *IsoExp = nullptr;
    Tspdtfprw *spdtfprw = nullptr;
    TFCliEntry *FCliEntry = nullptr;
    TUpdateSystem *UpdateSystem = nullptr;
    TRckNewRew *RckNewRew = nullptr;
    TRckRew *RckRew = nullptr;
    TSystemDone *SystemDone = nullptr;
    TFBNB *FBNB = nullptr;
    TFsTsystem *FsTsystem = nullptr;
    TTvsGetRadical *TvsGetRadical = nullptr;
    TTvs_update *Tvs_update = nullptr;
    TTvGetUsb *TvGetUsb = nullptr;
    TTvTransferFiles *TvTransferFiles = nullptr;
    TTvMenuInstruction *TvMenuInstruction = nullptr;
    TtvForcadoInstrucoes *tvForcadoInstrucoes = nullptr;
    TmsgSimNao *msgSimNao = nullptr;
    TFspdtRew *FspdtRew = nullptr;
    TMtkS1 *MtkS1 = nullptr;
    TNotebookStep1 *NotebookStep1 = nullptr;
    TClassDeviceChanges *ClassDeviceChanges = nullptr;
    TNoteBookTransferFilesThread *NoteBookTransferFilesThread = nullptr;
    TNoteBookPreparaPendrive *NoteBookPreparaPendrive = nullptr;
    TfNotebookSucess *fNotebookSucess = nullptr;
    TDownloadMultipart *DownloadMultipart = nullptr;
};
