#include "platform/partfile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rq::partfile {
namespace {

constexpr std::string_view Suffix = ".part";
constexpr size_t MaxDigits = 6;

std::string newName(std::string_view leaf)
{
    // One seed per process, each name a step on from the last: a random_device per file
    // cost a fifth of unpacking many small files, and O_EXCL makes a repeated name
    // harmless. An atomic rather than a thread_local generator, since this code may be
    // in a library that is loaded and unloaded while threads run.
    static std::atomic<std::uint64_t> next{std::random_device{}()};
    std::string name = ".";
    name += leaf;
    name += '.';
    name += std::to_string(next.fetch_add(0x9E3779B97F4A7C15ull) % 1000000);
    name += Suffix;
    return name;
}

bool lockNow(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// A file system without locks (some network ones) still has its files written; only
// their leftovers are never taken for a dead writer's there.
bool lockUnlessBusy(int fd)
{
    return lockNow(fd) || errno != EWOULDBLOCK;
}

std::string descriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

bool isPartName(std::string_view name, std::string_view leaf)
{
    if (name.size() < 1 + Suffix.size() || name.front() != '.' || !name.ends_with(Suffix))
        return false;
    const std::string_view body = name.substr(1, name.size() - 1 - Suffix.size());
    const size_t dot = body.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view digits = body.substr(dot + 1);
    if (digits.empty() || digits.size() > MaxDigits ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    return leaf.empty() || body.substr(0, dot) == leaf;
}

int openUnnamed(int dirfd, const char *folder, mode_t mode)
{
    // Naming it later may go through /proc: linkat with AT_EMPTY_PATH needs a privilege
    // before Linux 6.10.
    static const bool namedByDescriptor = ::access("/proc/self/fd", X_OK) == 0;
    return namedByDescriptor ? ::openat(dirfd, folder, O_WRONLY | O_TMPFILE | O_CLOEXEC, mode) : -1;
}

bool nameUnnamed(int fd, int dirfd, const char *path)
{
    // The descriptor itself names the file where the kernel lets its opener do so (Linux
    // 6.10 on, or with the privilege): the way through /proc costs a lookup of its own
    // path, a twentieth of unpacking many small files. Known to fail once the way
    // through /proc worked where it did not.
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dirfd, path, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
        if (::linkat(AT_FDCWD, descriptorPath(fd).c_str(), dirfd, path, AT_SYMLINK_FOLLOW) != 0)
            return false;
        byDescriptor.store(false, std::memory_order_relaxed);
        return true;
    }
    return ::linkat(AT_FDCWD, descriptorPath(fd).c_str(), dirfd, path, AT_SYMLINK_FOLLOW) == 0;
}

int create(int dirfd, const std::string &prefix, std::string_view leaf, mode_t mode, std::string &name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = prefix + newName(leaf);
        const int fd =
            ::openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            name.clear();
            return -1;
        }
        // Between its making and its lock another writer may have taken it for a dead
        // one's and removed it: then it has no name any more, and another is drawn.
        struct stat st
        {
        };
        if (lockUnlessBusy(fd) && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    name.clear();
    errno = EEXIST;
    return -1;
}

bool nameAsPart(int fd, int dirfd, const std::string &prefix, std::string_view leaf, std::string &name)
{
    name.clear();
    if (!lockUnlessBusy(fd))
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = prefix + newName(leaf);
        if (nameUnnamed(fd, dirfd, candidate.c_str())) {
            name = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void removeLeftovers(int dirfd, const char *folder, std::string_view leaf)
{
    const int listing = ::openat(dirfd, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    const int at = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (!isPartName(entry->d_name, leaf) || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        // O_NONBLOCK: a named pipe of that name must not hold the writer up.
        const int fd = ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat held
        {
        }, named{};
        // Removed under its lock, and only if the name still is the file that was locked.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lockNow(fd) &&
            ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(at, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace rq::partfile
