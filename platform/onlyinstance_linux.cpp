/*
 * Holds one exclusive flock on a lock file for the whole process: takeOnly opens and locks it at
 * most once and keeps the descriptor, and letGo closes it to drop the lock.
 */
#include "platform/onlyinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rq::instance {
namespace {

int &heldLock()
{
    static int fd = -1;
    return fd;
}

} // namespace

bool takeOnly(const QString &lockFile)
{
    if (heldLock() >= 0)
        return true;
    QDir().mkpath(QFileInfo(lockFile).absolutePath());
    const int fd =
        ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // Non-blocking: while another process holds the lock, this fails at once instead of waiting
    // for it to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    heldLock() = fd;
    return true;
}

void letGo()
{
    if (heldLock() >= 0)
        ::close(heldLock()); // releases the lock
    heldLock() = -1;
}

} // namespace rq::instance
