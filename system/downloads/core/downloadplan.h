#pragma once

#include <QString>
#include <QtGlobal>

// The rules of the screens that fetch a list of files one after the other (the
// self-update screen and the tool-archive screen).
namespace rq::core {

struct PlannedDownload
{
    QString request; // the address asked for
    QString target;  // the file written
};

// One file of a list: requested at the URL's request form in lower case as a whole,
// since the maker's download server keeps its paths in lower case; saved into
// `folder` under the URL's own file name, its letter case kept.
PlannedDownload PlanDownload(const QString &url, const QString &folder);

// The text of the file at hand for a downloader's percentage. At 0 a transfer is only
// starting or of unknown size, and it reads as done, like 100.
QString DownloadProgressText(qint64 progress);

} // namespace rq::core
