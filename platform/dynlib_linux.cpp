/*
 * Loads, looks up and frees shared libraries through dlopen, dlsym and dlclose, preferring a copy
 * beside the running program for a bare name.
 */
#include "platform/dynlib.h"

#include "platform/fileversion.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace rq {

LibraryHandle loadLibrary(const QString &fileName)
{
    if (fileName.isEmpty())
        return nullptr;
    QString path = fileName;
    if (!fileName.contains(QLatin1Char('/'))) {
        const QString besideProgram =
            QFileInfo(runningProgramFile()).absolutePath() + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(besideProgram))
            path = besideProgram;
    }
    // A bare name that is missing beside the program stays bare, which leaves dlopen to apply its
    // own search.
    return ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

void *librarySymbol(LibraryHandle library, const char *name)
{
    return library && name ? ::dlsym(library, name) : nullptr;
}

bool freeLibrary(LibraryHandle library)
{
    return library && ::dlclose(library) == 0;
}

} // namespace rq
