#include "tests/mediatek/flashtoolstandin.h"

#include "platform/processes.h"
#include "tests/support/fakeprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

#ifndef RQ_FLASH_TOOL
#error "RQ_FLASH_TOOL names the built stand-in of MediaTek's flashing tool"
#endif

namespace rq::test {

FlashToolStandIn::FlashToolStandIn(const QString &folder)
    : m_folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
    // QFile::copy does not overwrite an existing file, so the old copy has to be removed before
    // the copy below.
    QDir().mkpath(m_folder);
    const QString built = QStringLiteral(RQ_FLASH_TOOL);
    const QString target = QDir(m_folder).filePath(name());
    for (const QString &old : {target, target + u".record"_s, target + u".script"_s})
        QFile::remove(old);
    // A copy, not a link: the process list names a process after the file it runs, and
    // the tool finds its script beside that file.
    if (!QFile::copy(built, target) || !QFile::setPermissions(target, QFile::permissions(built)))
        throw std::runtime_error((u"cannot place "_s + target).toStdString());
}

FlashToolStandIn::~FlashToolStandIn()
{
    // Only pids from this folder's record are killed, so a process of the same name that this copy
    // did not start is left alone.
    QList<qint64> started;
    for (const Run &run : runs())
        started.append(run.pid);
    for (const ProcessInfo &info : processesNamed(name())) {
        if (started.contains(info.pid)) {
            ::kill(pid_t(info.pid), SIGKILL);
            waitUntilGone(info.pid);
        }
    }
}

void FlashToolStandIn::script(const QStringList &steps) const
{
    // Truncate replaces the earlier script, and every step ends with a line break: {"plug", "exit
    // 3"} is written as "plug\nexit 3\n".
    QFile file(QDir(m_folder).filePath(name()) + u".script"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write((steps.join(u'\n') + u'\n').toUtf8()) < 0)
        throw std::runtime_error("cannot write the tool's script");
}

QList<FlashToolStandIn::Run> FlashToolStandIn::runs() const
{
    return readStandInRecord(QDir(m_folder).filePath(name()) + u".record"_s);
}

bool FlashToolStandIn::waitForRuns(int count, int timeoutMs) const
{
    return waitForStandInRuns(QDir(m_folder).filePath(name()) + u".record"_s, count, timeoutMs);
}

bool FlashToolStandIn::waitForEvent(const QString &event, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QList<Run> all = runs();
        if (!all.isEmpty()) {
            // Only the last run is searched. A match is the event alone or the event plus a blank,
            // so "plugged" matches "plugged 1-2" but "plug" does not.
            for (const QString &seen : all.last().events) {
                if (seen == event || seen.startsWith(event + u' '))
                    return true;
            }
        }
        // The record is read once before the deadline is checked, so a timeout of 0 still gets one
        // look; otherwise it polls every 10 ms.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

bool FlashToolStandIn::waitUntilAllEnded(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (const Run &run : runs()) {
        // All runs share one deadline. The remainder is clamped at 0, so a run reached after the
        // deadline is given 0 rather than a negative time.
        if (!waitUntilGone(run.pid, int(qMax<qint64>(0, deadline.remainingTime()))))
            return false;
    }
    return true;
}

} // namespace rq::test
