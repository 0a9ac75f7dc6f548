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

// The processes running now. Processes are always the machine's own, never a test
// world's: a test's fake tool is a real program started under the tool's name.
QList<ProcessInfo> processSnapshot();

// The running processes whose executable file name is `exeName`, without regard to case.
QList<ProcessInfo> processesNamed(const QString &exeName);

struct Termination
{
    QList<ProcessInfo> matched; // by name
    QList<ProcessInfo> ended;   // matched and, with the tree, their descendants
    int failed = 0;             // could not be ended (another user's, say)
};

// Ends every process named `exeName` (without regard to case) and, with `tree`, all of
// their descendants, found through their parents. `forced` ends them at once, as
// Windows terminates a process; otherwise each is asked to end (SIGTERM). The calling
// process and the processes in `spare` are never ended.
Termination terminateProcesses(const QString &exeName, bool tree, bool forced = true,
                               const QList<qint64> &spare = {});

} // namespace rq
