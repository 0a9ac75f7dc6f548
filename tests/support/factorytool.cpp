/*
 * Places a copy of the built factory tool program at <folder>/FactoryTool.exe and reads the "<pid>
 * <text>" lines that its runs append to FactoryTool.exe.record. runs() takes the pids of the
 * "started " lines, and the destructor uses them to end only this copy's processes. waitForRecord,
 * waitForWindow and waitUntilNoWindow poll every 10 ms until they see the result or reach their
 * deadline, and each checks at least once even with a timeout of zero.
 */
#include "tests/support/factorytool.h"

#include "platform/processes.h"
#include "tests/support/fakeprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

#ifndef RQ_FACTORY_TOOL
#error "RQ_FACTORY_TOOL names the built stand-in of the factory tool"
#endif

namespace rq::test {

FactoryToolStandIn::FactoryToolStandIn(const QString &folder)
    : m_path(QDir(folder).filePath(u"FactoryTool.exe"_s))
{
    QDir().mkpath(folder);
    // Both the old program and its old record are removed first, so record() and runs() only ever
    // see runs of this copy.
    QFile::remove(m_path);
    QFile::remove(m_path + u".record"_s);
    // A copy, not a symbolic link: the process list names a process after the file it
    // runs, and the tool reads its settings from that file's folder.
    if (!QFile::copy(QStringLiteral(RQ_FACTORY_TOOL), m_path) ||
        !QFile::setPermissions(m_path, QFile::permissions(QStringLiteral(RQ_FACTORY_TOOL))))
        throw std::runtime_error((u"cannot place "_s + m_path).toStdString());
}

FactoryToolStandIn::~FactoryToolStandIn()
{
    // By pid, and only the pids of this copy's runs: nothing else on the machine.
    const QList<qint64> started = runs();
    // A process must both carry the copy's name and have recorded a "started " line to be killed;
    // SIGKILL cannot be ignored, so ignoreterm-style behaviour does not hold it up.
    for (const ProcessInfo &info : processesNamed(exeName())) {
        if (started.contains(info.pid)) {
            ::kill(pid_t(info.pid), SIGKILL);
            // Each wait is bounded by EventWaitMs, and its result is not checked.
            waitUntilGone(info.pid);
        }
    }
    waitUntilNoWindow(title());
}

QString FactoryToolStandIn::folder() const
{
    return QFileInfo(m_path).path();
}

QString FactoryToolStandIn::exeName() const
{
    return QFileInfo(m_path).fileName();
}

rq::Process FactoryToolStandIn::start(bool hidden) const
{
    return rq::Process::start(rq::StartInfo(m_path, {}, folder(), hidden));
}

QList<FactoryToolStandIn::Line> FactoryToolStandIn::record() const
{
    QList<Line> result;
    QFile file(m_path + u".record"_s);
    // A record that does not exist yet, before any run has written to it, reads as no lines.
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype blank = line.indexOf(u' ');
        // The first blank splits the pid from the text, so "123 a b" gives {123, "a b"}. A line
        // with no blank, or one starting with a blank, is dropped, and that includes the empty
        // piece after the final newline.
        if (blank > 0)
            result.append({line.left(blank).toLongLong(), line.mid(blank + 1)});
    }
    return result;
}

QStringList FactoryToolStandIn::recordOf(qint64 pid) const
{
    QStringList result;
    for (const Line &line : record()) {
        if (line.pid == pid)
            result.append(line.text);
    }
    return result;
}

QList<qint64> FactoryToolStandIn::runs() const
{
    QList<qint64> result;
    for (const Line &line : record()) {
        // The pids come out in file order, which is the order in which the runs wrote their
        // "started " lines.
        if (line.text.startsWith(u"started "_s))
            result.append(line.pid);
    }
    return result;
}

bool FactoryToolStandIn::waitForRecord(const QString &text, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const Line &line : record()) {
            // Only a whole-line match counts, and the entire file is read again on every poll.
            if (line.text == text)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

rq::window::Handle waitForWindow(const QString &title, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (const rq::window::Handle window = rq::window::findWindow(title))
            return window;
        // 0 means no window; any found handle is nonzero.
        if (deadline.hasExpired())
            return 0;
        QThread::msleep(10);
    }
}

bool waitUntilNoWindow(const QString &title, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (rq::window::findWindow(title) != 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace rq::test
