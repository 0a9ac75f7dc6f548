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

} // namespace rq::core
