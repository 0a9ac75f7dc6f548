// One download with the resumable download component, what rq-bench-download times
// against `curl -o` in a child process of its own (so that its peak resident size is
// its own and not the server's):
//
//   rq-bench-download-client URL CA FILE
//
// prints "<seconds> <peak KiB> <peak KiB before the start> <status>", the seconds from
// Start() to the end of the transfer.
//
// It carries only what the download needs, as `curl -o` does: no server, no
// application object (the component needs no event loop), and the project's libraries
// linked into it with no library it does not use (bench/CMakeLists.txt). In the
// assistant the download runs in a process that started long before; the start of a
// process that the benchmark made heavier than it had to be was timed as part of each
// of our downloads.
#include "bench/benchsupport.h"
#include "platform/resumabledownload.h"
#include "system/controller/core/endpoints.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace std::chrono_literals;

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "%s URL CA FILE\n", argv[0]);
        return 2;
    }
    // The limits of the assistant's own downloads.
    const rq::core::ServerLimits limits;
    rq::download::ResumableDownload download({limits.connect, limits.silence});
    download.URL = QString::fromLocal8Bit(argv[1]);
    download.BaseRequest.caBundle = QString::fromLocal8Bit(argv[2]);
    download.LocalFile = QString::fromLocal8Bit(argv[3]);
    const qint64 before = rq::bench::peakRssKib();
    const auto start = std::chrono::steady_clock::now();
    download.Start();
    // The screen polls every 200 ms; here a finer poll keeps the end's moment exact.
    while (download.Busy())
        std::this_thread::sleep_for(1ms);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int status = download.ResourceState().LastStatus();
    std::printf("%.6f %lld %lld %d\n", seconds, static_cast<long long>(rq::bench::peakRssKib()),
                static_cast<long long>(before), status);
    return status == rq::download::psSuccess ? 0 : 1;
}
