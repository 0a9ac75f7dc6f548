// Unpacking against bsdtar: the same archives extracted in turn by our ZIP layer
// (rq::zip::extractAll, the tool archives' and the firmware's) or the self-updater's RAR
// unpacking (TRAR with our libunrar.so), and by `bsdtar -xf`, each a whole process: ours
// is rq-bench-extract-child, linked as the self-updater is and started as it starts. The
// two run in turn, each first every other round. Prints each one's wall and processor
// time, ours over bsdtar's (the median of the round-by-round ratios; below 1: ours is
// faster) and our child's peak memory. Our child also times itself from the opening of
// the archive to the end of the extraction ("own s"): what the assistant's screens pay,
// which unpack inside a process that runs already.
//
//   rq-bench-extract [--mib 300] [--files 2000,20000] [--rounds 3] [--folder DIR] [--keep]
//                    [--child PROGRAM]
//       --keep leaves the archives in their folder (its name is printed), for
//       profiling one extraction by hand with rq-bench-extract-child.
//       --child times another build's child (same arguments, same output) in place of
//       this build's, for a measure of before and after.
//
// Two sets of content, each written as a deflated ZIP and as stored RAR 4 and RAR 5
// (the RAR writers of the tests store, so RAR measures the reading and writing of the
// entries, not a decompressor): a firmware of one large file that does not compress
// (--mib), and for each count of --files a tool archive of that many small files (1 to
// 64 KiB) in folders, half of them text. The target folder is removed before every
// extraction and the disk's pending writes are flushed (not timed), so that neither side
// pays for the other's. The first round checks both sides' trees and contents.
#include "bench/benchsupport.h"
#include "tests/support/rar4writer.h"
#include "tests/support/rar5writer.h"
#include "tests/support/zipfixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using rq::bench::median;
using rq::bench::Run;
using rq::bench::runOrDie;

namespace {

struct Entry
{
    QByteArray name; // '/' between folders
    QByteArray data;
};

QByteArray randomBytes(qint64 size, quint64 seed)
{
    QByteArray bytes(size & ~qint64(7), Qt::Uninitialized);
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto *words = reinterpret_cast<quint64 *>(bytes.data());
    for (qint64 i = 0; i < bytes.size() / 8; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        words[i] = x;
    }
    return bytes;
}

QList<Entry> firmwareSet(qint64 mib)
{
    return {{"Firmware/system.img", randomBytes(mib * 1024 * 1024, 1)}};
}

QList<Entry> toolSet(int files)
{
    QList<Entry> entries;
    const QByteArray line = "[Section] Chipset=SC9863A Port=COM%1 Retry=3 Timeout=30000 Mode=Normal\r\n";
    for (int i = 0; i < files; ++i) {
        const qint64 size = 1024 + (qint64(i) * 7919) % (63 * 1024);
        QByteArray data;
        if (i % 2) {
            data = randomBytes(size, 1000 + i);
        } else {
            while (data.size() < size)
                data += QByteArray(line).replace("%1", QByteArray::number(data.size() % 97));
            data.truncate(size);
        }
        entries.append(
            {"Tool/module" + QByteArray::number(i % 20) + "/file" + QByteArray::number(i) + ".dat", data});
    }
    return entries;
}

// Each file below `folder` by its relative path, with its MD5.
QMap<QString, QByteArray> contents(const QString &folder)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        result.insert(QDir(folder).relativeFilePath(file), rq::bench::md5Of(file));
    }
    return result;
}

struct Archive
{
    QString file;
    QString kind; // "--zip" or "--rar"
    const QMap<QString, QByteArray> *expected;
    qint64 mib;
    int files;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const rq::bench::Flags flags(app.arguments().mid(1));
    const qint64 mib = flags.count(u"--mib"_s, 300);
    const QList<qint64> fileCounts = flags.counts(u"--files"_s, {2000, 20000});
    const int rounds = int(flags.count(u"--rounds"_s, 3));
    const QString folder = flags.text(u"--folder"_s, QDir::tempPath());
    const bool keep = flags.has(u"--keep"_s);
    const QString child = flags.text(u"--child"_s, QStringLiteral(RQ_EXTRACT_CHILD));
    // Three archives of each set and one extracted copy at a time (a tool set's files
    // average 32 KiB).
    qint64 toolMib = 0;
    for (qint64 files : fileCounts)
        toolMib += files / 32 + 1;
    rq::bench::requireRoom(folder, 4 * mib + 4 * toolMib);
    const std::unique_ptr<QTemporaryDir> dir = rq::bench::runFolder(folder);
    if (keep) {
        dir->setAutoRemove(false);
        std::printf("archives in %s\n", qPrintable(dir->path()));
    }

    QList<Archive> archives;
    std::vector<std::unique_ptr<QMap<QString, QByteArray>>> expectations;
    const auto write = [&](const QString &name, const QList<Entry> &entries) {
        auto expected = std::make_unique<QMap<QString, QByteArray>>();
        qint64 bytes = 0;
        QList<rq::test::ZipEntry> zip;
        rq::test::Rar4Writer rar4;
        rq::test::Rar5Writer rar5;
        for (const Entry &entry : entries) {
            expected->insert(QString::fromUtf8(entry.name),
                             QCryptographicHash::hash(entry.data, QCryptographicHash::Md5));
            bytes += entry.data.size();
            zip.append({QString::fromUtf8(entry.name), entry.data});
            rar4.file(QByteArray(entry.name).replace('/', '\\'), entry.data);
            rar5.file(entry.name, entry.data);
        }
        const qint64 size = bytes >> 20;
        const int count = int(entries.size());
        rq::test::writeZip(dir->filePath(name + u".zip"_s), zip);
        rar4.write(dir->filePath(name + u".rar4.rar"_s));
        rar5.write(dir->filePath(name + u".rar5.rar"_s));
        archives.append({dir->filePath(name + u".zip"_s), u"--zip"_s, expected.get(), size, count});
        archives.append({dir->filePath(name + u".rar4.rar"_s), u"--rar"_s, expected.get(), size, count});
        archives.append({dir->filePath(name + u".rar5.rar"_s), u"--rar"_s, expected.get(), size, count});
        expectations.push_back(std::move(expected));
    };
    write(u"firmware"_s, firmwareSet(mib));
    for (qint64 files : fileCounts)
        write(u"tools"_s + QString::number(files), toolSet(int(files)));

    const QString target = dir->filePath(u"out"_s);
    const auto fresh = [&target] {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        ::sync();
    };
    std::printf("%-20s %5s %5s %-6s %7s %7s %7s %7s %7s %s\n", "archive", "MiB", "files", "by", "wall s",
                "own s", "cpu s", "wall x", "cpu x", "peak RSS MiB");
    for (const Archive &archive : std::as_const(archives)) {
        std::vector<double> oursWall, oursOwn, oursCpu, peerWall, peerCpu, wallRatios, cpuRatios;
        qint64 peakKib = 0;
        for (int round = 0; round < rounds; ++round) {
            const auto runPeer = [&] {
                fresh();
                const Run peer = runOrDie(u"bsdtar"_s, {u"-xf"_s, archive.file, u"-C"_s, target});
                if (round == 0 && contents(target) != *archive.expected)
                    qFatal("bsdtar's copy of %s is wrong", qPrintable(archive.file));
                return peer;
            };
            const auto runOurs = [&] {
                fresh();
                const Run ours = runOrDie(child, {archive.kind, archive.file, target});
                if (round == 0 && contents(target) != *archive.expected)
                    qFatal("our copy of %s is wrong", qPrintable(archive.file));
                return ours;
            };
            Run peer, ours;
            if (round % 2) {
                ours = runOurs();
                peer = runPeer();
            } else {
                peer = runPeer();
                ours = runOurs();
            }
            const QList<QByteArray> fields = ours.output.trimmed().split(' ');
            oursWall.push_back(ours.wall);
            oursOwn.push_back(fields.value(1).toDouble());
            oursCpu.push_back(ours.cpu);
            peerWall.push_back(peer.wall);
            peerCpu.push_back(peer.cpu);
            wallRatios.push_back(ours.wall / peer.wall);
            cpuRatios.push_back(ours.cpu / peer.cpu);
            peakKib = std::max(peakKib, fields.value(0).toLongLong());
        }
        const QByteArray name = QFileInfo(archive.file).fileName().toUtf8();
        std::printf("%-20s %5lld %5d %-6s %7.3f %7.3f %7.3f %7.3f %7.3f %.1f\n", name.constData(),
                    static_cast<long long>(archive.mib), archive.files,
                    archive.kind == u"--zip"_s ? "zip" : "TRAR", median(oursWall), median(oursOwn),
                    median(oursCpu), median(wallRatios), median(cpuRatios), double(peakKib) / 1024);
        std::printf("%-20s %5s %5s %-6s %7.3f %7s %7.3f\n", "", "", "", "bsdtar", median(peerWall), "",
                    median(peerCpu));
        std::fflush(stdout);
    }
    return 0;
}
