/*
 * Adapts the Qt-free process table to the Qt types the programs use. Each call takes one snapshot
 * or termination from proc and converts its entries, decoding the kernel's bytes in the system's
 * encoding into QString. The same name test, case-insensitive after decoding, chooses the
 * processes both for listing and for ending.
 */
#include "platform/processes.h"

#include "platform/processtable.h"

#include <QFile>

namespace rq {
namespace {

ProcessInfo infoOf(const proc::Entry &entry)
{
    return {entry.pid, entry.parentPid, QFile::decodeName(entry.exeName.c_str()),
            QFile::decodeName(entry.exePath.c_str())};
}

QList<ProcessInfo> infosOf(const std::vector<proc::Entry> &entries)
{
    QList<ProcessInfo> result;
    result.reserve(qsizetype(entries.size()));
    for (const proc::Entry &entry : entries)
        result.append(infoOf(entry));
    return result;
}

bool isNamed(const proc::Entry &entry, const QString &exeName)
{
    // Each entry's name is decoded before the comparison, so "factorytool.exe" matches an
    // executable named "FactoryTool.exe".
    return QFile::decodeName(entry.exeName.c_str()).compare(exeName, Qt::CaseInsensitive) == 0;
}

} // namespace

QList<ProcessInfo> processSnapshot()
{
    return infosOf(proc::snapshot());
}

QList<ProcessInfo> processesNamed(const QString &exeName)
{
    return infosOf(proc::snapshot([&](const proc::Entry &entry) { return isNamed(entry, exeName); }));
}

Termination terminateProcesses(const QString &exeName, bool tree, bool forced, const QList<qint64> &spare)
{
    // The spared ids are copied into the plain vector that proc::terminate takes, since
    // processtable.h uses no Qt types.
    const proc::Ended done =
        proc::terminate([&](const proc::Entry &entry) { return isNamed(entry, exeName); }, tree, forced,
                        std::vector<long long>(spare.cbegin(), spare.cend()));
    return {infosOf(done.matched), infosOf(done.ended), done.failed};
}

} // namespace rq
