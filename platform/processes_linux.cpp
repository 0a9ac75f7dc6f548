#include "processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

// The executable's file name: from the link to the executable where it can be read
// (it is not truncated, unlike the kernel's 15-character name), else from the first
// word of the command line, else the kernel's name.
QString exeNameOf(const QString &procDir)
{
    const QString target = QFile::symLinkTarget(procDir + u"/exe"_s);
    if (!target.isEmpty())
        return QFileInfo(target.endsWith(u" (deleted)"_s) ? target.chopped(10) : target).fileName();
    QFile cmdline(procDir + u"/cmdline"_s);
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
        if (!argv0.isEmpty())
            return QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    }
    QFile comm(procDir + u"/comm"_s);
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll().trimmed());
    return {};
}

qint64 parentOf(const QString &procDir)
{
    QFile stat(procDir + u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

} // namespace

QList<ProcessInfo> processSnapshot()
{
    QList<ProcessInfo> result;
    const QDir proc(u"/proc"_s);
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString dir = u"/proc/"_s + entry;
        ProcessInfo info{pid, parentOf(dir), exeNameOf(dir)};
        if (!info.exeName.isEmpty()) // the process ended while we looked
            result.append(info);
    }
    return result;
}

} // namespace rq
