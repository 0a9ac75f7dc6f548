// The notebook stick's copy page and its worker: the boot archive onto P: with its
// folders, the model's archive onto O: without them, the eject of P:, the bars and their
// texts, the failure question, and the success page that follows.
#include "platform/drives.h"
#include "platform/volumes.h"
#include "system/drivers/core/firmwareunpack.h"
#include "system/notebook/UTNotebookTFThread.h"
#include "tests/notebook/stickflow.h"
#include "tests/support/labeltexts.h"
#include "tests/support/rar4writer.h"
#include "tests/support/zipfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>

using namespace Qt::Literals::StringLiterals;
using rq::test::GiB;
using rq::test::MiB;

namespace {

// Asked after any failed copy; yes goes back to the choice page, no ends the run.
const QString kCopyFailed = u"Houve um erro na transferencia dos arquivos, gostaria de tentar novamente ?"_s;
// Set as the item's link; the data archive placed below is named as its last part.
const QString kFirmwareUrl = u"https://127.0.0.1:1/quelmora/firmwares/NB14_Recovery_V1.0.zip"_s;

// Every file below `folder`, by its path there.
QStringList filesBelow(const QString &folder)
{
    // Paths are relative to `folder`, with forward slashes, and sorted case-sensitively, so
    // EFI/... sorts before boot/... in the expectations below.
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

class Copy : public rq::test::StickFlow
{
  protected:
    void SetUp() override
    {
        // The base set-up runs first: it starts the wizard and sets api, which the lines below
        // use.
        StickFlow::SetUp();
        // The stick as its preparation leaves it.
        stick = wizard.app.world.plugUsbDisk(
            {{2000 * MiB, u"FAT32"_s, u"WinPE"_s}, {14 * GiB, u"NTFS"_s, u"USB-B"_s}});
        // The volumes come up as E: and F: and are moved to P and O, the letters the copy writes
        // to.
        rq::volumes::assignLetter(rq::volumes::select(u"E:"_s), u"P"_s);
        rq::volumes::assignLetter(rq::volumes::select(u"F:"_s), u"O"_s);
        // Row 156 is the model whose archives are copied; the outcome with 157 leaves the boot
        // partition empty.
        api->itemId = u"156"_s;
        api->ItemIsoLink = kFirmwareUrl;
    }

    TNoteBookTransferFilesThread *page() { return forms().NoteBookTransferFilesThread; }
    QString boot() const { return stick.volumes[0]; }
    QString data() const { return stick.volumes[1]; }

    void placeBootArchive(bool damaged = false) const
    {
        // A RAR4 archive with three folders and three files; damaged marks only the last entry,
        // bootx64.efi, with a bad CRC.
        rq::test::Rar4Writer rar;
        rar.folder("boot").folder("EFI").folder("EFI\\Boot");
        rar.file("bootmgr", QByteArray(70000, 'b'));
        rar.file("boot\\BCD", "bcd");
        rar.file("EFI\\Boot\\bootx64.efi", QByteArray(3000, 'e'));
        rar.last().badCrc = damaged;
        rar.write(api->ISODir() + u"TQL22Winpe.rar"_s);
    }

    void placeDataArchive() const
    {
        // A zip whose Recovery folder's files land at the data volume's root next to leia-me.txt,
        // as the first test's file list shows.
        rq::test::writeZip(api->ISODir() + u"NB14_Recovery_V1.0.zip"_s,
                           {{u"Recovery/"_s, {}, rq::test::ZipEntry::Folder},
                            {u"Recovery/install.wim"_s, QByteArray(90000, 'w')},
                            {u"Recovery/oem.cmd"_s, "wpeinit\r\n"},
                            {u"leia-me.txt"_s, "NB14"}});
    }

    // Shows the copy page, as the partitioning page does, and waits for the worker's
    // result: the success page's timer, or the question.
    void copy()
    {
        wizard.showPage(page());
        // Success arms TickClose; a failure shows the question, which is the only message these
        // tests expect.
        ASSERT_TRUE(waitUntil([&] { return page()->TickClose->isActive() || !messages().isEmpty(); }));
    }

    // A letter counts as mounted when it still resolves to a volume.
    static bool mounted(const QString &letter) { return !rq::drives::resolve(letter + u":\\"_s).isEmpty(); }

    rq::test::UsbDisk stick;
};

} // namespace

TEST_F(Copy, Row156FillsBothPartitionsEjectsPAndTheSuccessPageFollowsOneSecondLater)
{
    placeBootArchive();
    placeDataArchive();
    rq::test::LabelTexts texts({page()->lProgresso, page()->LprogressoItem});
    // The clock is virtual; an unchanged tick count after the copy shows that no retry wait took
    // place.
    const quint32 start = wizard.app.clock.tickCount();
    copy();

    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(filesBelow(boot()), (QStringList{u"EFI/Boot/bootx64.efi"_s, u"boot/BCD"_s, u"bootmgr"_s}));
    EXPECT_EQ(filesBelow(data()), (QStringList{u"install.wim"_s, u"leia-me.txt"_s, u"oem.cmd"_s}));
    EXPECT_FALSE(mounted(u"P"_s)) << "P: left with the medium";
    EXPECT_FALSE(mounted(u"O"_s));
    EXPECT_EQ(wizard.app.clock.tickCount(), start) << "a lock had at the first try waits for nothing";

    // Both bars during the boot archive, then only the entry bar.
    const QStringList overall = texts.of(page()->lProgresso);
    // The overall label starts out empty before the first progress text.
    EXPECT_EQ(overall.first(), QString());
    EXPECT_TRUE(overall.contains(u"Processando : 100%"_s)) << overall.join(u" | "_s).toStdString();
    const QStringList entry = texts.of(page()->LprogressoItem);
    EXPECT_TRUE(entry.contains(u"Arquivos processados : 100%"_s)) << entry.join(u" | "_s).toStdString();
    EXPECT_TRUE(entry.contains(u"Processando: 0%"_s));
    EXPECT_EQ(entry.last(), u"Processando: 100%"_s);
    // After the boot archive the overall bar and label are hidden, though the label's last text is
    // still set.
    EXPECT_FALSE(page()->lProgresso->isVisibleTo(page()));
    EXPECT_FALSE(page()->ProgressBar->isVisibleTo(page()));
    EXPECT_EQ(page()->lProgresso->text(), u"Arquivos processados: 100%"_s);
    EXPECT_EQ(page()->ProgressBarItem->value(), 100);

    // The small copy on the laptop's screen ends with the bars, on its check.
    QMovie *animation = page()->JgifAnimated->movie();
    ASSERT_TRUE(animation && animation->isValid());
    EXPECT_EQ(animation->state(), QMovie::NotRunning);
    // The animation stops on its last frame, not wherever it happened to be.
    EXPECT_EQ(animation->currentFrameNumber(), animation->frameCount() - 1);
    rq::test::saveScreenshot(forms().fp, u"NoteBookTransferFilesThread-done"_s);

    EXPECT_EQ(page()->TickClose->interval(), 1000);
    EXPECT_EQ(wizard.page(), page());
    page()->TickCloseTimer();
    EXPECT_FALSE(page()->TickClose->isActive());
    EXPECT_EQ(wizard.page(), forms().fNotebookSucess);
    rq::test::saveScreenshot(forms().fp, u"fNotebookSucess"_s);

    emit forms().fNotebookSucess->avancar->clicked();
    // The success page's button ends the application.
    EXPECT_TRUE(rq::gui::applicationTerminated()) << "its button ends the run";
}

TEST_F(Copy, ALockRefusedTwentyTimesDelaysTheSuccessPageByTenSecondsAndLeavesPMounted)
{
    placeBootArchive();
    placeDataArchive();
    // An open file on the boot volume keeps the lock from being had, so P: is not ejected.
    QFile open(boot() + u"/aberto.txt"_s);
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    const quint32 start = wizard.app.clock.tickCount();
    copy();

    EXPECT_EQ(messages(), QStringList()) << "a stick that stays in is still a finished stick";
    // Twenty refusals at 500 ms each: 20 × 500 = 10,000 ms, the ten seconds of the test's name.
    EXPECT_EQ(wizard.app.clock.tickCount() - start, 20 * 500u);
    EXPECT_TRUE(mounted(u"P"_s));
    page()->TickCloseTimer();
    EXPECT_EQ(wizard.page(), forms().fNotebookSucess);
}

TEST_F(Copy, ManySmallFilesReachThePageAtTheArchivesPaceAndTheLastBarsAlways)
{
    placeBootArchive();
    QList<rq::test::ZipEntry> entries;
    // One thousand 64-byte files in a single folder of the data archive.
    for (int i = 0; i < 1000; ++i)
        entries.append({u"drivers/f%1.inf"_s.arg(i), QByteArray(64, 'd')});
    rq::test::writeZip(api->ISODir() + u"NB14_Recovery_V1.0.zip"_s, entries);
    rq::test::LabelTexts texts({page()->lProgresso, page()->LprogressoItem});
    copy();

    EXPECT_EQ(filesBelow(data()).size(), 1000);
    // The clock stands still here, so the bars are handed over at the step's start and
    // end, and never the entry bar's 0 and 100 of every file one by one.
    const QStringList zipEntryTexts = texts.of(page()->LprogressoItem).filter(u"Processando: "_s);
    // Both a 0 and a 100 for every one of the 1000 files would give 2000 texts; the count stays at
    // or below this bound.
    EXPECT_LE(zipEntryTexts.size(), 102);
    EXPECT_EQ(zipEntryTexts.last(), u"Processando: 100%"_s);
    EXPECT_EQ(page()->lProgresso->text(), u"Arquivos processados: 100%"_s);
    EXPECT_EQ(page()->ProgressBarItem->value(), 100);
    EXPECT_EQ(page()->ProgressBar->value(), 100);
}

// One parameterised case: which archives exist, whether the boot one is damaged, and what the copy
// must leave behind.
struct Outcome
{
    const char *name;
    QString itemId;
    bool bootArchive, damagedBoot, dataArchive;
    bool success;
    bool bootFilled, dataFilled;
    // When false, P: is moved to Q before the copy, so no volume carries P.
    bool bootLetter = true; // false: the boot partition has lost its letter P
};

class CopyOutcome : public Copy, public ::testing::WithParamInterface<Outcome>
{
};

TEST_P(CopyOutcome, EndsAsItsArchivesAllow)
{
    const Outcome &c = GetParam();
    api->itemId = c.itemId;
    if (c.bootArchive)
        placeBootArchive(c.damagedBoot);
    if (c.dataArchive)
        placeDataArchive();
    if (!c.bootLetter)
        rq::volumes::assignLetter(rq::volumes::select(u"P:"_s), u"Q"_s);
    copy();

    EXPECT_EQ(!filesBelow(boot()).isEmpty(), c.bootFilled);
    EXPECT_EQ(!filesBelow(data()).isEmpty(), c.dataFilled);
    // A failed copy leaves O: mounted, and only a success arms TickClose.
    EXPECT_EQ(mounted(u"O"_s), !c.success) << "only a finished copy ejects the stick";
    EXPECT_EQ(page()->TickClose->isActive(), c.success);
    EXPECT_EQ(messages(), c.success ? QStringList() : QStringList{kCopyFailed});
    // The question is answered with the default no here, which ends the run.
    EXPECT_EQ(rq::gui::applicationTerminated(), !c.success) << "no to the question ends the run";
}

INSTANTIATE_TEST_SUITE_P(
    Notebook, CopyOutcome,
    ::testing::Values(
        Outcome{"a damaged boot archive that still opens", u"156"_s, true, true, true, false, true, true},
        Outcome{"the boot partition gone", u"156"_s, true, false, true, false, false, true, false},
        Outcome{"another model", u"157"_s, true, false, true, false, false, true},
        Outcome{"no boot archive in the firmware folder", u"156"_s, false, false, true, false, false, true},
        Outcome{"no data archive", u"156"_s, true, false, false, false, true, false}),
    [](const ::testing::TestParamInfo<Outcome> &outcome) {
        // Test names may hold only letters, digits and underscores, so spaces become underscores
        // and commas are dropped.
        QString name = QString::fromLatin1(outcome.param.name);
        name.replace(u' ', u'_');
        return name.remove(u',').toStdString();
    });

TEST_F(Copy, YesToTheQuestionStartsOverFromTheChoicePage)
{
    placeDataArchive();
    // Only the data archive is placed, so the boot copy fails and the question comes up.
    answers[kCopyFailed] = rq::gui::mrYes;
    copy();
    EXPECT_EQ(wizard.page(), forms().NotebookStep1);
    EXPECT_FALSE(rq::gui::applicationTerminated());
    EXPECT_TRUE(forms().NotebookStep1->TickStartFirstPass->isActive()) << "a new detection follows";
}

TEST_F(Copy, TheRarBarsCountEachOnItsTotalAndATotalOfZeroShowsZero)
{
    // A worker made only to call its progress handler directly; it is deleted by hand at the end.
    auto *worker = new TNotebookTFThread(true, page());
    const struct
    {
        quint32 archiveTotal, archiveDone, fileTotal, fileDone;
        QString overall, entry;
    } cases[] = {
        {0, 0, 0, 0, u"Processando : 0%"_s, u"Arquivos processados : 0%"_s},
        {1000, 250, 0, 0, u"Processando : 25%"_s, u"Arquivos processados : 0%"_s},
        {0, 0, 8, 8, u"Processando : 0%"_s, u"Arquivos processados : 100%"_s},
        {3, 2, 3, 1, u"Processando : 66%"_s, u"Arquivos processados : 33%"_s},
    };
    for (const auto &c : cases) {
        wizard.app.clock.advance(rq::core::UnpackBarsEveryMs); // the events of a copy come apart in time
        // The archive counts go to the overall label and the file counts to the entry label, each
        // done over its own total, cut down to a whole number: 250 of 1000 gives 25, 2 of 3 gives
        // 66, 1 of 3 gives 33, and a total of 0 gives 0.
        worker->RARProgress(nullptr, u"bootmgr"_s, c.archiveTotal, c.archiveDone, c.fileTotal, c.fileDone);
        EXPECT_EQ(page()->lProgresso->text(), c.overall);
        EXPECT_EQ(page()->LprogressoItem->text(), c.entry);
    }
    delete worker;
}
