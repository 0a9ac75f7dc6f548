/*
 * Stands between the binary and the C library for open, openat, close, fsync, fdatasync, rename
 * and renameat, forwarding each call to the next definition found through dlsym(RTLD_NEXT). Every
 * hook shares one mutex-guarded State. Opens record their path and can refuse O_TMPFILE. Syncs and
 * renames are appended as events. A sync, or the first close, of a regular file open for writing
 * in the armed folder can be made to fail with EIO. A test calls reset to arm the faults and clear
 * the record, then reads events or opensOf.
 */
#include "tests/platform/filecalls.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rq::test::filecalls {
namespace {

struct State
{
    std::mutex mutex;
    Faults faults;
    QList<Event> events;
    // Paths are kept as the caller spelled them, relative or not, so opensOf matches only the same
    // spelling.
    QList<QByteArray> opened;
    // Keeps failClose to a single failure until the next reset.
    bool closeFailed = false;
};

// Never destroyed: the C library's own closes at exit come after every destructor.
State &state()
{
    static State *s = new State;
    return *s;
}

template<typename F> F real(const char *name)
{
    // RTLD_NEXT skips this binary's own definition, so a forwarded call reaches the library and
    // does not call the hook again.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Whether `fd` is a regular file open for writing in the armed folder, named or not.
bool writtenInFolder(int fd, const QByteArray &folder)
{
    // An empty folder means the faults are unarmed.
    if (folder.isEmpty())
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat st
    {
    };
    // Excluded are descriptors open only for reading, descriptors that fcntl or fstat rejects, and
    // anything that is not a regular file.
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char link[PATH_MAX];
    // The /proc link gives the file's current path even when it was opened relative to a dirfd.
    // readlink does not add a terminator, so n gives the length. The added '/' keeps folder /x/a
    // from matching /x/ab/f.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
    return n > 0 && QByteArray(link, int(n)).startsWith(folder + '/');
}

int opening(int dirfd, const char *path, int flags, mode_t mode)
{
    static const auto openat = real<int (*)(int, const char *, int, ...)>("openat");
    {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        // Recording the path before the fault check counts refused opens as well.
        if (path)
            s.opened.append(QByteArray(path));
        // O_TMPFILE includes the O_DIRECTORY bit, so all of its bits must be set; O_DIRECTORY
        // alone does not match.
        if (s.faults.noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
    }
    return openat(dirfd, path, flags, mode);
}

mode_t modeArgument(int flags, va_list args)
{
    // A mode argument exists only when the flags create a file. It is read as int because a
    // variadic mode_t is promoted.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

int syncing(int fd, const char *name)
{
    State &s = state();
    {
        const std::lock_guard lock(s.mutex);
        // A failed sync returns before the event is appended, so it leaves no event.
        if (s.faults.failSync && writtenInFolder(fd, s.faults.folder)) {
            errno = EIO;
            return -1;
        }
        struct stat st
        {
        };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            s.events.append({Event::Sync, st.st_ino, {}});
    }
    // The real function is looked up by the name passed in, so fsync and fdatasync each reach
    // their own.
    return real<int (*)(int)>(name)(fd);
}

void renamed(const char *to)
{
    State &s = state();
    const std::lock_guard lock(s.mutex);
    // The event is appended before the real rename, so a rename that then fails is still listed.
    s.events.append({Event::Rename, 0, QByteArray(to)});
}

} // namespace

QList<Event> events()
{
    const std::lock_guard lock(state().mutex);
    return state().events;
}

int opensOf(const QString &path)
{
    const std::lock_guard lock(state().mutex);
    return int(state().opened.count(QFile::encodeName(path)));
}

void reset(const Faults &faults)
{
    State &s = state();
    const std::lock_guard lock(s.mutex);
    s.faults = faults;
    s.events.clear();
    s.opened.clear();
    s.closeFailed = false;
}

} // namespace rq::test::filecalls

using namespace rq::test::filecalls;

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return opening(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return opening(dirfd, path, flags, mode);
}

// The large-file names are the same calls.
int open64(const char *path, int flags, ...) __attribute__((alias("open")));
int openat64(int dirfd, const char *path, int flags, ...) __attribute__((alias("openat")));

int close(int fd)
{
    static const auto realClose = real<int (*)(int)>("close");
    bool fail = false;
    {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        // The decision is made before the real close, because the descriptor cannot be inspected
        // once it is closed.
        if (s.faults.failClose && !s.closeFailed && writtenInFolder(fd, s.faults.folder))
            fail = s.closeFailed = true;
    }
    // The descriptor is gone even when its close reports an error, as on NFS.
    const int result = realClose(fd);
    // errno is set after the real close so that close cannot overwrite it.
    if (fail) {
        errno = EIO;
        return -1;
    }
    return result;
}

int fsync(int fd)
{
    return syncing(fd, "fsync");
}

int fdatasync(int fd)
{
    return syncing(fd, "fdatasync");
}

int rename(const char *from, const char *to)
{
    renamed(to);
    return real<int (*)(const char *, const char *)>("rename")(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    renamed(to);
    return real<int (*)(int, const char *, int, const char *)>("renameat")(fromDir, from, toDir, to);
}

} // extern "C"
