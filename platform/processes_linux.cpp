#include "platform/processes.h"

#include "platform/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

// The executable's path: from the link to the executable where it can be read
// (it is not truncated, unlike the kernel's 15-character name), else from the first
// word of the command line, else the kernel's name.
QString exePathOf(const QString &procDir)
{
    const QString target = QFile::symLinkTarget(procDir + u"/exe"_s);
    if (!target.isEmpty())
        return target.endsWith(u" (deleted)"_s) ? target.chopped(10) : target;
    QFile cmdline(procDir + u"/cmdline"_s);
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
        if (!argv0.isEmpty())
            return QString::fromLocal8Bit(argv0);
    }
    QFile comm(procDir + u"/comm"_s);
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll().trimmed());
    return {};
}

struct Status
{
    char state = '?';
    qint64 parentPid = 0;
};

Status statusOf(const QString &procDir)
{
    QFile stat(procDir + u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return {};
    return {fields[0][0], fields[1].toLongLong()};
}

// The test world the process was started in: the marker of the environment it was
// started with (the first one, as a lookup of the variable finds it); empty for a
// process of no world. A process may change its environment later, but the marker is
// inherited at the start, which is what makes a program part of a world.
QByteArray worldOf(const QString &procDir)
{
    QFile file(procDir + u"/environ"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {}; // another user's: no test of ours started it
    const QByteArray marker = QByteArray(env::TestWorldVariable) + '=';
    for (const QByteArray &entry : file.readAll().split('\0')) {
        if (entry.startsWith(marker))
            return entry.mid(marker.size());
    }
    return {};
}

} // namespace

QList<ProcessInfo> processSnapshot()
{
    QList<ProcessInfo> result;
    const QByteArray world = env::testWorld().toLocal8Bit();
    const qint64 self = ::getpid();
    const QDir proc(u"/proc"_s);
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString dir = u"/proc/"_s + entry;
        const Status status = statusOf(dir);
        // A process that has ended but is not reaped yet is no longer running: Windows
        // lists no terminated process either. '?': it ended while we looked.
        if (status.state == 'Z' || status.state == 'X' || status.state == '?')
            continue;
        // The caller is in its own world also when it joined it after its start (a test
        // sets the marker for itself), which its start environment does not show. A
        // caller of no world does not see the worlds' programs either: the open
        // assistant's end of a run, which ends every flashing tool by name, leaves a
        // test's tools of the same names alone.
        if (pid != self && worldOf(dir) != world)
            continue;
        const QString path = exePathOf(dir);
        ProcessInfo info{pid, status.parentPid, QFileInfo(path).fileName(), path};
        if (!info.exeName.isEmpty())
            result.append(info);
    }
    return result;
}

QList<ProcessInfo> processesNamed(const QString &exeName)
{
    QList<ProcessInfo> result;
    for (const ProcessInfo &info : processSnapshot()) {
        if (info.exeName.compare(exeName, Qt::CaseInsensitive) == 0)
            result.append(info);
    }
    return result;
}

Termination terminateProcesses(const QString &exeName, bool tree, bool forced, const QList<qint64> &spare)
{
    QSet<qint64> spared(spare.cbegin(), spare.cend());
    spared.insert(::getpid());
    Termination result;
    for (const ProcessInfo &info : processesNamed(exeName)) {
        if (!spared.contains(info.pid))
            result.matched.append(info);
    }

    QList<ProcessInfo> targets = result.matched;
    if (tree) {
        // A stopped process starts no children, so the tree holds still while it is
        // collected: stop what is known, look again for children, until none are new.
        QSet<qint64> chosen;
        qsizetype stopped = 0;
        for (int round = 0; round < 16; ++round) {
            for (const ProcessInfo &info : targets)
                chosen.insert(info.pid);
            for (; stopped < targets.size(); ++stopped)
                ::kill(pid_t(targets[stopped].pid), SIGSTOP);
            const QList<ProcessInfo> snapshot = processSnapshot();
            const qsizetype before = targets.size();
            for (bool grew = true; grew;) {
                grew = false;
                for (const ProcessInfo &info : snapshot) {
                    if (!chosen.contains(info.pid) && !spared.contains(info.pid) &&
                        chosen.contains(info.parentPid)) {
                        chosen.insert(info.pid);
                        targets.append(info);
                        grew = true;
                    }
                }
            }
            if (targets.size() == before)
                break;
        }
    }

    for (const ProcessInfo &info : std::as_const(targets)) {
        const pid_t pid = pid_t(info.pid);
        const bool sent = ::kill(pid, forced ? SIGKILL : SIGTERM) == 0 || errno == ESRCH;
        if (tree && !forced)
            ::kill(pid, SIGCONT); // so that it gets to handle the request
        if (sent)
            result.ended.append(info);
        else
            ++result.failed;
    }
    return result;
}

} // namespace rq
