#pragma once

#include "tests/support/eventwait.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rq::test {

// One run of a stand-in tool, as its ".record" file tells it: "<pid> started <window
// state> <folder>", then "<pid> arg <argument>" per argument and "<pid> <event> [...]".
struct StandInRun
{
    qint64 pid = 0;
    QString windowState;
    QString workingDir;
    QStringList arguments;
    QStringList events; // the record's other lines: "port ...", "device", "exit 0"
};

// The runs of the record file at `path`, in the order they started; none without one.
QList<StandInRun> readStandInRecord(const QString &path);

// Until the record at `path` holds `count` runs, each with all its arguments; false when
// it does not after `timeoutMs`. A real wait: the tools are real.
bool waitForStandInRuns(const QString &path, int count, int timeoutMs = EventWaitMs);

} // namespace rq::test
