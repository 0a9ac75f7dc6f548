#pragma once

// The published UnRAR library interface, as our libunrar.so offers it. The records are
// laid out by this platform's ABI (LP64: 64-bit pointers, 32-bit unsigned fields,
// 32-bit wchar_t), so a program built here against this header and a library built
// here agree on every offset.
//
// Names in the records are in the system code page (UTF-8 here) and use '/' between
// folders; the wide fields hold the same names as UTF-32.

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes.
enum {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,
    ERAR_BAD_ARCHIVE = 13,
    ERAR_UNKNOWN_FORMAT = 14,
    ERAR_EOPEN = 15,
    ERAR_ECREATE = 16,
    ERAR_ECLOSE = 17,
    ERAR_EREAD = 18,
    ERAR_EWRITE = 19,
    ERAR_SMALL_BUF = 20,
    ERAR_UNKNOWN = 21,
};

// Open modes.
enum {
    RAR_OM_LIST = 0,
    RAR_OM_EXTRACT = 1,
    RAR_OM_LIST_INCSPLIT = 2,
};

// Operations of RARProcessFile.
enum {
    RAR_SKIP = 0,
    RAR_TEST = 1,
    RAR_EXTRACT = 2,
};

// Volume requests (the P2 of UCM_CHANGEVOLUME, the Mode of a CHANGEVOLPROC).
enum {
    RAR_VOL_ASK = 0,
    RAR_VOL_NOTIFY = 1,
};

// Callback messages.
//   UCM_CHANGEVOLUME  P1: char * name of the volume (a buffer of RAR_VOLNAME_SIZE bytes the
//                     callback may rewrite with RAR_VOL_ASK), P2: RAR_VOL_ASK or RAR_VOL_NOTIFY
//   UCM_PROCESSDATA   P1: unsigned char * the block just unpacked, P2: its size
//   UCM_NEEDPASSWORD  P1: char * buffer for the password, P2: its size, terminating zero included
// The callback answers -1 to stop the operation and anything else to go on.
enum {
    UCM_CHANGEVOLUME = 0,
    UCM_PROCESSDATA = 1,
    UCM_NEEDPASSWORD = 2,
};

enum { RAR_VOLNAME_SIZE = 1024 };

// The interface version that RARGetDllVersion answers.
enum { RAR_DLL_VERSION = 4 };

// Archive flags (RAROpenArchiveDataEx.Flags).
enum {
    ROADF_VOLUME = 0x0001,
    ROADF_COMMENT = 0x0002,
    ROADF_LOCK = 0x0004,
    ROADF_SOLID = 0x0008,
    ROADF_NEWNUMBERING = 0x0010,
    ROADF_SIGNED = 0x0020,
    ROADF_RECOVERY = 0x0040,
    ROADF_ENCHEADERS = 0x0080,
    ROADF_FIRSTVOLUME = 0x0100,
};

// Entry flags (RARHeaderDataEx.Flags). The bits under RHDF_DICTMASK hold the
// dictionary size code (64 KiB shifted left by 0 to 6); all of them set mark a folder.
enum {
    RHDF_SPLITBEFORE = 0x01,
    RHDF_SPLITAFTER = 0x02,
    RHDF_ENCRYPTED = 0x04,
    RHDF_SOLID = 0x10,
    RHDF_DICTMASK = 0xE0,
};

// Comment states (CmtState): 0 none, 1 read; otherwise the error code that kept the
// comment out (ERAR_NO_MEMORY, ERAR_BAD_DATA, ERAR_UNKNOWN_FORMAT, ERAR_SMALL_BUF).

struct RAROpenArchiveData
{
    char *ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char *CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RAROpenArchiveDataEx
{
    char *ArcName;
    wchar_t *ArcNameW;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char *CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int Flags;
    unsigned int Reserved[32];
};

struct RARHeaderData
{
    char ArcName[260];
    char FileName[260];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int UnpSize;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char *CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RARHeaderDataEx
{
    char ArcName[1024];
    wchar_t ArcNameW[1024];
    char FileName[1024];
    wchar_t FileNameW[1024];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int PackSizeHigh;
    unsigned int UnpSize;
    unsigned int UnpSizeHigh;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime; // DOS date in the high 16 bits, DOS time in the low 16 bits
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char *CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int Reserved[1024];
};

#define UNRAR_API __attribute__((visibility("default")))

typedef int (*UNRARCALLBACK)(unsigned int msg, intptr_t UserData, intptr_t P1, intptr_t P2);
// The older per-purpose procedures; they answer 0 to stop.
typedef int (*CHANGEVOLPROC)(char *ArcName, int Mode);
typedef int (*PROCESSDATAPROC)(unsigned char *Addr, int Size);

UNRAR_API void *RAROpenArchive(struct RAROpenArchiveData *ArchiveData);
UNRAR_API void *RAROpenArchiveEx(struct RAROpenArchiveDataEx *ArchiveData);
UNRAR_API int RARCloseArchive(void *hArcData);
UNRAR_API int RARReadHeader(void *hArcData, struct RARHeaderData *HeaderData);
UNRAR_API int RARReadHeaderEx(void *hArcData, struct RARHeaderDataEx *HeaderData);
UNRAR_API int RARProcessFile(void *hArcData, int Operation, char *DestPath, char *DestName);
UNRAR_API void RARSetCallback(void *hArcData, UNRARCALLBACK Callback, intptr_t UserData);
UNRAR_API void RARSetChangeVolProc(void *hArcData, CHANGEVOLPROC ChangeVolProc);
UNRAR_API void RARSetProcessDataProc(void *hArcData, PROCESSDATAPROC ProcessDataProc);
UNRAR_API void RARSetPassword(void *hArcData, char *Password);
UNRAR_API int RARGetDllVersion(void);

#ifdef __cplusplus
}
#endif
