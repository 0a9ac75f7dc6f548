#include "tests/support/standinrecord.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {

QList<StandInRun> readStandInRecord(const QString &path)
{
    QList<StandInRun> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qint64 pid = line.section(u' ', 0, 0).toLongLong();
        const QString word = line.section(u' ', 1, 1);
        const QString rest = line.section(u' ', 2);
        // Lines without a leading number, such as the empty one after the last newline, give pid 0
        // and are skipped.
        if (pid == 0)
            continue;
        if (word == u"started"_s) {
            // The folder is everything after the window state, spaces included.
            result.append(StandInRun{pid, rest.section(u' ', 0, 0), rest.section(u' ', 1), {}, {}});
            continue;
        }
        // Other lines go to every run already started with that pid, and a line before its started
        // line matches none and is lost.
        for (StandInRun &run : result) {
            if (run.pid != pid)
                continue;
            if (word == u"arg"_s)
                run.arguments.append(rest);
            else
                run.events.append(rest.isEmpty() ? word : word + u' ' + rest);
        }
    }
    return result;
}

bool waitForStandInRuns(const QString &path, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // A missing file reads as no runs, so the wait goes on until runs appear or time runs out.
    while (readStandInRecord(path).size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace rq::test
