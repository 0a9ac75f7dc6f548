#include "platform/descendants.h"

#include <QFile>

#include <cerrno>
#include <sys/prctl.h>
#include <sys/wait.h>

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

// The length of the kernel's name of a process, without its closing zero.
constexpr qsizetype KernelNameLength = 15;

} // namespace

bool adoptOrphans()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

bool EndedProcess::ran(const QString &exeName) const
{
    return name == exeName.left(KernelNameLength);
}

std::optional<EndedProcess> waitForChild()
{
    siginfo_t info = {};
    // Looked at before it is reaped: afterwards its name is gone with it.
    int rc;
    do {
        rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return std::nullopt; // ECHILD: none left
    EndedProcess ended;
    ended.pid = info.si_pid;
    QFile comm(u"/proc/%1/comm"_s.arg(ended.pid));
    if (comm.open(QIODevice::ReadOnly)) {
        QByteArray name = comm.readAll();
        if (name.endsWith('\n'))
            name.chop(1);
        ended.name = QString::fromLocal8Bit(name);
    }
    ended.exitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    siginfo_t reaped = {};
    while (::waitid(P_PID, id_t(ended.pid), &reaped, WEXITED) != 0 && errno == EINTR) {
    }
    return ended;
}

} // namespace rq
