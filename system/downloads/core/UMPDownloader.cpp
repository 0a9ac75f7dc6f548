/*
 * Drives the resumable firmware download through the ResumableDownload component. The constructor
 * fixes a single connection and the state file's path, SetDownload names the URL and the target,
 * StarDownload reloads a matching resume state and arms the caller's poll timer, and each poll's
 * GetStatusDownload refreshes the figures and texts. StopDownload or StopFailed then write, keep
 * or remove the state file according to the component's last status. A success always removes it.
 */
#include "system/downloads/core/UMPDownloader.h"

#include "system/downloads/core/dsini.h"
#include "system/downloads/core/transfertexts.h"
#include "system/webservice/core/makerrequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace rq::download;

namespace {

constexpr int PollMs = 200;
// Serves both as the component's TryCount and as the count given to the server-wait tracker.
constexpr int Tries = 5;

} // namespace

TUMPDownloader::TUMPDownloader(const QString &stateFolder, const rq::core::Endpoints &endpoints,
                               rq::Clock &clock)
    : DownLoader({endpoints.limits.connect, endpoints.limits.silence}, clock)
    , m_wait(clock, Tries)
{
    // One piece on one connection; the URL's own port and credentials.
    DownLoader.ThreadCount = 1;
    DownLoader.TryCount = Tries;
    DownLoader.Port = 0;
    DownLoader.UserName.clear();
    DownLoader.Password.clear();
    // Built from the endpoints with an empty URL; the component's URL comes from SetDownload.
    DownLoader.BaseRequest = rq::core::MakerRequest(endpoints, QString());
    // An empty folder falls back to the executable's folder, and the state file's name is joined
    // to whichever folder is chosen.
    const QString folder = stateFolder.isEmpty() ? QCoreApplication::applicationDirPath() : stateFolder;
    FileIni = QDir(folder).filePath(QString::fromUtf16(rq::core::DownloadStateFileName));
    VTotalDeBytesInt = 0;
    VTotalDeBytesStr = rq::core::sizeText(0);
}

void TUMPDownloader::SetDownload(const QString &Url, const QString &ArquivoLocal)
{
    DownLoader.URL = Url;
    DownLoader.LocalFile = ArquivoLocal;
}

void TUMPDownloader::StarDownload(QTimer &Timer)
{
    // ResumeDownload checks for the file again and clears the component's list before loading it.
    if (QFileInfo::exists(FileIni))
        ResumeDownload();
    // Reset before the transfer starts, so no waiting text from an earlier run carries over.
    m_wait.restart();
    VAguardando.clear();
    DownLoader.Start();
    Timer.setInterval(PollMs);
    Timer.start();
}

void TUMPDownloader::ResumeDownload()
{
    ResourceStateList &list = DownLoader.ResourceState();
    list.Clear();
    if (!QFileInfo::exists(FileIni))
        return;
    const rq::core::DownloadState state =
        rq::core::readDownloadState(FileIni, DownLoader.URL, DownLoader.LocalFile);
    // A state naming another URL or local file is removed, and the list stays cleared, so the
    // transfer begins at byte zero.
    if (state.URL != DownLoader.URL || state.LocalFile != DownLoader.LocalFile) {
        dropState();
        return;
    }
    list.SetResourceSize(state.ResourceSize);
    for (const ResourceStateItem &item : state.Items)
        list.Add(item);
}

bool TUMPDownloader::GetStatusDownload()
{
    // Success is checked first: it stops the component and drops both the in-memory list and the
    // state file.
    if (DownLoader.ResourceState().LastStatus() == psSuccess) {
        DownLoader.Stop();
        DownLoader.ResourceState().Clear();
        dropState();
        return true;
    }
    const ResourceStateList &list = DownLoader.ResourceState();
    // Fed the bytes so far and the current try on every poll; its text is what decides below
    // whether speed and time left are shown.
    m_wait.observe(list.BytesProceed(), list.Try());
    VAguardando = m_wait.text();
    const double remaining = list.RemainingTime();
    const double speed = list.Speed();
    // Before the figures can be timed they may be infinite or NaN, and every shown figure then
    // reads 0.
    if (!std::isfinite(remaining) || !std::isfinite(speed)) {
        VBytesProcessadosInt = 0;
        VBytesProcessadosStr = VTempoEstimado = VVelocidadeDeDownload = u"0"_s;
        return false;
    }
    VBytesProcessadosInt = list.BytesProceed();
    VBytesProcessadosStr = rq::core::sizeText(VBytesProcessadosInt);
    if (!VAguardando.isEmpty()) {
        // The average over the silence would still fall, and the time left climb.
        VTempoEstimado = QString::fromUtf16(rq::core::UnknownTimeLeft);
        VVelocidadeDeDownload = rq::core::speedText(0);
        return false;
    }
    VTempoEstimado = rq::core::timeText(rq::core::roundHalfToEven(remaining));
    VVelocidadeDeDownload = rq::core::speedText(speed);
    return false;
}

void TUMPDownloader::SetTotalDeBytes()
{
    VTotalDeBytesInt = DownLoader.ResourceState().ResourceSize();
    VTotalDeBytesStr = rq::core::sizeText(VTotalDeBytesInt);
}

void TUMPDownloader::StopDownload(QTimer &Timer)
{
    Timer.stop();
    DownLoader.Stop();
    ResourceStateList &list = DownLoader.ResourceState();
    // psSuccess drops the state, and psUnknown writes nothing. Every other status saves the URL,
    // the file, the size and the pieces, so that a later run can resume.
    switch (list.LastStatus()) {
    case psSuccess:
        list.Clear();
        dropState();
        return;
    case psUnknown:
        return;
    case psFailed:
    case psErrors:
    case psProcess:
    case psTerminated:
        break;
    }
    rq::core::DownloadState state;
    state.URL = DownLoader.URL;
    state.LocalFile = DownLoader.LocalFile;
    state.ResourceSize = list.ResourceSize();
    state.Items = list.Items();
    rq::core::writeDownloadState(FileIni, state);
}

std::optional<Failure> TUMPDownloader::FailedForGood() const
{
    const ResourceStateList &list = DownLoader.ResourceState();
    const ProcessStatus status = list.LastStatus();
    // Only psFailed and psErrors count as final.
    if (status != psFailed && status != psErrors)
        return std::nullopt;
    return list.LastFailure();
}

void TUMPDownloader::StopFailed(QTimer &Timer)
{
    Timer.stop();
    DownLoader.Stop();
    // Any failure other than psErrors is saved as a resumable state through StopDownload.
    if (DownLoader.ResourceState().LastStatus() != psErrors)
        return StopDownload(Timer);
    // What is in the file cannot be gone on from.
    DownLoader.ResourceState().Clear();
    dropState();
    // The partial file goes too, so the next run starts from nothing.
    QFile::remove(DownLoader.LocalFile);
}

void TUMPDownloader::dropState()
{
    // QFile::remove only returns false when there is no file, so callers need not check first.
    QFile::remove(FileIni);
}
