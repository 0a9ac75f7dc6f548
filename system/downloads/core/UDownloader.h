#pragma once

#include "platform/downloadfile.h"
#include "system/controller/core/endpoints.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// One file over HTTP into one local file, with a percentage and status texts that
// every change announces through OnProgress. Used by the picture cache, the
// self-update screen and the tool-archive screen, always on the user-interface
// thread. It handles no events itself: a screen stays alive during a transfer by
// letting pending events through in its OnTick, which every step of an attempt raises.
class TDownloader
{
  public:
    // `endpoints`: the CA that TLS peers are verified against (empty: the build's) and
    // how long the server may take to connect and may stay silent.
    explicit TDownloader(rq::core::Endpoints endpoints = {});
    ~TDownloader();

    // Fetches `url` into `filename`: up to two attempts, each deleting the target first;
    // redirects are not followed. The body goes to a file beside the target as it
    // arrives (tool and update archives reach a gigabyte) and becomes the target only
    // after a 200 answer whose body is whole and not empty; otherwise it is dropped.
    // True when the file was written. Only a failure to write the file raises: a disk
    // without room, or with no more than DiskReserve, with the full disk's message
    // naming the target's folder.
    bool Download(const QString &url, const QString &filename);

    static constexpr int Attempts = 2;

    qint64 Progress() const { return FProgress; } // 0 to 100
    // The attempt under way, from 1, and the bytes its answer brought so far.
    int Attempt() const { return FAttempt; }
    qint64 Received() const { return FReceived; }
    QString Status() const { return FStatus; }
    QString TamanhoArquivoBaixando() const { return FTamanhoArquivoBaixando; }

    // The free space a download leaves on the target's disk.
    qint64 DiskReserve = rq::files::DownloadReserve;

    std::function<void(TDownloader *sender)> OnProgress;
    std::function<void(TDownloader *sender)> OnError;
    // Raised regularly through an attempt, bytes or none, also while the server has not
    // answered yet (when OnProgress is not): a silent server shows as a Received() that
    // stands still.
    std::function<void(TDownloader *sender)> OnTick;

  private:
    bool attempt(const QString &url, const QString &filename);
    // The client's three work steps of one transfer.
    void workBegin(qint64 announced);
    void work(qint64 done);
    void workEnd();
    void changed();

    qint64 FProgress = 0;
    int FAttempt = 1;
    qint64 FReceived = 0;
    qint64 WorkCountMax = 0;
    QString FFileName;
    QString FStatus;
    QString FTamanhoArquivoBaixando;
    rq::core::Endpoints m_endpoints;
};
