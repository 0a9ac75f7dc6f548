#pragma once

#include <QList>
#include <QString>

namespace rq {

// One running process as the system sees it: its id, its parent and the file name of
// its executable ("FactoryTool.exe"), which is what Windows calls the process's caption.
struct ProcessInfo
{
    qint64 pid = 0;
    qint64 parentPid = 0;
    QString exeName;
    QString exePath; // the executable's full path where it can be read, else as started
};

// The processes running now. Processes are real, so they are read from the kernel's own
// /proc even where RQ_SYSROOT points the rest of the platform layer at a test world's
// machine folder: a test's fake tool is a real program started under the tool's name.
//
// What is seen depends on where the caller runs. On the real machine (no world marker
// in its environment, see env::TestWorldVariable) every process of the machine is
// seen, as the programs need, except the test worlds' own. In a test world only that
// world's processes are: those started with the same marker in their environment, and
// the caller itself. A process whose environment cannot be read (another user's) is in
// no world. Everything below goes through this list, so finding and ending by name
// never reaches from a test world into the real machine or another world, nor from the
// real machine into a test world.
QList<ProcessInfo> processSnapshot();

// The running processes (of the caller's world, see above) whose executable file name is
// `exeName`, without regard to case.
QList<ProcessInfo> processesNamed(const QString &exeName);

struct Termination
{
    QList<ProcessInfo> matched; // by name
    QList<ProcessInfo> ended;   // matched and, with the tree, their descendants
    int failed = 0;             // could not be ended (another user's, say)
};

// Ends every process named `exeName` (without regard to case) and, with `tree`, all of
// their descendants, found through their parents; in a test world, of that world only. `forced` ends them at
// once, as Windows terminates a process; otherwise each is asked to end (SIGTERM). The calling process and
// the processes in `spare` are never ended.
Termination terminateProcesses(const QString &exeName, bool tree, bool forced = true,
                               const QList<qint64> &spare = {});

} // namespace rq
