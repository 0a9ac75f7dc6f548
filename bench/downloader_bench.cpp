// The HTTP downloader of the tool archives, the update archives and the product
// pictures against curl: the same generated file from the loopback demo server,
// fetched in turn by TDownloader and by the machine's `curl -o`, in one run. Prints
// each one's throughput, their ratio and the downloader's peak memory.
//
//   rq-bench-downloader [--sizes 64,1024,4096] [--rounds 3] [--folder DIR]
//   rq-bench-downloader --client URL CA FILE
//       one download with TDownloader (what the comparison runs in its child).
//
// As in rq-bench-download: the downloader runs in a child process of its own, so that
// its peak resident size is its own and not the server's; both are timed as whole
// processes from here, the target removed before each run. Sizes above 1 GiB are
// served from a hole (zeros that take no room on the disk).
#include "bench/benchsupport.h"
#include "system/downloads/core/UDownloader.h"
#include "tools/demoserver/demoserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using rq::bench::makeInput;
using rq::bench::md5Of;
using rq::bench::median;
using rq::bench::peakRssKib;
using rq::bench::requireRoom;
using rq::bench::Run;
using rq::bench::runOrDie;

namespace {

// --client URL CA FILE: one download; prints "<seconds> <peak KiB> <peak KiB before the
// start> <1 when written>".
int client(const QStringList &args)
{
    if (args.size() < 3) {
        std::fprintf(stderr, "--client URL CA FILE\n");
        return 2;
    }
    rq::core::Endpoints endpoints;
    endpoints.trustedCa = args[1];
    TDownloader downloader(endpoints);
    const qint64 before = peakRssKib();
    const auto start = std::chrono::steady_clock::now();
    const bool written = downloader.Download(args[0], args[2]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %lld %lld %d\n", seconds, static_cast<long long>(peakRssKib()),
                static_cast<long long>(before), written ? 1 : 0);
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == u"--client"_s)
        return client(args.mid(1));

    const rq::bench::Flags flags(args);
    const QList<qint64> sizes = flags.counts(u"--sizes"_s, {64, 1024, 4096});
    const int rounds = int(flags.count(u"--rounds"_s, 3));
    const QString folder = flags.text(u"--folder"_s, QDir::tempPath());

    const std::unique_ptr<QTemporaryDir> dir = rq::bench::runFolder(folder);
    const QString www = dir->filePath(u"www"_s);
    const QString updates = www + u"/quelmora/updates/"_s;
    QDir().mkpath(updates);
    rq::demo::DemoServerOptions options(www, dir->filePath(u"state"_s));
    options.onError = [](const QString &text) { std::fprintf(stderr, "server: %s\n", qPrintable(text)); };
    rq::demo::DemoServer server(options);

    rq::bench::printDownloadHeading();
    for (const qint64 mib : sizes) {
        const QString name = u"update-%1.bin"_s.arg(mib);
        // The input, unless it is a hole, and one copy at a time.
        requireRoom(dir->path(), mib > rq::bench::SparseAboveMib ? mib : 2 * mib);
        const QByteArray expected = makeInput(updates + name, mib);
        const QString url = server.url(u"/quelmora/updates/"_s + name);
        const QString out = dir->filePath(u"out.bin"_s);
        rq::bench::raceCurl("downloader", {QCoreApplication::applicationFilePath(), u"--client"_s}, {}, mib,
                            url, server.caFile(), out, expected, rounds);
        QFile::remove(updates + name);
    }
    server.stop();
    return 0;
}
