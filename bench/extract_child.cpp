// One extraction of ours in a process of the kind the programs are: linked as they are
// (static, on Qt Core), the time zone read once and the application made before the
// work, as the self-updater's main block does. The RAR side is the self-updater's own
// unpacking (TRAR with libunrar.so beside this program), the ZIP side the layer that
// the tool archives and the firmware go through. Prints its peak memory in KiB and its
// own seconds, from the opening of the archive to the end of the extraction.
//
//   rq-bench-extract-child --zip|--rar ARCHIVE FOLDER
#include "bench/benchsupport.h"
#include "platform/environment.h"
#include "platform/zip.h"
#include "updater/ufuncoes.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <exception>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    rq::env::readTimeZoneOnce();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3 || (args[0] != u"--zip"_s && args[0] != u"--rar"_s)) {
        std::fprintf(stderr, "--zip|--rar ARCHIVE FOLDER\n");
        return 2;
    }
    try {
        bool extracted = true;
        const auto start = std::chrono::steady_clock::now();
        if (args[0] == u"--zip"_s)
            rq::zip::extractAll(args[1], args[2], true);
        else
            extracted = rq::updater::UnpackRar(args[1], args[2]);
        const std::chrono::duration<double> own = std::chrono::steady_clock::now() - start;
        std::printf("%lld %.6f\n", static_cast<long long>(rq::bench::peakRssKib()), own.count());
        return extracted ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
