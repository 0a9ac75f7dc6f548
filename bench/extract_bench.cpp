// Unpacking against bsdtar: the same archives extracted in turn by our ZIP layer
// (rq::zip::extractAll, the tool archives' and the firmware's) or TRAR with our
// libunrar.so (the firmware's and the self-updater's), and by `bsdtar -xf`, each in a
// child process of its own, the two in turn, in one run. Prints each one's wall and
// processor time, ours over bsdtar's (the median of the round-by-round ratios; below 1:
// ours is faster) and our child's peak memory. Our side is also timed from inside, from
// the opening of the archive to the end of the extraction ("own"): the programs unpack
// in a process that is running already, so what they pay is that, not the start of a
// process that loads Qt, which bsdtar does not.
//
//   rq-bench-extract [--mib 256] [--files 2000] [--rounds 3] [--folder DIR] [--keep]
//       --keep leaves the archives in their folder (its name is printed), for
//       profiling one extraction by hand.
//   rq-bench-extract --zip ARCHIVE FOLDER
//   rq-bench-extract --rar ARCHIVE FOLDER
//       one extraction with our code; prints its peak memory in KiB and its own
//       seconds (what the comparison runs in its child).
//
// Two sets of content, each written as a deflated ZIP and as stored RAR 4 and RAR 5
// (the RAR writers of the tests store, so RAR measures the reading and writing of the
// entries, not a decompressor): a firmware of four large files that do not compress
// (--mib in all), and a tool archive of many small files in folders (--files), half of
// them text. The target folder is removed before every extraction and the disk's
// pending writes are flushed (not timed), so that neither side pays for the other's.
// The first round checks both sides' trees and contents.
#include "bench/benchsupport.h"
#include "platform/zip.h"
#include "shared/RAR.h"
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
#include <chrono>
#include <cstdio>
#include <exception>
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
    QList<Entry> entries;
    const qint64 each = std::max<qint64>(1, mib * 1024 * 1024 / 4);
    for (int i = 0; i < 4; ++i)
        entries.append({"Firmware/part" + QByteArray::number(i) + ".img", randomBytes(each, i + 1)});
    return entries;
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

int extractHere(const QStringList &args)
{
    if (args.size() != 3) {
        std::fprintf(stderr, "--zip|--rar ARCHIVE FOLDER\n");
        return 2;
    }
    try {
        bool extracted = true;
        const auto start = std::chrono::steady_clock::now();
        if (args[0] == u"--zip"_s) {
            rq::zip::extractAll(args[1], args[2], true);
        } else {
            TRAR rar;
            rar.setDllName(QStringLiteral(RQ_UNRAR_LIBRARY));
            rar.OpenFile(args[1]);
            extracted = rar.Extract(args[2], true);
        }
        const std::chrono::duration<double> own = std::chrono::steady_clock::now() - start;
        std::printf("%lld %.6f\n", static_cast<long long>(rq::bench::peakRssKib()), own.count());
        return extracted ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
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
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && (args[0] == u"--zip"_s || args[0] == u"--rar"_s))
        return extractHere(args);

    const rq::bench::Flags flags(args);
    const qint64 mib = flags.count(u"--mib"_s, 256);
    const int files = int(flags.count(u"--files"_s, 2000));
    const int rounds = int(flags.count(u"--rounds"_s, 3));
    const QString folder = flags.text(u"--folder"_s, QDir::tempPath());
    const bool keep = flags.has(u"--keep"_s);
    // Three archives of each set and one extracted copy at a time.
    rq::bench::requireRoom(folder, 5 * mib + 5 * (files / 16 + 1));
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
    write(u"tools"_s, toolSet(files));

    const QString target = dir->filePath(u"out"_s);
    const auto fresh = [&target] {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        ::sync();
    };
    std::printf("%-18s %5s %5s %-6s %7s %7s %7s %7s %7s %7s %s\n", "archive", "MiB", "files", "by", "wall s",
                "own s", "cpu s", "wall x", "own x", "cpu x", "peak RSS MiB");
    for (const Archive &archive : std::as_const(archives)) {
        std::vector<double> oursWall, oursOwn, oursCpu, peerWall, peerCpu, wallRatios, ownRatios, cpuRatios;
        qint64 peakKib = 0;
        for (int round = 0; round < rounds; ++round) {
            fresh();
            const Run peer = runOrDie(u"bsdtar"_s, {u"-xf"_s, archive.file, u"-C"_s, target});
            if (round == 0 && contents(target) != *archive.expected)
                qFatal("bsdtar's copy of %s is wrong", qPrintable(archive.file));
            fresh();
            const Run ours =
                runOrDie(QCoreApplication::applicationFilePath(), {archive.kind, archive.file, target});
            if (round == 0 && contents(target) != *archive.expected)
                qFatal("our copy of %s is wrong", qPrintable(archive.file));
            const QList<QByteArray> fields = ours.output.trimmed().split(' ');
            const double own = fields.value(1).toDouble();
            oursWall.push_back(ours.wall);
            oursOwn.push_back(own);
            ownRatios.push_back(own / peer.wall);
            oursCpu.push_back(ours.cpu);
            peerWall.push_back(peer.wall);
            peerCpu.push_back(peer.cpu);
            wallRatios.push_back(ours.wall / peer.wall);
            cpuRatios.push_back(ours.cpu / peer.cpu);
            peakKib = std::max(peakKib, fields.value(0).toLongLong());
        }
        const QByteArray name = QFileInfo(archive.file).fileName().toUtf8();
        std::printf("%-18s %5lld %5d %-6s %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %.1f\n", name.constData(),
                    static_cast<long long>(archive.mib), archive.files,
                    archive.kind == u"--zip"_s ? "zip" : "TRAR", median(oursWall), median(oursOwn),
                    median(oursCpu), median(wallRatios), median(ownRatios), median(cpuRatios),
                    double(peakKib) / 1024);
        std::printf("%-18s %5s %5s %-6s %7.3f %7s %7.3f\n", "", "", "", "bsdtar", median(peerWall), "",
                    median(peerCpu));
        std::fflush(stdout);
    }
    return 0;
}
