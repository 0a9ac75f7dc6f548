#pragma once

// The assistant's long-lived objects, in the order the main block creates them: the
// class, then the name the run knows the object by. This list is the one place that
// names them; the table of the objects (forms.h), their creation and their
// destruction in reverse order (createforms.cpp) follow from it. A new screen is one
// line here, plus its header in formunits.h.
//
// The order matters: the main window exists before the controller, whose start-up
// shows or hides its test-mode banner; the data module exists before the controller,
// which opens its connections; nothing created after the controller exists during its
// start-up.
#define RQ_FORMS(X)                                                                                          \
    X(Tfp, fp)                                                                                               \
    X(TFSModel, FSModel)                                                                                     \
    X(Tdm, dm)                                                                                               \
    X(TUAPI, UAPI)                                                                                           \
    X(TRel, Rel)                                                                                             \
    X(TPtr, Ptr)                                                                                             \
    X(TImg, Img)                                                                                             \
    X(TFWCmsg, FWCmsg)                                                                                       \
    X(Tacceptcontract, acceptcontract)                                                                       \
    X(TDrvInstall, DrvInstall)                                                                               \
    X(TExtFiles, ExtFiles)                                                                                   \
    X(TDIso, DIso)                                                                                           \
    X(TFmessage, Fmessage)                                                                                   \
    X(TFallDone, FallDone)                                                                                   \
    X(TTelaModeloCopy, TelaModeloCopy)                                                                       \
    X(TFSpdtWork, FSpdtWork)                                                                                 \
    X(TIsoExp, IsoExp)                                                                                       \
    X(Tspdtfprw, spdtfprw)                                                                                   \
    X(TFCliEntry, FCliEntry)                                                                                 \
    X(TUpdateSystem, UpdateSystem)                                                                           \
    X(TRckNewRew, RckNewRew)                                                                                 \
    X(TRckRew, RckRew)                                                                                       \
    X(TSystemDone, SystemDone)                                                                               \
    X(TFBNB, FBNB)                                                                                           \
    X(TFsTsystem, FsTsystem)                                                                                 \
    X(TTvsGetRadical, TvsGetRadical)                                                                         \
    X(TTvs_update, Tvs_update)                                                                               \
    X(TTvGetUsb, TvGetUsb)                                                                                   \
    X(TTvTransferFiles, TvTransferFiles)                                                                     \
    X(TTvMenuInstruction, TvMenuInstruction)                                                                 \
    X(TtvForcadoInstrucoes, tvForcadoInstrucoes)                                                             \
    X(TmsgSimNao, msgSimNao)                                                                                 \
    X(TFspdtRew, FspdtRew)                                                                                   \
    X(TMtkS1, MtkS1)                                                                                         \
    X(TNotebookStep1, NotebookStep1)                                                                         \
    X(TClassDeviceChanges, ClassDeviceChanges)                                                               \
    X(TNoteBookTransferFilesThread, NoteBookTransferFilesThread)                                             \
    X(TNoteBookPreparaPendrive, NoteBookPreparaPendrive)                                                     \
    X(TfNotebookSucess, fNotebookSucess)                                                                     \
    X(TDownloadMultipart, DownloadMultipart)
