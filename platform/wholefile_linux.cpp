#include "platform/wholefile.h"

#include "platform/partfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace rq::files {
namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The file a write of `path` lands in: a link is followed as far as it leads, so that a
// file that the user keeps elsewhere through a link stays there.
QString landingFile(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

bool writeAll(int fd, const QByteArray &content)
{
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// The file that will take the target's place: unnamed while it is written, so that a
// kill leaves nothing, or a part file where the file system has no unnamed files. What a
// killed writer left there is removed first. -1 with errno set when none can be made.
int createBeside(const std::string &folder, const std::string &leaf, mode_t mode, bool &unnamed,
                 std::string &partName)
{
    partfile::removeLeftovers(AT_FDCWD, folder.c_str(), leaf);
    int fd = partfile::openUnnamed(AT_FDCWD, folder.c_str(), mode);
    unnamed = fd >= 0;
    if (!unnamed)
        fd = partfile::create(AT_FDCWD, folder + '/', leaf, mode, partName);
    return fd;
}

void syncFolderOf(const QString &file)
{
    const int folder =
        ::open(encoded(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

void writeWhole(const QString &path, const QByteArray &content, Durability durability, Readers readers)
{
    const auto fail = [&path](int error) {
        return WriteError(u"Não foi possível gravar o arquivo %1: %2"_s.arg(path, qt_error_string(error)));
    };
    const QString target = landingFile(path);
    struct stat old;
    const bool replacing = ::stat(encoded(target).constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        throw fail(EISDIR);
    const QFileInfo place(target);
    const std::string folder = encoded(place.absolutePath()).toStdString();
    const std::string leaf = encoded(place.fileName()).toStdString();
    // A new file gets what the umask leaves of 0666, as any new file of the user does.
    bool unnamed = false;
    std::string temporary;
    const int fd =
        createBeside(folder, leaf, readers == Readers::OwnerOnly ? 0600 : 0666, unnamed, temporary);
    if (fd < 0)
        throw fail(errno);
    int error = 0;
    if (!writeAll(fd, content))
        error = errno;
    else if (readers == Readers::OwnerOnly && ::fchmod(fd, 0600) != 0)
        error = errno;
    else if (readers == Readers::AsBefore && replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    else if (durability == Durability::Synced && ::fsync(fd) != 0)
        error = errno;
    if (error == 0 && unnamed && !partfile::nameAsPart(fd, AT_FDCWD, folder + '/', leaf, temporary))
        error = errno;
    // The part file's lock lives as long as a descriptor of it: a copy keeps it up to the
    // rename, past the close.
    const int lockHolder = error == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (error == 0 && lockHolder < 0)
        error = errno;
    // Some file systems (NFS, FUSE) report a failed write only when the file is closed.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), encoded(target).constData()) != 0)
        error = errno;
    if (error != 0 && !temporary.empty())
        ::unlink(temporary.c_str());
    if (lockHolder >= 0)
        ::close(lockHolder);
    if (error != 0)
        throw fail(error);
    if (durability == Durability::Synced)
        syncFolderOf(target);
}

bool tryWriteWhole(const QString &path, const QByteArray &content, Durability durability)
{
    try {
        writeWhole(path, content, durability);
        return true;
    } catch (const WriteError &) {
        return false;
    }
}

} // namespace rq::files
