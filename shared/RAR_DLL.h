#pragma once

// The UnRAR library as TRAR binds it: the interface's two records under the
// component's names, the table of entry points that every TRAR of the process shares,
// and three small file helpers.

#include "platform/dynlib.h"
#include "platform/unrar/unrar.h"

#include <QDateTime>
#include <QString>

using TRARArchiveDataEx = RAROpenArchiveDataEx;
using TRARHeaderDataEx = RARHeaderDataEx;

// The library's file name on this platform, handed to the loader as it is.
#ifdef Q_OS_WIN
inline constexpr char RARDefaultDllName[] = "unrar.dll";
#else
inline constexpr char RARDefaultDllName[] = "libunrar.so";
#endif

namespace rq::shared {

// The library's eleven entry points, as one process-wide table holds them.
struct RarEntryPoints
{
    decltype(&::RAROpenArchive) RAROpenArchive = nullptr;
    decltype(&::RAROpenArchiveEx) RAROpenArchiveEx = nullptr;
    decltype(&::RARCloseArchive) RARCloseArchive = nullptr;
    decltype(&::RARReadHeader) RARReadHeader = nullptr;
    decltype(&::RARReadHeaderEx) RARReadHeaderEx = nullptr;
    decltype(&::RARProcessFile) RARProcessFile = nullptr;
    decltype(&::RARSetCallback) RARSetCallback = nullptr;
    decltype(&::RARSetChangeVolProc) RARSetChangeVolProc = nullptr;
    decltype(&::RARSetProcessDataProc) RARSetProcessDataProc = nullptr;
    decltype(&::RARSetPassword) RARSetPassword = nullptr;
    decltype(&::RARGetDllVersion) RARGetDllVersion = nullptr;
};

} // namespace rq::shared

// The process-wide table, and the flag that some TRAR has loaded the library at
// least once (never cleared). Neither has a lock: the system binds and extracts on
// one thread at a time.
inline rq::shared::RarEntryPoints RARFunctions;
inline bool RARDLLLoadedOnce = false;

// Resolves all eleven entry points of `library`. Only when every one is there does
// the table take them; otherwise it is left as it was and the answer is false, so a
// library that is released again leaves no address behind.
bool BindRARFunctions(rq::LibraryHandle library);

// A file, not a folder, stands at `path`.
bool RARFileExists(const QString &path);
// Size and modification time of the file at `path`; false (and 0 and an invalid
// time) when there is none.
bool RARFileInfo(const QString &path, qint64 &size, QDateTime &modified);
// The file is a program of a kind that can carry a self-extracting archive: 32-bit
// Windows, DOS, 16-bit Windows, PIF, POSIX or 16-bit OS/2. A 64-bit program does not
// count.
bool RARIsSFXExecutable(const QString &path);
