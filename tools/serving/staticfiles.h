#pragma once

#include "platform/clock.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// The demo server's downloads: the files of one folder at the paths below it, as the
// maker's download server serves them.
namespace rq::serving {

struct StaticPath
{
    enum Kind { Found, Missing, Refused } kind = Missing;
    QString file; // with Found: the file's canonical path
};

// The file that the decoded URL path `path` names below the folder `root`. A path with
// a ".." segment, a backslash or a NUL is refused, and so is one that a symbolic link
// would lead out of `root`. Below each of `anyCasePrefixes` (paths like
// "/quelmora/updates/") a name also finds a file whose name differs only in case: the
// assistant asks for those in lower case, as the maker's server allowed.
StaticPath resolveStaticPath(const QString &root, const QString &path, const QStringList &anyCasePrefixes);

struct ByteSpan
{
    qint64 first = 0;
    qint64 length = 0;
};

// The part of a resource of `size` bytes that one range of a "Range" header asks for,
// as httplib reads it (`first` -1: the last `last` bytes; `last` -1: up to the end);
// nothing when no byte of it exists, which is a 416. httplib's own answer to a range
// past the end would be a 206 with a negative range, so our servers apply ranges
// themselves.
std::optional<ByteSpan> byteSpan(qint64 first, qint64 last, qint64 size);

// Answers the byte range of `in` for a resource of `size` bytes, the way every server
// of ours does: a request of one range gets 206 with its Content-Range, or 416 with
// "bytes */<size>" and an empty body when no byte of it exists; a request of none or
// of several ranges, or one that `applies` excludes, gets the whole resource. Returns
// the part to send, or nothing once the 416 is written. The ranges are taken off the
// request, since httplib would otherwise cut the body to them once more.
std::optional<ByteSpan> answerRange(const httplib::Request &in, httplib::Response &out, qint64 size,
                                    bool applies = true);

// How long an answer that goes out at `bytesPerSecond` waits before its next bytes,
// once `sent` of its bytes went out `elapsedMs` after it began: until those bytes were
// due at that rate. 0 without a rate (0 or less).
qint64 paceWaitMs(qint64 bytesPerSecond, qint64 sent, qint64 elapsedMs);

// Answers a GET or HEAD with `file`: 200 with the whole file, or for a request of one
// byte range 206 with that range, or 416 when the range starts past the end. A request
// of several ranges gets the whole file. With `bytesPerSecond` above 0 the body goes out
// at that rate, timed on `clock` (from the server's threads), as over a slow line.
void sendStaticFile(const httplib::Request &in, httplib::Response &out, const QString &file,
                    qint64 bytesPerSecond = 0, rq::Clock &clock = rq::Clock::system());

} // namespace rq::serving
