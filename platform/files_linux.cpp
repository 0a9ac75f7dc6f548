/*
 * Makes and checks chains of folders that must belong to the effective user, and deletes trees,
 * reaching each folder below the starting point through a descriptor opened with O_NOFOLLOW
 * relative to its parent's. namesBelow turns the target into the names below the base, and
 * openFolder classifies each step. makeOwnFolder creates folders and fixes their modes along those
 * names, while isOwnFolder only checks them. removeTree opens the path's parent and recurses
 * through removeFolderAt and removeEntryAt, carrying the starting device so that no other file
 * system is entered.
 */
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace rq::files {
namespace {

// A file descriptor, closed with its owner. Every folder is walked through descriptors
// opened without following links, so nothing can be swapped for a link between the
// look at a folder and its use.
class Fd
{
  public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd &operator=(Fd &&other) noexcept
    {
        // The self-check keeps a move onto itself from closing the descriptor it would then take.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

  private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd;
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString cleanAbsolute(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString joined(const QString &folder, const QString &name)
{
    // A folder that already ends with a separator, such as "/", gets none added: "/" and "tmp"
    // give "/tmp".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The names from `base` down to `folder`, none when they are the same; nothing when
// `folder` does not lie below `base`.
std::optional<QStringList> namesBelow(const QString &base, const QString &folder)
{
    const QString top = cleanAbsolute(base);
    const QString target = cleanAbsolute(folder);
    if (top.isEmpty() || target.isEmpty())
        return std::nullopt;
    if (target == top)
        return QStringList();
    // The separator on the prefix keeps "/tmpx" from counting as below "/tmp"; base "/tmp" and
    // folder "/tmp/rq/a" give the names "rq" and "a".
    const QString prefix = top.endsWith(u'/') ? top : top + u'/';
    if (!target.startsWith(prefix))
        return std::nullopt;
    return target.mid(prefix.size()).split(u'/');
}

enum class Found { Own, Link, NotFolder, Foreign, Missing, Unreadable };

struct Opened
{
    Fd fd;
    Found found = Found::Unreadable;
    mode_t mode = 0;
};

// Opens the folder `name` of `dirFd` (or an absolute path with AT_FDCWD), never
// through a link in its last step.
Opened openFolder(int dirFd, const QByteArray &name)
{
    Opened result;
    result.fd = Fd(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!result.fd.valid()) {
        // errno is saved before fstatat can overwrite it, and the entry is looked at without
        // following it, since the open error alone does not say whether a link was in the way.
        const int error = errno;
        struct stat st;
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            result.found = Found::Link; // whether it leads to a folder, to a file or nowhere
        else
            result.found = error == ENOTDIR  ? Found::NotFolder
                           : error == ENOENT ? Found::Missing
                                             : Found::Unreadable;
        return result;
    }
    struct stat st;
    if (::fstat(result.fd.get(), &st) != 0)
        return result;
    result.mode = st.st_mode & 07777;
    result.found = st.st_uid == ::geteuid() ? Found::Own : Found::Foreign;
    return result;
}

[[noreturn]] void refuse(const QString &folder, Found found)
{
    // Any state other than Link or NotFolder is reported as another user's folder; the callers
    // return false for Missing and Unreadable before reaching here.
    const QString reason = found == Found::Link        ? u"ela é um link"_s
                           : found == Found::NotFolder ? u"ela não é uma pasta"_s
                                                       : u"ela pertence a outro usuário"_s;
    throw ForeignFolderError(u"Por segurança a pasta %1 não é usada: %2."_s.arg(folder, reason));
}

constexpr mode_t OthersMayWrite = S_IWGRP | S_IWOTH;

QList<QByteArray> entryNames(int dirFd)
{
    QList<QByteArray> names;
    // closedir closes the descriptor that fdopendir was given, so a duplicate is used and the
    // caller's Fd stays open.
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    // Every name is read before any entry is removed, and this list's order is the deletion order.
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

bool removeFolderAt(int parentFd, const QByteArray &name, dev_t device, const std::function<void()> &before);

bool removeEntryAt(int dirFd, const QByteArray &name, dev_t device, const std::function<void()> &before)
{
    struct stat st;
    // An entry that cannot be looked at, such as one already gone, counts as not deleted.
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) // a mount point shows the device of what is mounted there
        return st.st_dev == device && removeFolderAt(dirFd, name, device, before);
    // Windows deletes no read-only file; a link carries no such mark.
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        return false;
    // With flag 0, unlinkat removes the name itself, so a link goes and its target stays.
    return ::unlinkat(dirFd, name.constData(), 0) == 0;
}

bool removeFolderAt(int parentFd, const QByteArray &name, dev_t device, const std::function<void()> &before)
{
    bool result = true;
    // If the folder became a link, O_NOFOLLOW makes this open fail; no entries are walked, and the
    // AT_REMOVEDIR below fails on the link.
    const Fd fd(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && st.st_dev != device) {
        result = false; // replaced by a mount since it was looked at
    } else if (fd.valid()) {
        // The walk stops at the first entry that cannot be deleted, leaving the rest in place.
        for (const QByteArray &entry : entryNames(fd.get())) {
            result = removeEntryAt(fd.get(), entry, device, before);
            if (!result)
                break;
        }
    }
    // The callback runs even when the folder could not be opened or an entry failed.
    before();
    return result && ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0;
}

} // namespace

bool makeOwnFolder(const QString &base, const QString &folder)
{
    const std::optional<QStringList> names = namesBelow(base, folder);
    // A folder outside base throws before anything is made.
    if (!names)
        throw Error(u"A pasta %1 não fica dentro de %2."_s.arg(folder, base));
    const QString top = cleanAbsolute(base);
    // The folders above the base are the user's choice (the variable, $TMPDIR or /tmp,
    // which everybody may write to): only the base itself must be theirs.
    if (!QFileInfo(top).isSymLink() && !QFileInfo::exists(top)) {
        // Parents get mkpath's default modes and the base 0700; a failure of either is judged by
        // openFolder below.
        QDir().mkpath(QFileInfo(top).path());
        ::mkdir(encoded(top).constData(), 0700);
    }
    Opened current = openFolder(AT_FDCWD, encoded(top));
    if (current.found == Found::Missing || current.found == Found::Unreadable)
        return false;
    if (current.found != Found::Own)
        refuse(top, current.found);
    // Only the group and others write bits go, so 0777 becomes 0755.
    if (current.mode & OthersMayWrite)
        ::fchmod(current.fd.get(), current.mode & ~OthersMayWrite);

    QString path = top;
    for (const QString &name : *names) {
        path = joined(path, name);
        const QByteArray entry = encoded(name);
        // An existing entry is accepted here and judged by openFolder, which catches a link or a
        // file of that name.
        if (::mkdirat(current.fd.get(), entry.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        // Each step opens relative to the checked parent's descriptor, so a folder higher up
        // swapped for a link cannot redirect the walk.
        Opened next = openFolder(current.fd.get(), entry);
        if (next.found == Found::Missing || next.found == Found::Unreadable)
            return false;
        if (next.found != Found::Own)
            refuse(path, next.found);
        // Any mode other than 0700, such as 0755, is set to 0700.
        if (next.mode != 0700)
            ::fchmod(next.fd.get(), 0700);
        current = std::move(next);
    }
    return true;
}

bool isOwnFolder(const QString &base, const QString &folder)
{
    const std::optional<QStringList> names = namesBelow(base, folder);
    if (!names)
        return false;
    Opened current = openFolder(AT_FDCWD, encoded(cleanAbsolute(base)));
    // Unlike makeOwnFolder, which fixes the base's mode, this check fails for a base that others
    // may write to.
    if (current.found != Found::Own || (current.mode & OthersMayWrite))
        return false;
    for (const QString &name : *names) {
        Opened next = openFolder(current.fd.get(), encoded(name));
        if (next.found != Found::Own || (next.mode & OthersMayWrite))
            return false;
        current = std::move(next);
    }
    return true;
}

bool isOwnFile(const QString &path)
{
    struct stat st;
    // lstat does not follow links, so a link to the user's own file gives false.
    return !path.isEmpty() && ::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

QString resolvedPath(const QString &path)
{
    const QString clean = cleanAbsolute(path);
    if (clean.isEmpty() || clean == u"/"_s)
        return clean;
    const QFileInfo info(clean);
    // Only the holding folder is canonicalised, and an unresolvable one is used as it stands:
    // "/a/b/c/" gives canonical "/a/b" plus "c".
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return joined(folder.isEmpty() ? info.path() : folder, info.fileName());
}

bool removeTree(const QString &path, const std::function<void()> &beforeRemovingFolder)
{
    const QString clean = cleanAbsolute(path);
    const QFileInfo info(clean);
    const QByteArray name = encoded(info.fileName());
    // The parent is opened following links, and only the last name is not; "/" has no last name
    // and so gets no parent.
    const Fd parent(
        name.isEmpty() ? -1 : ::open(encoded(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    // A missing path, or one that is neither a folder nor a link, runs the callback once and
    // fails.
    if (!parent.valid() || ::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) {
        beforeRemovingFolder();
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        const bool removed = ::unlinkat(parent.get(), name.constData(), 0) == 0;
        beforeRemovingFolder();
        return removed;
    }
    // The device of the path itself bounds the walk, so no folder on another device is entered.
    return removeFolderAt(parent.get(), name, st.st_dev, beforeRemovingFolder);
}

} // namespace rq::files
