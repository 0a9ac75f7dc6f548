// The stick copies against `cp -r`: the TV's copy page unpacking the firmware archive
// onto the stick, and the notebook's copy worker unpacking its boot archive onto P: and
// its data archive onto O:, each against `cp -r` of the same files onto the same disk,
// in turn, in one run. Prints each one's median wall time and ours over cp's (below 1:
// ours is faster), the median of the round-by-round ratios; and for the TV's two
// archives the unpacking layer alone (rq::zip::extractAll, TRAR) into a folder, with no
// page and no progress, in the same turns: what the page adds to it.
//
//   rq-bench-stickcopy [--files 2000] [--rounds 7]
//
// Ours is the assistant's own page in a test world of its own (the tests' Wizard, with
// the machine's clock instead of the tests' virtual one), its bars drawn on the screen
// as the user would see them (offscreen without a display); it is timed from the start
// of the copy to its end as the page knows it. `cp -r` is a child process, timed from
// here. The files: many small ones in folders, half of them text, as a firmware's
// auxiliary files are. The disk's pending writes are flushed before every copy (not
// timed); the first round checks both sides' files.
#include "bench/benchsupport.h"
#include "bench/pagebench.h"
#include "platform/clock.h"
#include "platform/volumes.h"
#include "platform/zip.h"
#include "shared/RAR.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/notebook/uNoteBookTransferFilesThread.h"
#include "system/startup/forms.h"
#include "system/tv/utvTransferFiles.h"
#include "tests/support/rar4writer.h"
#include "tests/support/wizard.h"
#include "tests/support/zipfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using rq::bench::median;

namespace {

constexpr quint64 MiB = 1ull << 20;
constexpr quint64 GiB = 1ull << 30;

struct Entry
{
    QString name; // '/' between folders
    QByteArray data;
};

// Between 512 bytes and 16 KiB each, twenty to a folder; the even ones text.
QList<Entry> smallFiles(int count)
{
    QRandomGenerator random(2000);
    QList<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const qsizetype size = 512 + qsizetype(random.bounded(16 * 1024 - 512));
        QByteArray data;
        if (i % 2 == 0) {
            while (data.size() < size)
                data += "[Driver] Hardware=USB\\VID_1782&PID_4D00 Service=usbser Port=" +
                        QByteArray::number(random.bounded(100)) + "\r\n";
            data.truncate(size);
        } else {
            data.resize(size);
            random.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
        }
        entries.append({u"aux%1/file%2.dat"_s.arg(i / 20).arg(i), data});
    }
    return entries;
}

void writeTree(const QString &folder, const QList<Entry> &entries)
{
    for (const Entry &entry : entries)
        rq::test::writeFixture(folder + u'/' + entry.name, entry.data);
}

int filesBelow(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

void copyOrDie(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s to %s", qPrintable(from), qPrintable(to));
}

// Lets the events run until `done` holds, the user-interface thread sleeping between
// them as in the assistant's own event loop; the copy ends by itself or not at all.
void waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(600'000);
    QTimer wake; // a look at the deadline now and then, should no event come
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            qFatal("the copy did not end");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The assistant in a world of its own, on the machine's clock: the pace of the bars is
// the one a user's copy has.
struct Assistant
{
    Assistant()
    {
        wizard.app.forms.clock = &rq::Clock::system();
        wizard.start();
    }
    Forms &forms() { return wizard.forms(); }
    TUAPI &api() { return *wizard.forms().UAPI; }

    rq::test::Wizard wizard;
};

using Seconds = double;

Seconds since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The TV page unpacking `archive` onto a stick of its own.
Seconds tvCopy(const QString &archive, const QString &name, int files)
{
    Assistant assistant;
    TUAPI &api = assistant.api();
    const QString stick =
        assistant.wizard.app.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"Vexlan"_s}}).volumes.value(0);
    api.USbletter = u"E:"_s;
    api.ItemIsoLink = u"https://127.0.0.1/quelmora/firmwares/"_s + name;
    copyOrDie(archive, api.ISODir() + name);
    TTvTransferFiles *page = assistant.forms().TvTransferFiles;
    assistant.wizard.showPage(page);
    page->kickoff->stop();
    // The page is painted during the kickoff's wait, before the copy starts, as it is
    // for the user.
    QTimer settled;
    settled.setSingleShot(true);
    settled.start(page->kickoff->interval());
    waitFor([&] { return !settled.isActive(); });
    ::sync();

    const auto start = std::chrono::steady_clock::now();
    page->kickoffTimer(); // the copy, on the user-interface thread, to its end
    const Seconds seconds = since(start);
    if (filesBelow(stick) != files || !page->BtnAvancar->isVisible())
        qFatal("the TV copy of %s left %d of %d files", qPrintable(name), filesBelow(stick), files);
    return seconds;
}

// The notebook worker: the boot archive onto P:, the data archive onto O:, P: ejected.
Seconds notebookCopy(const QString &bootArchive, const QString &dataArchive, int files)
{
    Assistant assistant;
    TUAPI &api = assistant.api();
    const rq::test::UsbDisk stick = assistant.wizard.app.world.plugUsbDisk(
        {{2000 * MiB, u"FAT32"_s, u"WinPE"_s}, {14 * GiB, u"NTFS"_s, u"USB-B"_s}});
    rq::volumes::assignLetter(rq::volumes::select(u"E:"_s), u"P"_s);
    rq::volumes::assignLetter(rq::volumes::select(u"F:"_s), u"O"_s);
    api.itemId = u"156"_s;
    api.ItemIsoLink = u"https://127.0.0.1/quelmora/firmwares/NB14_Recovery_V1.0.zip"_s;
    copyOrDie(bootArchive, api.ISODir() + u"TQL22Winpe.rar"_s);
    copyOrDie(dataArchive, api.ISODir() + u"NB14_Recovery_V1.0.zip"_s);
    TNoteBookTransferFilesThread *page = assistant.forms().NoteBookTransferFilesThread;
    ::sync();

    const auto start = std::chrono::steady_clock::now();
    assistant.wizard.showPage(page); // starts the worker
    waitFor([&] { return page->TickClose->isActive() || !assistant.wizard.app.modals.messages().isEmpty(); });
    const Seconds seconds = since(start);
    if (!page->TickClose->isActive() || filesBelow(stick.volumes[0]) != files ||
        filesBelow(stick.volumes[1]) != files)
        qFatal("the notebook copy failed: %s",
               qPrintable(assistant.wizard.app.modals.messages().join(u" | "_s)));
    return seconds;
}

// The unpacking layer alone, into a fresh folder.
Seconds layerCopy(const QString &archive, const QString &target, int files)
{
    QDir(target).removeRecursively();
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    if (archive.endsWith(u".zip"_s)) {
        rq::zip::extractAll(archive, target, true);
    } else {
        TRAR rar;
        rar.OpenFile(archive);
        rar.Extract(target, true);
    }
    const Seconds seconds = since(start);
    if (filesBelow(target) != files)
        qFatal("the layer left %d of %d files of %s", filesBelow(target), files, qPrintable(archive));
    return seconds;
}

// `cp -r` of `source` into `targets` (one child each, in turn), from here.
Seconds cpCopy(const QString &source, const QStringList &targets, int files)
{
    Seconds seconds = 0;
    for (const QString &target : targets) {
        QDir(target).removeRecursively();
        ::sync();
        seconds += rq::bench::runOrDie(u"cp"_s, {u"-r"_s, source, target}).wall;
        if (filesBelow(target) != files)
            qFatal("cp -r left %d of %d files", filesBelow(target), files);
    }
    return seconds;
}

struct Row
{
    const char *name;
    std::function<Seconds()> ours;
    int copies;      // how many times cp copies the tree for the same work
    QString archive; // the layer alone unpacks it too; empty: not measured
};

} // namespace

int main(int argc, char **argv)
{
    rq::bench::preparePages();
    rq::gui::Application app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const rq::bench::Flags flags(args);
    const int files = int(flags.count(u"--files"_s, 2000));
    const int rounds = int(flags.count(u"--rounds"_s, 7));

    const std::unique_ptr<QTemporaryDir> dir = rq::bench::runFolder(QDir::tempPath());
    const QList<Entry> entries = smallFiles(files);
    const QString source = dir->filePath(u"source"_s);
    writeTree(source, entries);
    QList<rq::test::ZipEntry> zip;
    rq::test::Rar4Writer rar;
    for (const Entry &entry : entries) {
        zip.append({entry.name, entry.data});
        rar.file(entry.name.toUtf8().replace('/', '\\'), entry.data);
    }
    const QString zipFile = dir->filePath(u"files.zip"_s);
    const QString rarFile = dir->filePath(u"files.rar"_s);
    rq::test::writeZip(zipFile, zip);
    rar.write(rarFile);

    const Row rows[] = {
        {"TV, ZIP", [&] { return tvCopy(zipFile, u"VexlanTV43_V7.1.zip"_s, files); }, 1, zipFile},
        {"TV, RAR", [&] { return tvCopy(rarFile, u"VexlanTV32_V3.4.rar"_s, files); }, 1, rarFile},
        {"notebook", [&] { return notebookCopy(rarFile, zipFile, files); }, 2, QString()},
    };
    std::printf("%d files, %d rounds\n", files, rounds);
    std::printf("%-10s %-8s %8s %8s %8s\n", "copy", "by", "wall s", "min s", "x cp -r");
    for (const Row &row : rows) {
        std::vector<Seconds> ours, layer, peer, ratios, layerRatios;
        QStringList targets;
        for (int i = 0; i < row.copies; ++i)
            targets << dir->filePath(u"cp-target%1"_s.arg(i));
        // Round 0 warms the caches and is not counted.
        for (int round = 0; round <= rounds; ++round) {
            // In turn, and each side first every other round.
            Seconds our = 0, alone = 0, cp = 0;
            const auto runOurs = [&] {
                our = row.ours();
                if (!row.archive.isEmpty())
                    alone = layerCopy(row.archive, dir->filePath(u"layer-target"_s), files);
            };
            if (round % 2) {
                cp = cpCopy(source, targets, files);
                runOurs();
            } else {
                runOurs();
                cp = cpCopy(source, targets, files);
            }
            if (round == 0)
                continue;
            ours.push_back(our);
            peer.push_back(cp);
            ratios.push_back(our / cp);
            if (!row.archive.isEmpty()) {
                layer.push_back(alone);
                layerRatios.push_back(alone / cp);
            }
        }
        const auto line = [](const char *name, const char *by, const std::vector<Seconds> &seconds,
                             const std::vector<double> &ratio) {
            std::printf("%-10s %-8s %8.3f %8.3f", name, by, median(seconds),
                        *std::min_element(seconds.begin(), seconds.end()));
            if (!ratio.empty())
                std::printf(" %8.2f", median(ratio));
            std::printf("\n");
        };
        line(row.name, "ours", ours, ratios);
        if (!layer.empty())
            line("", "layer", layer, layerRatios);
        line("", "cp -r", peer, {});
        std::fflush(stdout);
    }
    return 0;
}
