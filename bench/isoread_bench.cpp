// The cost of keeping a window alive during the firmware download in passes: the same
// generated file from a loopback HTTPS server, fetched in reads of 1025 bytes with the
// screen's bar set after every read, and pending events handled
//   - never (the transfer alone),
//   - after every read,
//   - after a read only once a few milliseconds have passed since the last handling.
// Prints each one's time, throughput, the number of event passes and its time over
// the transfer alone's.
//
//   rq-bench-isoread [--mib 1024] [--rounds 3] [--every-ms 4] [--folder DIR]
//
// Runs with the offscreen platform unless a display is set (xvfb-run for a real X
// server).
#include "bench/benchsupport.h"
#include "bench/runca.h"
#include "system/downloads/core/isotransfer.h"
#include "tools/serving/staticfiles.h"

#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

void generate(const QString &file, qint64 mib)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file));
    // Holds exactly one mebibyte, 131072 words of 8 bytes, refilled and written once per requested
    // MiB, so the file is `mib` × 1048576 bytes, the size that `main` later expects.
    std::vector<quint64> words(1024 * 1024 / sizeof(quint64));
    quint64 x = 0x9E3779B97F4A7C15ull;
    // The state `x` carries across blocks, so no two mebibytes repeat, while every run produces
    // the same file from the same starting value.
    for (qint64 i = 0; i < mib; ++i) {
        for (quint64 &word : words) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        const qint64 bytes = qint64(words.size() * sizeof(quint64));
        if (out.write(reinterpret_cast<const char *>(words.data()), bytes) != bytes)
            qFatal("cannot write %s", qPrintable(file));
    }
}

enum class Events { Never, EveryRead, Throttled };

struct Result
{
    double seconds = 0;
    qint64 passes = 0;
};

Result fetch(const rq::core::IsoSource &source, const QString &target, qint64 size, Events events,
             int everyMs, QProgressBar &bar)
{
    // Each pass starts from an absent target, so no round inherits the previous round's file.
    QFile::remove(target);
    Result result;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // Shared by both hooks, so events are handled on reads and on waits alike, and `passes` counts
    // both.
    const auto handle = [&] {
        if (events == Events::Never)
            return;
        // With `everyMs` 4, a read 3 ms after the last handling is skipped and one at 5 ms handles
        // events.
        if (events == Events::Throttled && sinceEvents.elapsed() < everyMs)
            return;
        QCoreApplication::processEvents();
        ++result.passes;
        // Restarts only after an actual handling, so the interval runs from the last pass, not
        // from the last read.
        sinceEvents.restart();
    };
    rq::core::IsoReadHooks hooks;
    hooks.afterRead = [&](qint64 position) {
        // The product is taken in qint64 before narrowing: 512 MiB read of 1024 MiB gives
        // 536870912 × 100 / 1073741824 = 50.
        bar.setValue(int(position * 100 / size));
        handle();
        return true;
    };
    hooks.whileWaiting = [&] {
        handle();
        return true;
    };
    const auto start = std::chrono::steady_clock::now();
    // Only the elapsed time and the end position are kept from the transfer's result.
    const qint64 reached = rq::core::IsoTransferFrom(source, target, 0, size, hooks).reached;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A short transfer aborts the whole benchmark rather than reporting a time for a partial file.
    if (reached != size)
        qFatal("the transfer ended at %lld of %lld", static_cast<long long>(reached),
               static_cast<long long>(size));
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Odd count takes the middle value, {3,1,2} gives 2; even count averages the two middles,
    // {4,1,3,2} gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Without a platform or display, Qt falls back to offscreen, so widgets can still be made and
    // painted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const rq::bench::Flags flags(args);
    const qint64 mib = flags.count(u"--mib"_s, 1024);
    const int rounds = int(flags.count(u"--rounds"_s, 3));
    const int everyMs = int(flags.count(u"--every-ms"_s, 4));
    const QString folder = flags.text(u"--folder"_s, QDir::tempPath());

    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<QTemporaryDir> dir = rq::bench::runFolder(folder);
    const rq::bench::RunCa ca = rq::bench::makeRunCa(dir->path());
    const QString &caFile = ca.file;
    const QString served = dir->filePath(u"served"_s);
    QDir().mkpath(served);
    generate(served + u"/fw.bin"_s, mib);
    auto server = rq::serving::makeTlsServer(ca.certs);
    server->Get("/(.*)", [served](const httplib::Request &in, httplib::Response &out) {
        rq::serving::sendStaticFile(in, out, served + u'/' + QString::fromStdString(in.matches[1].str()));
    });
    const int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        qFatal("no port");
    std::thread serving([&server] { server->listen_after_bind(); });
    // Blocks until the server thread is accepting, so the first fetch cannot race the listener.
    while (!server->is_running())
        std::this_thread::sleep_for(1ms);

    // What the screen has on it while it reads: a bar that moves.
    QWidget screen;
    screen.resize(720, 620);
    QProgressBar bar(&screen);
    bar.setGeometry(10, 440, 700, 33);
    bar.setRange(0, 100);
    screen.show();
    QCoreApplication::processEvents();

    const rq::core::IsoSource source{u"https://127.0.0.1:%1/fw.bin"_s.arg(port), caFile};
    // Must equal what `generate` wrote, or `fetch` stops at the fatal check on the reached
    // position.
    const qint64 size = mib * 1024 * 1024;
    const QString target = dir->filePath(u"target.bin"_s);
    struct Variant
    {
        const char *name;
        Events events;
        std::vector<double> seconds;
        qint64 passes = 0;
    };
    Variant variants[] = {{"never", Events::Never, {}},
                          {"every read", Events::EveryRead, {}},
                          {"throttled", Events::Throttled, {}}};
    // Each round runs all three variants back to back, so slow drift of the machine touches each
    // variant alike.
    for (int round = 0; round < rounds; ++round) {
        for (Variant &v : variants) {
            const Result r = fetch(source, target, size, v.events, everyMs, bar);
            v.seconds.push_back(r.seconds);
            // Overwritten every round: the printed pass count is the last round's, not a median.
            v.passes = r.passes;
        }
    }

    std::printf("%lld MiB, %d rounds (medians), platform %s, throttled: every %d ms\n",
                static_cast<long long>(mib), rounds, qPrintable(QGuiApplication::platformName()), everyMs);
    std::printf("%-12s %10s %10s %14s %10s\n", "events", "s", "MiB/s", "event passes", "x never");
    // The transfer alone is the baseline: its row prints 1.00 in the last column and the others
    // print their median over it.
    const double never = median(variants[0].seconds);
    for (Variant &v : variants) {
        const double s = median(v.seconds);
        std::printf("%-12s %10.3f %10.1f %14lld %10.2f\n", v.name, s, double(mib) / s,
                    static_cast<long long>(v.passes), s / never);
    }
    // Stopping makes `listen_after_bind` return in the serving thread, which the join then waits
    // for.
    server->stop();
    serving.join();
    return 0;
}
