#pragma once

#include <QStringList>
#include <QtGlobal>

#include <functional>

class QLabel;
class QProgressBar;
class QWidget;
class TDownloader;

namespace rq::gui {

// Where a screen shows the list it downloads.
struct DownloadDisplay
{
    QWidget *screen = nullptr;          // repainted as a transfer goes on
    QLabel *itemText = nullptr;         // the file at hand: "Progresso: ..."
    QProgressBar *itemBar = nullptr;    // the file at hand, 0 to 100
    QProgressBar *overallBar = nullptr; // one step more for every file done
};

// The download loop of the screens that fetch a list of files one after the other:
// for each URL in order, pending events are handled, `beforeEach` runs, the file's
// bar goes back to 0, the target folder is made and `downloader` fetches the file
// (rq::core::PlanDownload), and the overall bar moves on. A file that does not arrive
// is simply missing afterwards; a failure ends the loop without a word, and the
// screen's flow goes on. True when every file arrived.
bool DownloadList(TDownloader &downloader, const QStringList &urls, const QStringList &folders,
                  const DownloadDisplay &display, const std::function<void(qsizetype)> &beforeEach = {});

// The progress handler of those screens: the file's text and bar for the downloader's
// percentage, then pending events are handled and the screen is repainted, at most
// every few tens of milliseconds and at a file's end.
void ShowDownloadProgress(const DownloadDisplay &display, qint64 progress);

// The tick handler of those screens (TDownloader::OnTick): pending events are handled,
// so the window stays alive all through a transfer, also while the server has not
// answered and no progress comes.
void DownloadTick();

// While the server sends nothing: the file's text says so (`text`, a ServerWait's), its
// bar stays where it stood, and the screen is repainted at the same pace.
void ShowDownloadWaiting(const DownloadDisplay &display, const QString &text);

} // namespace rq::gui
