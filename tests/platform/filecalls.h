#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

// The file calls of this test binary, seen and bent on the way to the C library: the
// binary defines open, close, fsync, rename and their kin itself, and the project's
// libraries, linked to it, call these. Unarmed, every call goes through unchanged.
namespace rq::test::filecalls {

struct Event
{
    enum Kind { Sync, Rename };
    Kind kind;
    ino_t inode = 0; // Sync: the file forced to the disk
    QByteArray to;   // Rename: the new name as given
};

// Every fsync/fdatasync and rename since the last reset, in order.
QList<Event> events();

// How many times `path` was opened since the last reset.
int opensOf(const QString &path);

struct Faults
{
    bool noUnnamedFiles = false; // O_TMPFILE is refused, as a file system without it does
    bool failSync = false;       // an fsync of a file written in `folder` fails with EIO
    bool failClose = false;      // the first close of a file written in `folder` fails with EIO
    QByteArray folder;
};

// Arms `faults` and forgets the events and opens seen so far.
void reset(const Faults &faults = {});

} // namespace rq::test::filecalls
