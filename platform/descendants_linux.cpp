#include "platform/descendants.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

// The length of the kernel's name of a process, without its closing zero.
constexpr qsizetype KernelNameLength = 15;

QString kernelName(qint64 pid)
{
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    QByteArray name = comm.readAll();
    if (name.endsWith('\n'))
        name.chop(1);
    return QString::fromLocal8Bit(name);
}

// The children of every thread of `pid`; nothing when the list cannot be read.
std::optional<QList<qint64>> childrenOf(qint64 pid)
{
    const QString tasks = u"/proc/%1/task"_s.arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return std::nullopt;
    QList<qint64> children;
    for (const QString &thread : threads) {
        QFile list(tasks + u'/' + thread + u"/children"_s);
        if (!list.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray &child : list.readAll().split(' ')) {
            bool number = false;
            const qint64 id = child.trimmed().toLongLong(&number);
            if (number)
                children.append(id);
        }
    }
    return children;
}

} // namespace

bool adoptOrphans()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

bool KeptProcess::ran(const QString &exeName) const
{
    return name == exeName.left(KernelNameLength);
}

std::optional<KeptProcess> waitForChild()
{
    siginfo_t info = {};
    // Looked at before it is reaped: afterwards its name is gone with it.
    int rc;
    do {
        rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return std::nullopt; // ECHILD: none left
    KeptProcess ended{info.si_pid, kernelName(info.si_pid),
                      info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status};
    siginfo_t reaped = {};
    while (::waitid(P_PID, id_t(ended.pid), &reaped, WEXITED) != 0 && errno == EINTR) {
    }
    return ended;
}

std::optional<QList<KeptProcess>> descendants()
{
    const std::optional<QList<qint64>> own = childrenOf(::getpid());
    if (!own)
        return std::nullopt;
    QList<KeptProcess> found;
    QList<qint64> next = *own;
    while (!next.isEmpty()) {
        const qint64 pid = next.takeFirst();
        found.append({pid, kernelName(pid)});
        // A process that ended meanwhile has no list any more, and no children either.
        if (const std::optional<QList<qint64>> children = childrenOf(pid))
            next.append(*children);
    }
    return found;
}

} // namespace rq
