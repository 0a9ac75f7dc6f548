#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// One file over HTTP into one local file, with a percentage and status texts that
// every change announces through OnProgress. Used by the picture cache, the
// self-update screen and the tool-archive screen, always on the user-interface
// thread: pending events are handled at every progress step, so the screens stay
// alive during a transfer.
class TDownloader
{
  public:
    // `caBundle`: the CA that TLS peers are verified against; empty: the build's.
    explicit TDownloader(QString caBundle = {});
    ~TDownloader();

    // Fetches `url` into `filename`: up to two attempts, each deleting the target first,
    // the whole body held in memory and written only after a 200 answer with a
    // non-empty body; redirects are not followed. True when the file was written. Only
    // a failure to write the file raises.
    bool Download(const QString &url, const QString &filename);

    qint64 Progress() const { return FProgress; } // 0 to 100
    bool Busy() const { return false; }
    QString Status() const { return FStatus; }
    QString TamanhoArquivoBaixando() const { return FTamanhoArquivoBaixando; }

    std::function<void(TDownloader *sender)> OnProgress;
    std::function<void(TDownloader *sender)> OnError;

  private:
    bool attempt(const QString &url, const QString &filename);
    // The client's three work steps of one transfer.
    void workBegin(qint64 announced);
    void work(qint64 done);
    void workEnd();
    void changed();

    qint64 FProgress = 0;
    qint64 WorkCountMax = 0;
    QString FFileName;
    QString FStatus;
    QString FTamanhoArquivoBaixando;
    QString m_caBundle;
};
