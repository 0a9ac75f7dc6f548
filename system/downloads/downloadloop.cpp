/*
 * Downloads a list of files one after another on the GUI thread and mirrors each file's progress
 * into shared labels and bars, handling pending events between files and in every progress and
 * tick report so the window keeps responding. ShowDownloadProgress and ShowDownloadWaiting share
 * one static paint pace, so their repaints are spaced together.
 */
#include "system/downloads/downloadloop.h"

#include "system/downloads/core/UDownloader.h"
#include "system/downloads/core/downloadplan.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <exception>

namespace rq::gui {

bool DownloadList(TDownloader &downloader, const QStringList &urls, const QStringList &folders,
                  const DownloadDisplay &display, const std::function<void(qsizetype)> &beforeEach)
{
    bool all = true;
    try {
        for (qsizetype i = 0; i < urls.size(); ++i) {
            QCoreApplication::processEvents();
            if (beforeEach)
                beforeEach(i);
            display.itemBar->setValue(0);
            // value(i) gives an empty folder name when folders is shorter than urls.
            const QString folder = folders.value(i);
            const rq::core::PlannedDownload file = rq::core::PlanDownload(urls[i], folder);
            QDir().mkpath(folder);
            // The download comes before && so a failed file does not keep the later ones from
            // being tried.
            all = downloader.Download(file.request, file.target) && all;
            // The overall bar counts files tried, failed ones included.
            display.overallBar->setValue(display.overallBar->value() + 1);
        }
    } catch (const std::exception &) {
        // what did not arrive is found missing by whoever needs it
        return false;
    }
    return all;
}

namespace {

rq::core::DownloadPaintPace &paintPace()
{
    // One download screen runs at a time, on this thread: one pace for all of them.
    static rq::core::DownloadPaintPace pace(rq::Clock::system());
    return pace;
}

} // namespace

void ShowDownloadProgress(const DownloadDisplay &display, qint64 progress)
{
    display.itemText->setText(rq::core::DownloadProgressText(progress));
    display.itemBar->setValue(int(progress));
    QCoreApplication::processEvents();
    // repaint paints at once; the pace keeps that from happening on every report.
    if (paintPace().due(progress))
        display.screen->repaint();
}

void DownloadTick()
{
    QCoreApplication::processEvents();
}

void ShowDownloadWaiting(const DownloadDisplay &display, const QString &text)
{
    display.itemText->setText(text);
    if (paintPace().due(0))
        display.screen->repaint();
}

} // namespace rq::gui
