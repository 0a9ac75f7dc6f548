#pragma once

#include "platform/clock.h"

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

// A download screen is painted at a file's end, and otherwise at most this often: painted
// at every step of a fast transfer (hundreds a gigabyte) it slowed the transfer by a
// sixth, and a human eye wants no more.
inline constexpr quint32 DownloadPaintEveryMs = 40;

// When the screen of a transfer is due to be painted, by `clock`.
class DownloadPaintPace
{
  public:
    explicit DownloadPaintPace(Clock &clock)
        : m_pace(clock, DownloadPaintEveryMs)
    {
    }

    // True for the first step, for a file's end (100) and for a step DownloadPaintEveryMs
    // or more after the last paint; the paint then counts as made.
    bool due(qint64 progress) { return m_pace.due(progress == 100); }

  private:
    Pace m_pace;
};

} // namespace rq::core
