// MD5File, which checks every downloaded firmware file, against the machine's md5sum:
// the same generated file, hashed in turn by each in a child process of its own, on a
// warm page cache, in one run. Prints each one's processor time (user and system) and
// wall time, ours over md5sum's for both (below 1: ours is cheaper), and the peak
// memory of our child.
//
//   rq-bench-md5 [--mib 1024] [--rounds 5] [--folder DIR]
//   rq-bench-md5 --client FILE
//       one MD5File of FILE; prints the digest and its peak memory in KiB (what the
//       comparison runs in its child).
#include "bench/benchsupport.h"
#include "system/controller/core/rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using rq::bench::median;
using rq::bench::Run;
using rq::bench::runOrDie;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == u"--client"_s) {
        const QString digest = rq::core::MD5File(args[1]);
        std::printf("%s %lld\n", qPrintable(digest), static_cast<long long>(rq::bench::peakRssKib()));
        return 0;
    }

    const rq::bench::Flags flags(args);
    const qint64 mib = flags.count(u"--mib"_s, 1024);
    const int rounds = int(flags.count(u"--rounds"_s, 5));
    const QString folder = flags.text(u"--folder"_s, QDir::tempPath());
    rq::bench::requireRoom(folder, mib);
    const std::unique_ptr<QTemporaryDir> dir = rq::bench::runFolder(folder);
    const QString file = dir->filePath(u"firmware.bin"_s);
    const QString expected = QString::fromLatin1(rq::bench::generate(file, mib).toHex());
    rq::bench::md5Of(file); // every round reads from the page cache, the first one too

    std::vector<double> oursCpu, oursWall, peerCpu, peerWall, cpuRatios, wallRatios;
    qint64 peakKib = 0;
    for (int round = 0; round < rounds; ++round) {
        const Run peer = runOrDie(u"md5sum"_s, {file});
        if (QString::fromLatin1(peer.output.left(32)) != expected)
            qFatal("md5sum gave %s", peer.output.constData());
        const Run ours = runOrDie(QCoreApplication::applicationFilePath(), {u"--client"_s, file});
        const QList<QByteArray> fields = ours.output.trimmed().split(' ');
        if (QString::fromLatin1(fields.value(0)) != expected.toUpper())
            qFatal("MD5File gave %s", ours.output.constData());
        oursCpu.push_back(ours.cpu);
        oursWall.push_back(ours.wall);
        peerCpu.push_back(peer.cpu);
        peerWall.push_back(peer.wall);
        cpuRatios.push_back(ours.cpu / peer.cpu);
        wallRatios.push_back(ours.wall / peer.wall);
        peakKib = std::max(peakKib, fields.value(1).toLongLong());
    }
    std::printf("%-9s %-8s %8s %8s %8s %8s %8s %s\n", "size", "hasher", "MiB/s", "cpu s", "wall s", "cpu x",
                "wall x", "peak RSS MiB");
    const QByteArray size = QByteArray::number(mib) + " MiB";
    std::printf("%-9s %-8s %8.1f %8.3f %8.3f %8.3f %8.3f %.1f\n", size.constData(), "MD5File",
                double(mib) / median(oursWall), median(oursCpu), median(oursWall), median(cpuRatios),
                median(wallRatios), double(peakKib) / 1024);
    std::printf("%-9s %-8s %8.1f %8.3f %8.3f\n", "", "md5sum", double(mib) / median(peerWall),
                median(peerCpu), median(peerWall));
    return 0;
}
