// The entry points of libunrar.so. Nothing may escape them but a result code: a
// failure to allocate answers ERAR_NO_MEMORY, anything else unforeseen ERAR_UNKNOWN.
#include "platform/unrar/unrar.h"

#include "platform/unrar/archive.h"
#include "platform/unrar/names.h"

#include <cstring>
#include <memory>
#include <new>

using rq::unrar::Archive;

namespace {

// Runs the work of one entry point and passes the callable's own result code through unchanged
// when nothing is thrown.
template<typename F> int guarded(F &&work)
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return ERAR_NO_MEMORY;
    } catch (...) {
        return ERAR_UNKNOWN;
    }
}

// The handle callers hold is the Archive pointer that openArchive released from its owner, so
// casting back is all it takes; callers check it only for null.
Archive *archiveOf(void *handle)
{
    return static_cast<Archive *>(handle);
}

// One input shape for both open calls, so the two C structures, which carry the name differently,
// share one path.
struct OpenRequest
{
    std::string name;
    unsigned mode;
    char *cmtBuf;
    unsigned cmtBufSize;
};

// Starts at zero, so a failed open hands back zero flags and comment fields along with its result
// code.
struct OpenAnswer
{
    unsigned result = 0;
    unsigned flags = 0;
    unsigned cmtSize = 0;
    unsigned cmtState = 0;
};

// Checks the name, then the mode, and only then allocates and opens; the Archive stays owned by
// the unique pointer until the result is 0, so any failure or exception destroys it and the caller
// gets null.
void *openArchive(const OpenRequest &request, OpenAnswer &answer)
{
    std::unique_ptr<Archive> archive;
    answer.result = unsigned(guarded([&] {
        if (request.name.empty())
            return int(ERAR_EOPEN);
        if (request.mode > RAR_OM_LIST_INCSPLIT)
            return int(ERAR_UNKNOWN);
        archive = std::make_unique<Archive>();
        if (int rc = archive->open(request.name, request.mode))
            return rc;
        answer.flags = archive->flags();
        // The comment's state is reported beside the result, not in it, so a comment that cannot
        // be read does not fail the open.
        answer.cmtState = archive->readComment(request.cmtBuf, request.cmtBufSize, answer.cmtSize);
        return 0;
    }));
    return answer.result == 0 ? archive.release() : nullptr;
}

} // namespace

extern "C" {

void *RAROpenArchiveEx(struct RAROpenArchiveDataEx *data)
{
    if (!data)
        return nullptr;
    OpenRequest request{{}, data->OpenMode, data->CmtBuf, data->CmtBufSize};
    // The wide name wins when present and not empty, converted to UTF-8; with neither name the
    // request stays empty and the open answers ERAR_EOPEN.
    if (data->ArcNameW && *data->ArcNameW)
        request.name = rq::unrar::narrow(data->ArcNameW);
    else if (data->ArcName)
        request.name = data->ArcName;
    OpenAnswer answer;
    void *handle = openArchive(request, answer);
    data->OpenResult = answer.result;
    data->Flags = answer.flags;
    data->CmtSize = answer.cmtSize;
    data->CmtState = answer.cmtState;
    return handle;
}

void *RAROpenArchive(struct RAROpenArchiveData *data)
{
    if (!data)
        return nullptr;
    OpenRequest request{data->ArcName ? data->ArcName : "", data->OpenMode, data->CmtBuf, data->CmtBufSize};
    OpenAnswer answer;
    void *handle = openArchive(request, answer);
    // This older structure has no Flags field, so only the result and comment fields are written
    // back.
    data->OpenResult = answer.result;
    data->CmtSize = answer.cmtSize;
    data->CmtState = answer.cmtState;
    return handle;
}

int RARCloseArchive(void *handle)
{
    // Only null is refused; after the delete the handle must not be used again.
    if (!handle)
        return ERAR_ECLOSE;
    delete archiveOf(handle);
    return 0;
}

int RARReadHeaderEx(void *handle, struct RARHeaderDataEx *header)
{
    if (!handle || !header)
        return ERAR_UNKNOWN;
    return guarded([&] { return archiveOf(handle)->readHeader(*header); });
}

int RARReadHeader(void *handle, struct RARHeaderData *header)
{
    if (!handle || !header)
        return ERAR_UNKNOWN;
    // The header is read in full in its wide form, then copied field by field into the narrower
    // structure.
    auto wide = std::make_unique<RARHeaderDataEx>();
    const int rc = guarded([&] { return archiveOf(handle)->readHeader(*wide); });
    if (rc != 0)
        return rc;
    // strncpy leaves no terminator when the name fills the limit, so the last byte is zeroed by
    // hand; longer names are cut to fit.
    std::strncpy(header->ArcName, wide->ArcName, sizeof header->ArcName - 1);
    header->ArcName[sizeof header->ArcName - 1] = '\0';
    std::strncpy(header->FileName, wide->FileName, sizeof header->FileName - 1);
    header->FileName[sizeof header->FileName - 1] = '\0';
    header->Flags = wide->Flags;
    header->PackSize = wide->PackSize;
    header->UnpSize = wide->UnpSize;
    header->HostOS = wide->HostOS;
    header->FileCRC = wide->FileCRC;
    header->FileTime = wide->FileTime;
    header->UnpVer = wide->UnpVer;
    header->Method = wide->Method;
    header->FileAttr = wide->FileAttr;
    header->CmtSize = 0;
    header->CmtState = 0;
    return 0;
}

int RARProcessFile(void *handle, int operation, char *destPath, char *destName)
{
    if (!handle)
        return ERAR_UNKNOWN;
    return guarded([&] { return archiveOf(handle)->processFile(operation, destPath, destName); });
}

// The setters return nothing, so a null handle is ignored silently.
void RARSetCallback(void *handle, UNRARCALLBACK callback, intptr_t userData)
{
    if (handle)
        archiveOf(handle)->setCallback(callback, userData);
}

void RARSetChangeVolProc(void *handle, CHANGEVOLPROC proc)
{
    if (handle)
        archiveOf(handle)->setChangeVolProc(proc);
}

void RARSetProcessDataProc(void *handle, PROCESSDATAPROC proc)
{
    if (handle)
        archiveOf(handle)->setProcessDataProc(proc);
}

// This call returns nothing, so the code from guarded, even ERAR_NO_MEMORY, is dropped.
void RARSetPassword(void *handle, char *password)
{
    if (handle)
        guarded([&] {
            archiveOf(handle)->setPassword(password);
            return 0;
        });
}

int RARGetDllVersion(void)
{
    return RAR_DLL_VERSION;
}

} // extern "C"
