// TRAR: binding the library, opening an archive and answering the library's call
// backs. The walks over the entries are in RAR_walks.cpp.
#include "shared/RAR.h"

#include "platform/errors.h"
#include "platform/messagebox.h"

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// Size of the buffer handed to the library for the archive comment; the comment text read back is
// also bounded by it, so an unterminated buffer is never read past its end.
constexpr unsigned int CommentBufferSize = 65536;

// Codes after which nothing sensible can follow in the same operation.
bool stopsTheOperation(int code)
{
    // Reporting any of these codes through Error sets fAbort, and the callback then answers -1, so
    // the library stops at its next callback.
    switch (code) {
    case ERAR_NO_MEMORY:
    case ERAR_BAD_DATA:
    case ERAR_UNKNOWN_FORMAT:
    case ERAR_EOPEN:
    case ERAR_ECREATE:
    case ERAR_ECLOSE:
    case ERAR_EREAD:
    case ERAR_EWRITE:
    case ERAR_SMALL_BUF:
    case ERAR_UNKNOWN:
    case RAR_NOT_LOADED_OR_OPENED:
        return true;
    default:
        return false;
    }
}

} // namespace

// MySelf is set again by every BeginWalk before it is handed to the library as callback user data.
TRAR::TRAR()
    : fDLLName(QString::fromLatin1(RARDefaultDllName))
    , MySelf(this)
{
}

TRAR::~TRAR()
{
    UnloadDLL();
}

void TRAR::LoadDLL()
{
    // A library already held is kept; setDllName takes effect only after UnloadDLL.
    if (RARDLLInstance)
        return;
    rq::LibraryHandle library = rq::loadLibrary(fDLLName);
    if (!library)
        return;
    // Set before binding, so the flag is true even when binding fails and the library is released
    // again.
    RARDLLLoadedOnce = true;
    if (!BindRARFunctions(library)) {
        rq::freeLibrary(library);
        return;
    }
    RARDLLInstance = library;
    // Checked only after RARDLLInstance is set, so an old library is reported but stays loaded.
    if (RARFunctions.RARGetDllVersion() < 4)
        rq::showMessageBox(u"error"_s,
                           u"A biblioteca de descompactação %1 é de uma versão antiga. "
                           u"Instale a versão mais recente da %1."_s.arg(fDLLName),
                           rq::MessageIcon::Error);
}

void TRAR::UnloadDLL()
{
    // Frees only a library that LoadDLL bound; after this isDLLLoaded is false, and BeginWalk
    // refuses to start a walk.
    if (RARDLLLoadedOnce && RARDLLInstance) {
        rq::freeLibrary(RARDLLInstance);
        RARDLLInstance = nullptr;
    }
}

qint32 TRAR::GetDllVersion()
{
    if (!isDLLLoaded())
        LoadDLL();
    if (!isDLLLoaded()) {
        // Code 99 is one of the stopping codes, so this also sets fAbort.
        Error(RAR_NOT_LOADED_OR_OPENED, roInitArchive);
        return 0;
    }
    return RARFunctions.RARGetDllVersion();
}

bool TRAR::OpenFile(const QString &FileName)
{
    // Clearing resets fOpened, so while List runs below, password requests are treated as header
    // passwords and volume requests are refused unless ReadMultiVolumeToEnd is set.
    fArchiveInformation.Clear();
    if (!isDLLLoaded())
        LoadDLL();
    if (!isDLLLoaded()) {
        Error(RAR_NOT_LOADED_OR_OPENED, roInitArchive);
        return false;
    }
    fArchiveInformation.fFileName = FileName;
    const bool result = List();
    // Marked opened even when List failed, so later walks treat password requests as per-entry
    // ones.
    fArchiveInformation.fOpened = true;
    return result;
}

void TRAR::Error(int ErrorCode, TRAROperation Operation)
{
    if (stopsTheOperation(ErrorCode))
        fAbort = true;
    if (OnError)
        OnError(this, ErrorCode, Operation);
}

// The frame of List, Extract and Test up to the first header. False when the walk
// cannot begin; the archive is then closed again.
bool TRAR::BeginWalk(unsigned int mode)
{
    const QString path = fArchiveInformation.FileName();
    if (!RARFileExists(path))
        throw rq::Error(u"O arquivo RAR \"%1\" não existe."_s.arg(path));
    // Each walk starts with no abort and no pending handler exception from a previous one.
    fAbort = false;
    fHandlerException = nullptr;
    // The library may have been released since OpenFile; its entry points are gone.
    if (!isDLLLoaded()) {
        Error(RAR_NOT_LOADED_OR_OPENED, roInitArchive);
        return false;
    }
    if (!OpenArchive(mode))
        return false;
    // If fAbort was set while opening, the handle is closed and the walk does not begin.
    if (fAbort) {
        EndWalk();
        return false;
    }
    MySelf = this;
    // The callback gets this object back through the user data and forwards to HandleMessage.
    RARFunctions.RARSetCallback(ArchiveHandle, &TRAR::UnRarCallback, reinterpret_cast<intptr_t>(MySelf));
    if (!Password.isEmpty()) {
        // The bytes stay alive in this local for the whole RARSetPassword call.
        QByteArray password = Password.toLocal8Bit();
        RARFunctions.RARSetPassword(ArchiveHandle, password.data());
    }
    return true;
}

void TRAR::EndWalk()
{
    if (ArchiveHandle) {
        // The handle is cleared whatever the result; only ERAR_ECLOSE is reported.
        const int result = RARFunctions.RARCloseArchive(ArchiveHandle);
        ArchiveHandle = nullptr;
        if (result == ERAR_ECLOSE)
            Error(result, roInitArchive);
    }
    // The handler's exception is rethrown only after the handle is closed, so it cannot leak.
    if (fHandlerException)
        std::rethrow_exception(std::exchange(fHandlerException, nullptr));
}

bool TRAR::OpenArchive(unsigned int mode)
{
    // ArcName points into this local array, which lives through RAROpenArchiveEx.
    QByteArray name = fArchiveInformation.FileName().toLocal8Bit();
    // Allocated on the first open and reused by every later one.
    if (!Comment)
        Comment = std::make_unique<char[]>(CommentBufferSize);
    ArchiveData = TRARArchiveDataEx{};
    ArchiveData.ArcName = name.data();
    ArchiveData.ArcNameW = nullptr;
    ArchiveData.OpenMode = mode;
    ArchiveData.CmtBuf = Comment.get();
    ArchiveData.CmtBufSize = CommentBufferSize;
    ArchiveData.CmtState = 0;
    ArchiveHandle = RARFunctions.RAROpenArchiveEx(&ArchiveData);
    if (!ArchiveHandle) {
        Error(RAR_NOT_LOADED_OR_OPENED, roInitArchive);
        return false;
    }

    TRARArchiveInformation &info = fArchiveInformation;
    const unsigned int flags = ArchiveData.Flags;
    // These flags accumulate with |= across the opens of one archive; only OpenFile's Clear resets
    // them.
    info.fLocked |= (flags & ROADF_LOCK) != 0;
    info.fSigned |= (flags & ROADF_SIGNED) != 0;
    info.fRecovery |= (flags & ROADF_RECOVERY) != 0;
    info.fSolid |= (flags & ROADF_SOLID) != 0;
    info.fArchiveComment |= (flags & ROADF_COMMENT) != 0;
    info.fHeaderEncrypted |= (flags & ROADF_ENCHEADERS) != 0;
    info.fSFX = RARIsSFXExecutable(info.FileName());

    CommentResult = ArchiveData.CmtState;
    // 0 means no comment and 1 means the comment was read; known library error codes are reported,
    // and other values are ignored here.
    switch (CommentResult) {
    case 0:
        info.fComment.clear();
        info.fArchiveComment = false;
        break;
    case 1:
        info.fComment =
            QString::fromLocal8Bit(Comment.get(), qsizetype(strnlen(Comment.get(), CommentBufferSize)));
        info.fArchiveComment = true;
        break;
    case ERAR_NO_MEMORY:
    case ERAR_BAD_DATA:
    case ERAR_UNKNOWN_FORMAT:
    case ERAR_SMALL_BUF:
        Error(int(CommentResult), roInitArchive);
        break;
    default:
        break;
    }
    // Any state above 1, reported or not, closes the archive and ends the walk.
    if (CommentResult > 1) {
        EndWalk();
        return false;
    }
    return true;
}

// --- Call backs ----------------------------------------------------------------------

int TRAR::UnRarCallback(unsigned int msg, intptr_t UserData, intptr_t P1, intptr_t P2)
{
    // UserData is the MySelf pointer that BeginWalk registered.
    TRAR *self = reinterpret_cast<TRAR *>(UserData);
    int answer;
    try {
        answer = self->HandleMessage(msg, P1, P2);
    } catch (...) {
        // Nothing may unwind through the library; the exception goes on once it has returned.
        self->fHandlerException = std::current_exception();
        self->fAbort = true;
        return -1;
    }
    // An Abort() call or a stopping error seen during the handler turns any answer into -1, which
    // stops the library.
    return self->fAbort ? -1 : answer;
}

int TRAR::HandleMessage(unsigned int msg, intptr_t P1, intptr_t P2)
{
    switch (msg) {
    case UCM_PROCESSDATA: {
        // The progress fields are 32 bits wide; past 4 GiB they wrap, as the event's do.
        const quint32 size = quint32(P2);
        // The sums wrap at 32 bits: a FileBytesDone of 0xFFFFFFF0 plus a 32-byte block gives 16.
        fProgressInfo.FileBytesDone = qint32(quint32(fProgressInfo.FileBytesDone) + size);
        fProgressInfo.TotalSize = qint32(quint32(fProgressInfo.TotalSize) + size);
        if (OnProgress)
            OnProgress(this, fProgressInfo.FileName, quint32(fArchiveInformation.UnCompressedSize()),
                       quint32(fProgressInfo.TotalSize), hdrData.UnpSize,
                       quint32(fProgressInfo.FileBytesDone));
        return 0;
    }
    case UCM_CHANGEVOLUME:
        return VolumeRequest(reinterpret_cast<char *>(P1), P2);
    case UCM_NEEDPASSWORD:
        return PasswordRequest(reinterpret_cast<char *>(P1), P2);
    default:
        return 0;
    }
}

int TRAR::VolumeRequest(char *name, intptr_t mode)
{
    // A notification only tells that a volume was opened; 0 lets the library go on.
    if (mode == RAR_VOL_NOTIFY)
        return 0;
    // OpenFile lists only the volumes at hand unless the whole set is wanted.
    if (!fArchiveInformation.fOpened && !fReadMVToEnd)
        return -1;
    if (!OnNextVolumeRequired)
        return -1;
    // The name is read up to RAR_VOLNAME_SIZE bytes, even without a terminator.
    const QString required = QString::fromLocal8Bit(name, qsizetype(strnlen(name, RAR_VOLNAME_SIZE)));
    QString newName;
    bool cancel = false;
    OnNextVolumeRequired(this, required, newName, cancel);
    const QByteArray bytes = newName.toLocal8Bit();
    // An empty name, the same name, or one that leaves no room for the terminator refuses the
    // volume, and the library stops.
    if (newName.isEmpty() || newName == required || bytes.size() + 1 > RAR_VOLNAME_SIZE)
        return -1;
    // The name is copied with its terminator even when Cancel is set; the answer is still -1 then.
    std::memcpy(name, bytes.constData(), size_t(bytes.size()) + 1);
    return cancel ? -1 : 0;
}

int TRAR::PasswordRequest(char *buffer, intptr_t size)
{
    // While OpenFile lists, only the headers can be locked; later it is an entry.
    const bool forHeaders = !fArchiveInformation.fOpened;
    QString fileName;
    if (forHeaders) {
        fArchiveInformation.fHeaderEncrypted = true;
        fileName = fArchiveInformation.FileName();
    } else {
        fileName = QString::fromLocal8Bit(hdrData.FileName,
                                          qsizetype(strnlen(hdrData.FileName, sizeof hdrData.FileName)));
    }
    QString password;
    bool cancel = false;
    if (OnPasswordRequired)
        OnPasswordRequired(this, forHeaders, fileName, password, cancel);
    // A size of zero is skipped because size - 1 would wrap around.
    if (size > 0) {
        const QByteArray bytes = password.toLocal8Bit();
        // The password is cut to size - 1 bytes: with a 128-byte buffer, a 200-byte password
        // copies 127 bytes plus the NUL.
        const size_t n = std::min(size_t(bytes.size()), size_t(size) - 1);
        std::memcpy(buffer, bytes.constData(), n);
        buffer[n] = '\0';
    }
    return cancel ? -1 : 0;
}
