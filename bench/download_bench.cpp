// The firmware download against curl: the same generated file from the same loopback
// server, over HTTPS and, when asked, plain HTTP, fetched in turn by the resumable
// download component and by the machine's curl, in one run. Prints each one's
// throughput, ours over curl's time and the component's peak memory.
//
//   rq-bench-download [--sizes 64,1024,4096] [--rounds 3] [--schemes https,http] [--folder DIR]
//   rq-bench-download --serve MIB [--folder DIR]
//       only serves one generated file and prints its HTTPS URL, the CA file, the MD5
//       and its HTTP URL, until its standard input ends: for timing whole processes
//       with outside tools.
//
// The component runs in a child process of its own (rq-bench-download-client, beside
// this program), so that its peak resident size is its own and not the server's. Both are timed the same
// way: the whole child process, from its start to its end, as seen from here (the
// target file removed before, so neither pays for truncating an old one). Each one's
// own view of its transfer is printed too: curl's "time_total" leaves out its set-up
// (library and TLS initialisation), the component's Start()-to-end includes it.
// Sizes above 1 GiB are served from a hole (zeros that take no room on the disk), so
// that 4 GiB needs room for its copy alone.
#include "bench/benchsupport.h"
#include "bench/runca.h"
#include "tools/serving/staticfiles.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

using rq::bench::makeInput;
using rq::bench::requireRoom;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    const rq::bench::Flags flags(args);
    const QList<qint64> sizes = flags.counts(u"--sizes"_s, {64, 1024, 4096});
    const int rounds = int(flags.count(u"--rounds"_s, 3));
    const QString folder = flags.text(u"--folder"_s, QDir::tempPath());
    const qint64 serveOnly = flags.has(u"--serve"_s) ? flags.count(u"--serve"_s, 0) : 0;
    const QStringList schemes = flags.text(u"--schemes"_s, u"https"_s).split(u',', Qt::SkipEmptyParts);
    for (const QString &scheme : schemes) {
        if (scheme != u"https"_s && scheme != u"http"_s)
            qFatal("--schemes takes https and http");
    }

    // A client that gives up mid-answer must not end the server with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<QTemporaryDir> dir = rq::bench::runFolder(folder);
    const rq::bench::RunCa ca = rq::bench::makeRunCa(dir->path());
    const QString &caFile = ca.file;
    // The same files over both: a plain server beside the TLS one shows what TLS costs
    // each side.
    auto server = rq::serving::makeTlsServer(ca.certs);
    httplib::Server plain;
    const QString root = dir->path();
    const auto files = [root](const httplib::Request &in, httplib::Response &out) {
        rq::serving::sendStaticFile(in, out, root + u'/' + QString::fromStdString(in.matches[1].str()));
    };
    server->Get("/(.*)", files);
    plain.Get("/(.*)", files);
    const int port = server->bind_to_any_port("127.0.0.1");
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    if (port <= 0 || plainPort <= 0)
        qFatal("no port");
    std::thread serving([&server] { server->listen_after_bind(); });
    std::thread servingPlain([&plain] { plain.listen_after_bind(); });
    while (!server->is_running() || !plain.is_running())
        std::this_thread::sleep_for(1ms);
    const auto stopServing = [&] {
        server->stop();
        plain.stop();
        serving.join();
        servingPlain.join();
    };

    if (serveOnly > 0) {
        const QString name = u"fw-%1.bin"_s.arg(serveOnly);
        requireRoom(dir->path(), serveOnly);
        const QByteArray expected = makeInput(dir->filePath(name), serveOnly);
        std::printf("https://127.0.0.1:%d/%s %s %s http://127.0.0.1:%d/%s\n", port, qPrintable(name),
                    qPrintable(caFile), expected.toHex().constData(), plainPort, qPrintable(name));
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        stopServing();
        return 0;
    }

    const QString client = QCoreApplication::applicationDirPath() + u"/rq-bench-download-client"_s;
    rq::bench::printDownloadHeading();
    for (const qint64 mib : sizes) {
        const QString name = u"fw-%1.bin"_s.arg(mib);
        // The input, unless it is a hole, and one copy at a time.
        requireRoom(dir->path(), mib > rq::bench::SparseAboveMib ? mib : 2 * mib);
        const QByteArray expected = makeInput(dir->filePath(name), mib);
        const QString out = dir->filePath(u"out.bin"_s);
        for (const QString &scheme : schemes) {
            const QString url =
                u"%1://127.0.0.1:%2/%3"_s.arg(scheme).arg(scheme == u"https"_s ? port : plainPort).arg(name);
            rq::bench::raceCurl("component", {client}, scheme, mib, url, caFile, out, expected, rounds);
        }
        QFile::remove(dir->filePath(name));
    }
    stopServing();
    return 0;
}
