#include "tests/support/spreadtrumtool.h"

#include "platform/processes.h"
#include "tests/support/fakeprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

#ifndef RQ_SPREADTRUM_TOOLS_DIR
#error "RQ_SPREADTRUM_TOOLS_DIR names the folder of the built stand-ins of the Spreadtrum tools"
#endif

namespace rq::test {

SpreadtrumToolStandIn::SpreadtrumToolStandIn(const QString &folder)
    : m_folder(QDir(folder).absolutePath())
{
    QDir().mkpath(m_folder);
    for (const QString &name : {tool(), downloader()}) {
        const QString built = QStringLiteral(RQ_SPREADTRUM_TOOLS_DIR) + u'/' + name;
        const QString target = QDir(m_folder).filePath(name);
        // Leftover records and scripts are removed first, so runs() starts empty and no old script
        // steers a new run.
        for (const QString &old : {target, target + u".record"_s, target + u".script"_s})
            QFile::remove(old);
        // A copy, not a symbolic link: the process list names a process after the file
        // it runs, and the tool finds its script beside that file.
        if (!QFile::copy(built, target) || !QFile::setPermissions(target, QFile::permissions(built)))
            throw std::runtime_error((u"cannot place "_s + target).toStdString());
    }
}

SpreadtrumToolStandIn::~SpreadtrumToolStandIn()
{
    for (const QString &name : {tool(), downloader()}) {
        QList<qint64> started;
        for (const Run &run : runs(name))
            started.append(run.pid);
        for (const ProcessInfo &info : processesNamed(name)) {
            // Only a recorded pid that still runs under the tool's name is killed, so a pid reused
            // by another program is left alone.
            if (started.contains(info.pid)) {
                ::kill(pid_t(info.pid), SIGKILL);
                waitUntilGone(info.pid);
            }
        }
    }
}

void SpreadtrumToolStandIn::script(const QString &exeName, const QStringList &steps) const
{
    QFile file(QDir(m_folder).filePath(exeName) + u".script"_s);
    // Truncate replaces any earlier script; the steps are written one per line with a final
    // newline.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write((steps.join(u'\n') + u'\n').toUtf8()) < 0)
        throw std::runtime_error("cannot write the tool's script");
}

QList<SpreadtrumToolStandIn::Run> SpreadtrumToolStandIn::runs(const QString &exeName) const
{
    return readStandInRecord(QDir(m_folder).filePath(exeName) + u".record"_s);
}

bool SpreadtrumToolStandIn::waitForRecord(const QString &exeName, const QString &text, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const Run &run : runs(exeName)) {
            // contains matches a whole event line, so `text` must be the full line after the pid,
            // such as "exit 0".
            if (run.events.contains(text))
                return true;
        }
        // The records are read once before the deadline is checked, so even 0 ms gives one look.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

bool SpreadtrumToolStandIn::waitUntilAllEnded(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (const QString &name : {tool(), downloader()}) {
        for (const Run &run : runs(name)) {
            // One deadline covers every run of both tools, and once it has passed each further run
            // gets 0 ms.
            if (!waitUntilGone(run.pid, int(qMax<qint64>(0, deadline.remainingTime()))))
                return false;
        }
    }
    return true;
}

} // namespace rq::test
