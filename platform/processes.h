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
};

// The processes running now. Processes are always the machine's own, never a test
// world's: a test's fake tool is a real program started under the tool's name.
QList<ProcessInfo> processSnapshot();

} // namespace rq
