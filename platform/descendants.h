#pragma once

#include <QList>
#include <QString>

#include <optional>

// Following a program and whatever it starts to their end, for a launcher that must
// learn how the last of them ended. The programs hand over to each other and start one
// another detached (startNoWait), so the one that ends last is seldom the launcher's
// own child; adopting orphans makes each of them the launcher's child all the same.
namespace rq {

// From now on every descendant of the calling process whose parent ends becomes the
// caller's child instead of the system's, so that waitForChild hears of its end. False
// where the system does not allow it.
bool adoptOrphans();

// A process below the caller, as the system itself lists it.
struct KeptProcess
{
    qint64 pid = 0;
    // The file name of its executable, cut to the 15 characters that the system keeps
    // of a process's name (all it keeps of one that has ended).
    QString name;
    // For one that has ended, as the shell reads it: a program ended by a signal gives
    // 128 plus the signal's number.
    int exitCode = 0;

    // Whether it runs (or ran) the executable named `exeName`, a file name compared with
    // case.
    bool ran(const QString &exeName) const;
};

// Waits until one of the caller's children ends and reaps it. Returns nothing, at
// once, when the caller has no child left.
std::optional<KeptProcess> waitForChild();

// The caller's children, theirs and so on, from the system's own lists of children: a
// process that is ending is still there, with its own children, until its parent has
// reaped it. Nothing when the system keeps no such lists.
std::optional<QList<KeptProcess>> descendants();

} // namespace rq
