#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

// The temporary files that our writers fill before they take their place: a file
// written whole, a file unpacked from a ZIP or a RAR archive. Where the file system has
// unnamed files (O_TMPFILE) a writer fills one of those, and a process killed while it
// writes leaves nothing. Elsewhere, or for the moment between naming an unnamed file
// and renaming it over the old one, it is a hidden "part file" beside its place,
// ".<name>.<n>.part", which a kill leaves behind; the next writer there removes it.
//
// Every part file is locked (flock) by its writer from the moment it has a name until
// it has none, so that the writer that tidies up tells a living writer's file (locked)
// from a dead one's (the kernel dropped the lock with the process) and never removes
// the file of a writer at work beside it. The lock lives as long as any descriptor of
// the file's opening: a writer that closes the file before its rename, to see the
// close's error, keeps a copy of the descriptor until the rename is done, one closed on
// exec, so that no program started meanwhile holds the lock.
//
// Folders are given as a descriptor and a path relative to it, as for openat: AT_FDCWD
// and a path, or an open folder and ".". Plain POSIX, without Qt: libunrar.so uses it.
namespace rq::partfile {

// Whether `name` is the name of a part file: of `leaf` alone, or of any file when
// `leaf` is empty.
bool isPartName(std::string_view name, std::string_view leaf = {});

// An unnamed file in the folder, open for writing; -1 where there can be none (the file
// system, or no /proc to name it through).
int openUnnamed(int dirfd, const char *folder, mode_t mode);

// Gives the unnamed file `fd` the name `path` (relative to dirfd), which must be free;
// false with errno (EEXIST when something stands there).
bool nameUnnamed(int fd, int dirfd, const char *path);

// A new part file of `leaf` in the folder `prefix` (relative to dirfd; empty or ending
// with '/'), open for writing and locked; -1 with errno when none can be made. `name`
// is its path relative to dirfd (empty on failure).
int create(int dirfd, const std::string &prefix, std::string_view leaf, mode_t mode, std::string &name);

// Gives the unnamed file `fd` the name of a new part file of `leaf`, as `create` would
// name it, locked before the name exists; false with errno and `name` empty.
bool nameAsPart(int fd, int dirfd, const std::string &prefix, std::string_view leaf, std::string &name);

// Removes the part files in the folder that no living writer holds: those of `leaf`, or
// all of them when `leaf` is empty. Anything else, and whatever cannot be looked at,
// stays.
void removeLeftovers(int dirfd, const char *folder, std::string_view leaf = {});

} // namespace rq::partfile
