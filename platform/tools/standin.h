#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <unistd.h>

// What the scripted stand-ins of the flashing tools share: the record of what a run saw,
// appended beside the program with the run's pid at the start of each line, and the
// polling wait of their script steps.
namespace rq::standin {

// The record file of this run; set once at the start, "<program>.record".
inline QString &recordFile()
{
    static QString file;
    return file;
}

inline void record(const QString &what)
{
    QFile file(recordFile());
    if (file.open(QIODevice::Append))
        file.write(QByteArray::number(qint64(::getpid())) + ' ' + what.toUtf8() + '\n');
}

// Records the end of the run with `code` and gives it back, for main's return.
inline int finish(int code)
{
    record(QStringLiteral("exit %1").arg(code));
    return code;
}

// Polls `ready` every 100 ms until it holds or `timeoutMs` have passed.
template<typename Ready> bool waitUntil(int timeoutMs, Ready ready)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace rq::standin
