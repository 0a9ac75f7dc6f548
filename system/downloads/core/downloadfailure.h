#pragma once

#include "platform/resumabledownload.h"

#include <QString>

// How a firmware download that ended without its file is told: to the user in a
// message, to the run report in its log line. Each names what really went wrong, so
// that a full disk is never taken for a bad connection.
namespace rq::core {

enum class DownloadFailure {
    Connection, // the connection failed
    Server,     // the server did not deliver the file
    DiskFull,   // the file's disk has no room left
    Local,      // the file could not be written
    Damaged,    // the file arrived whole by its length, but its MD5 is not the catalogue's
};

// The component's failure; a transfer that names none failed on the connection.
DownloadFailure DownloadFailureOf(download::Failure failure);

// The message for the user. `file`: where the download was going; its folder is named
// where the disk is to blame.
QString DownloadFailureMessage(DownloadFailure failure, const QString &file);

// The run report's log line.
QString DownloadFailureLog(DownloadFailure failure, const QString &file);

// Error code and last action of every download that ends without its file.
inline constexpr char16_t DownloadFailedCode[] = u"007";
inline constexpr char16_t DownloadProblemsAction[] = u"22";

// What the check of a URL before its download learnt.
enum class UrlCheck {
    Found,        // 200: the file is there to be fetched
    NotFound,     // an answer that the file is not there to be fetched: 404 and its kind,
                  // or a redirect, which no downloader follows
    ServerFailed, // the server answered with an error of its own (5xx)
    Unreachable,  // no answer at all: the server could not be reached
};

// The check's outcome for the answer's `status`, 0 when no answer arrived.
UrlCheck UrlCheckOf(int status);

// How the run ends after the check of a firmware file's `url` did not find it: the
// protocol's error code, the last action, the report's log line and the message for
// the user. Only an answer that says so blames the file; a server that cannot be
// reached or fails is a download that failed, and the file kept so far goes on from
// where it stopped at the next run.
struct UrlCheckEnd
{
    QString errorCode;
    QString lastAction;
    QString log;
    QString message;
};
UrlCheckEnd FirmwareUrlCheckEnd(UrlCheck check, const QString &url);

} // namespace rq::core
