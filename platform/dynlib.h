#pragma once

#include <QString>

namespace rq {

// A shared library loaded at run time, the stand-in for a module handle; nullptr is
// none. Every successful load holds one reference; the library leaves memory when
// the last one is freed.
using LibraryHandle = void *;

// Loads the library `fileName`. A bare file name is looked for first in the folder of
// the running program, where the installation puts its libraries beside the programs,
// and then along the system loader's own search; a name with a folder is loaded from
// exactly there. nullptr when it cannot be loaded.
LibraryHandle loadLibrary(const QString &fileName);

// The address of the entry point `name`; nullptr when the library has none.
void *librarySymbol(LibraryHandle library, const char *name);

// Gives back one reference. False for nullptr or a handle the loader does not know.
bool freeLibrary(LibraryHandle library);

} // namespace rq
