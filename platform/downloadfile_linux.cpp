/*
 * Linux side of the download file helpers. writeAll sorts a write's end into written, disk full or
 * failed. DiskRoom hands out a budget of free space minus the reserve, capped at 4 MiB, and guards
 * it with a mutex so a download's threads share one budget. openOwnFile removes a link at the
 * path, then opens with O_NOFOLLOW and gives the descriptor to the QFile.
 */
#include "platform/downloadfile.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace rq::files {
namespace {

// The longest a download writes on what the disk said it had: other programs write
// to it too.
constexpr qint64 kAskAgainAfter = 4ll * 1024 * 1024;

bool noRoom(int error)
{
    // A used-up quota (EDQUOT) counts as no room, just as ENOSPC does.
    return error == ENOSPC || error == EDQUOT;
}

} // namespace

WriteEnd writeAll(QFile &file, QByteArrayView data)
{
    if (data.isEmpty())
        return WriteEnd::Written;
    const qint64 written = file.write(data.data(), data.size());
    if (written == data.size())
        return WriteEnd::Written;
    // A short count of zero or more means the disk ran out mid-write; a failed write (-1) counts
    // as full only when Qt reports ResourceError.
    if (written >= 0 || diskFull(file))
        return WriteEnd::DiskFull;
    return WriteEnd::Failed;
}

bool diskFull(const QFile &file)
{
    return file.error() == QFileDevice::ResourceError;
}

DiskRoom::DiskRoom(const QString &file, qint64 reserve)
    : m_folder(QFile::encodeName(QFileInfo(file).absolutePath()))
    , m_reserve(std::max<qint64>(0, reserve))
{
}

bool DiskRoom::allows(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    // While the last grant covers the request, the disk is not asked.
    if (bytes <= m_granted) {
        m_granted -= bytes;
        return true;
    }
    struct statvfs disk = {};
    if (::statvfs(m_folder.constData(), &disk) != 0) {
        // A disk that cannot say: the writes themselves will tell.
        m_granted = kAskAgainAfter;
    } else {
        const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
        // Example: 100 MiB free with a 64 MiB reserve gives 36 MiB, capped to 4 MiB. With less
        // free than the reserve the grant is negative, so every request fails.
        m_granted = std::min(free - m_reserve, kAskAgainAfter);
    }
    if (bytes > m_granted)
        return false;
    m_granted -= bytes;
    return true;
}

bool OwnFileOpen::diskFull() const
{
    return noRoom(error);
}

QString OwnFileOpen::errorString() const
{
    return QString::fromLocal8Bit(std::strerror(error));
}

OwnFileOpen openOwnFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    OwnFileOpen result;
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::lstat(name.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (::unlink(name.constData()) != 0) {
            result.error = errno;
            return result;
        }
        result.replacedLink = true;
    }
    // If a link comes back after the unlink, O_NOFOLLOW makes this open fail instead of following
    // it.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    file.setFileName(path);
    // With AutoCloseHandle the QFile owns the descriptor and closes it when the file is closed.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.error = EIO;
    }
    return result;
}

} // namespace rq::files
