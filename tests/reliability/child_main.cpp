// The other process of the reliability tests: it does one job through the same layers
// the assistant uses, so that the test can kill it at a moment of its choosing or run
// two of it at once.
//
//   rq-reliability-child registry <prefix> <count>
//       writes <count> keys "SOFTWARE\RqReliability\<prefix>-<n>" with a value each, and
//       one value "<prefix>-<n>" into the key both writers share
//   rq-reliability-child download <url> <local file> <state folder> <ca file> [<stop at>]
//       the firmware download as its screen runs it; with <stop at>, continue later once
//       that many bytes are in (exit 3), otherwise until the file is complete (exit 0)

#include "platform/registry.h"
#include "system/downloads/core/UMPDownloader.h"
#include "system/downloads/core/dsini.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

int writeKeys(const QString &prefix, int count)
{
    for (int n = 0; n < count; ++n) {
        const QString name = u"%1-%2"_s.arg(prefix).arg(n);
        rq::Registry own;
        own.openKey(u"SOFTWARE\\RqReliability\\"_s + name, true);
        own.writeString(u"Valor"_s, name);
        rq::Registry shared;
        shared.openKey(u"SOFTWARE\\RqReliability\\Shared"_s, true);
        shared.writeString(name, name);
    }
    return 0;
}

int download(const QStringList &args)
{
    const QString url = args[0], file = args[1], stateFolder = args[2], ca = args[3];
    const qint64 stopAt = args.size() > 4 ? args[4].toLongLong() : -1;

    rq::core::Endpoints endpoints;
    endpoints.trustedCa = ca;
    TUMPDownloader downloader(stateFolder, endpoints);
    // What the screen prunes when it is shown: the state of a file that is gone, or of
    // another URL.
    if (!QFile::exists(file))
        QFile::remove(downloader.stateFile());
    if (QFile::exists(downloader.stateFile()) &&
        rq::core::readDownloadState(downloader.stateFile(), QString(), QString()).URL != url)
        QFile::remove(downloader.stateFile());

    downloader.SetDownload(url, file);
    QTimer poll;
    int result = 1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (downloader.GetStatusDownload()) {
            downloader.StopDownload(poll);
            result = 0;
            QCoreApplication::exit();
        } else if (stopAt >= 0 && downloader.component().ResourceState().BytesProceed() >= stopAt) {
            downloader.StopDownload(poll);
            result = 3;
            QCoreApplication::exit();
        }
    });
    downloader.StarDownload(poll);
    QCoreApplication::exec();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 3 && args[0] == u"registry"_s)
            return writeKeys(args[1], args[2].toInt());
        if ((args.size() == 5 || args.size() == 6) && args[0] == u"download"_s)
            return download(args.mid(1));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    std::fprintf(stderr, "usage: see the head of child_main.cpp\n");
    return 64;
}
