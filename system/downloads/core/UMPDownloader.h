#pragma once

#include "platform/clock.h"
#include "platform/resumabledownload.h"
#include "system/controller/core/endpoints.h"
#include "system/downloads/core/serverwait.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class QTimer;

// The resumable firmware download: one transfer that the resumable download screen
// starts, polls every 200 ms and either sees through to success or stops to go on at
// a later run of the assistant. An interrupted transfer is kept in the resume state
// "DS.ini" beside the program (see dsini.h); there is one such file for the whole
// system. Every member runs on the user-interface thread; the transfer itself runs on
// the component's thread.
class TUMPDownloader
{
  public:
    // `Create`. `stateFolder`: where "DS.ini" lies; empty: the folder of the running
    // executable. `endpoints`: the CA that TLS peers are verified against (empty: the
    // build's) and how long the server may take. `clock`: times the speed.
    explicit TUMPDownloader(const QString &stateFolder = {}, const rq::core::Endpoints &endpoints = {},
                            rq::Clock &clock = rq::Clock::system());

    void SetDownload(const QString &Url, const QString &ArquivoLocal);
    // Loads the resume state when there is one, starts the transfer and arms `Timer`,
    // the caller's poll, at 200 ms.
    void StarDownload(QTimer &Timer);
    // Loads the resume state, but only one of this very download: a state of another
    // URL or of any other local file (which a changed "DS.ini" could name, to have the
    // firmware written over a file of the user's) is dropped, and the transfer starts
    // from the first byte.
    void ResumeDownload();
    // True once the transfer succeeded (the resume state is then gone); otherwise
    // refreshes the figures and the waiting text and gives false.
    bool GetStatusDownload();
    void SetTotalDeBytes();
    qint64 GetTotalDeBytesInt() const { return VTotalDeBytesInt; }
    qint64 GetBytesProcessadosInt() const { return VBytesProcessadosInt; }
    QString GetTotalDeBytesStr() const { return VTotalDeBytesStr; }
    QString GetBytesProcessadorStr() const { return VBytesProcessadosStr; }
    QString GetTempoEstimado() const { return VTempoEstimado; }
    QString GetVelocidadeDeDownload() const { return VVelocidadeDeDownload; }
    // While no byte has come for a few seconds: that the transfer waits for the server,
    // and on which try (the speed then reads 0 and the time left is not told); empty
    // while bytes arrive.
    QString GetAguardando() const { return VAguardando; }
    // Disarms `Timer` and stops the transfer; keeps the resume state of a transfer that
    // began and did not succeed, and drops it after a success. Raises rq::Error when the
    // state cannot be written.
    void StopDownload(QTimer &Timer);
    // Once the transfer has ended by itself without success (its tries used up, or a
    // failure that trying again does not mend): why. Nothing while it runs, and after a
    // success or a stop.
    std::optional<rq::download::Failure> FailedForGood() const;
    // Ends a transfer that failed for good: one that can go on later (the connection,
    // the server, a full disk) keeps its resume state, as StopDownload keeps it; one that
    // cannot (psErrors: a file that cannot be written, a server whose file is not the
    // one described) leaves neither its state nor its partial file. Raises rq::Error when the state cannot
    // be written.
    void StopFailed(QTimer &Timer);

    // The state file's full path.
    QString stateFile() const { return FileIni; }
    const rq::download::ResumableDownload &component() const { return DownLoader; }

  private:
    void dropState();

    rq::download::ResumableDownload DownLoader;
    QString FileIni;
    qint64 VTotalDeBytesInt = 0;
    QString VTotalDeBytesStr;
    qint64 VBytesProcessadosInt = 0;
    QString VBytesProcessadosStr;
    QString VTempoEstimado;
    QString VVelocidadeDeDownload;
    QString VAguardando;
    rq::core::ServerWait m_wait;
};
