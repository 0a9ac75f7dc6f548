// A stand-in UnRAR library for the loader's tests. It opens no archive; what it is
// made to answer comes from the build: the version it reports (STUB_VERSION) and
// whether it leaves out one entry point (STUB_WITHOUT_SET_PASSWORD).
#include "platform/unrar/unrar.h"

extern "C" {

void *RAROpenArchive(struct RAROpenArchiveData *data)
{
    if (data)
        data->OpenResult = ERAR_EOPEN;
    return nullptr;
}

void *RAROpenArchiveEx(struct RAROpenArchiveDataEx *data)
{
    if (data)
        data->OpenResult = ERAR_EOPEN;
    return nullptr;
}

int RARCloseArchive(void *)
{
    return ERAR_ECLOSE;
}

int RARReadHeader(void *, struct RARHeaderData *)
{
    return ERAR_END_ARCHIVE;
}

int RARReadHeaderEx(void *, struct RARHeaderDataEx *)
{
    return ERAR_END_ARCHIVE;
}

int RARProcessFile(void *, int, char *, char *)
{
    return ERAR_UNKNOWN;
}

void RARSetCallback(void *, UNRARCALLBACK, intptr_t) {}

void RARSetChangeVolProc(void *, CHANGEVOLPROC) {}

void RARSetProcessDataProc(void *, PROCESSDATAPROC) {}

#ifndef STUB_WITHOUT_SET_PASSWORD
void RARSetPassword(void *, char *) {}
#endif

int RARGetDllVersion(void)
{
    return STUB_VERSION;
}

} // extern "C"
