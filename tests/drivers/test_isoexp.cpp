// The unpacking screen shown modally in an installed assistant: which firmware it
// unpacks and where, what it empties first, its bars and texts, and that it closes by
// itself whatever the archive was like.
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/drivers/uFormDescompactaFirmwares.h"
#include "system/startup/uprincipal.h"
#include "tests/support/assistant.h"
#include "tests/support/rar4writer.h"
#include "tests/support/zipfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>
#include <ostream>

// Tests the unpacking screen, shown modally in a started assistant. The fixture's constructor
// starts the app and positions the device catalogue on model 21. Each test then writes a firmware
// where the download would have saved it and points the API's link at it. show() runs the screen,
// calls its close handler as soon as the close timer is active, and checks that it cleared
// FirmwareFilename and diretorioExtrair and reported nothing. Tests then check the model's folder,
// ItemIsoPlace, the bars and the label texts. Archives are built with the ZIP and RAR4 writers
// from seeded noise, so their contents repeat from run to run.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::test::folderTree;
using rq::test::Rar4Writer;
using rq::test::ZipEntry;

namespace {

// The catalogue record located in the constructor; the model's unpack folder is named after it,
// "21/" under the ISO folder.
constexpr int ModelId = 21;

// The fixed seed 11 gives the same bytes on every run and call for a given size; random bytes
// don't compress, so the stored data stays about as large as the noise.
QByteArray noise(qsizetype size)
{
    // Left uninitialized because every byte is overwritten below.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(11);
    for (char &c : bytes)
        c = char(generator.generate());
    return bytes;
}

// Returns "<missing>" for a file that can't be opened, so a missing output fails comparisons
// readably.
QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class IsoExpTest : public ::testing::Test
{
  protected:
    IsoExpTest()
    {
        app.start();
        // The screen closes itself; nothing answers it.
        app.modals.answerWith([](QWidget *) { return -1; });
        screen = app.forms.IsoExp;
        api = app.forms.UAPI;
        iso = api->ISODir();
        // Built the same way firmwarePaths builds it, the ISO folder followed by the id and a
        // slash.
        model = iso + QString::number(ModelId) + u'/';
        app.forms.dm->devices.Open();
        // EXPECT rather than ASSERT, since a constructor can't return early; a failure is reported
        // and the test still runs.
        EXPECT_TRUE(app.forms.dm->devices.Locate(u"id"_s, ModelId));
    }

    // The firmware's URL; returns where the download queue saved it.
    QString firmware(const QString &name)
    {
        // Only the name at the end of the link matters; the returned path is where the test must
        // place the archive.
        api->ItemIsoLink = u"https://127.0.0.1/quelmora/firmwares/"_s + name;
        return iso + name;
    }

    // Shows the screen modally and records the texts its two labels went through. The
    // close timer is not waited for: once it runs, its handler is called at once.
    void show()
    {
        generalTexts.clear();
        itemTexts.clear();
        // Records each change of the two labels separately, dropping repeats in a row.
        const auto sample = [this] {
            if (generalTexts.value(generalTexts.size() - 1) != screen->progressoGeral->text())
                generalTexts << screen->progressoGeral->text();
            if (itemTexts.value(itemTexts.size() - 1) != screen->Progressoitem->text())
                itemTexts << screen->Progressoitem->text();
        };
        QTimer watch;
        watch.setInterval(0);
        // Reset on each show(), so a second call in the same test checks the interval again.
        closeInterval = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            sample();
            placed = screen->pos();
            if (screen->tickclose->isActive()) {
                closeInterval = screen->tickclose->interval();
                screen->tickcloseTimer();
            }
        });
        watch.start();
        bool hung = false;
        QTimer::singleShot(30s, screen, [&] {
            hung = true;
            screen->tickcloseTimer();
        });
        screen->ShowModal();
        // Sampled once more after ShowModal returns, so texts set just before closing are recorded
        // too.
        sample();
        EXPECT_FALSE(hung) << "the screen did not close by itself";
        EXPECT_EQ(closeInterval, 2000);
        EXPECT_FALSE(screen->isVisible());
        // Both are emptied once the screen is done, so the next show() starts without the previous
        // firmware.
        EXPECT_TRUE(screen->FirmwareFilename.isEmpty());
        EXPECT_TRUE(screen->diretorioExtrair.isEmpty());
        EXPECT_TRUE(app.modals.messages().isEmpty()) << "the screen shows no message";
        EXPECT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
    }

    rq::test::Assistant app;
    TIsoExp *screen = nullptr;
    TUAPI *api = nullptr;
    QString iso;
    QString model;
    QStringList generalTexts;
    QStringList itemTexts;
    QPoint placed;
    int closeInterval = 0;
};

} // namespace

TEST_F(IsoExpTest, EachUnpackingReplacesWhatTheModelsFolderHeld)
{
    // 400000 bytes give the archive's bar enough to move through several shares.
    const QByteArray image = noise(400000);
    // Backslash separators in the names become folders; empty.txt is an entry of zero bytes.
    Rar4Writer()
        .file("Kotor7\\empty.txt", {})
        .file("Kotor7\\system.img", image)
        .file("Kotor7\\readme.txt", "v4.0")
        .write(firmware(u"Kotor7_SPD_V4.0.rar"_s));
    // A stale file from an earlier run, which the unpacking must remove.
    rq::test::TestWorld::writeFile(model + u"left from another run.pac"_s, "old");

    show();
    // The same placement as the driver screen, but 40 rather than 10 down.
    EXPECT_EQ(placed, app.forms.fp->pos() + QPoint(app.forms.fp->panelStage->x(), 40));
    EXPECT_EQ(api->ItemIsoPlace, model);
    // folderTree lists folders with a trailing slash and in sorted order, so the stale .pac being
    // absent proves the folder was emptied.
    EXPECT_EQ(folderTree(model), (QStringList{u"Kotor7/"_s, u"Kotor7/empty.txt"_s, u"Kotor7/readme.txt"_s,
                                              u"Kotor7/system.img"_s}));
    EXPECT_EQ(contents(model + u"Kotor7/system.img"_s), image);
    EXPECT_EQ(screen->extencao, u".rar"_s);
    EXPECT_EQ(screen->AbProgress->value(), 100);
    EXPECT_EQ(screen->AbProgressItem->value(), 100);
    // The RAR path writes "Processando :" on the general label; the ZIP path below uses other
    // texts and spacing, and each is pinned as it stands.
    EXPECT_EQ(screen->progressoGeral->text(), u"Processando : 100%"_s);
    EXPECT_EQ(screen->Progressoitem->text(), u"Arquivos processados : 100%"_s);
    EXPECT_GT(generalTexts.size(), 2) << generalTexts.join(u'|').toStdString();

    // The first unpacking's files are read-only now, its folder too; the second
    // firmware, a ZIP in capitals, still replaces them all.
    QFile::setPermissions(model + u"Kotor7/system.img"_s, QFile::ReadOwner);
    // The read-only folder and file test that emptying still succeeds without write permission.
    QFile::setPermissions(model + u"Kotor7"_s, QFile::ReadOwner | QFile::ExeOwner);
    // The extension is in capitals and the entries mix slash and backslash separators.
    rq::test::writeZip(firmware(u"Kotor7_SPD_V4.1.ZIP"_s),
                       {{u"V4.1/flash.pac"_s, noise(300000)}, {u"V4.1\\notes.txt"_s, "v4.1"}});
    show();
    EXPECT_EQ(api->ItemIsoPlace, model);
    EXPECT_EQ(screen->extencao, u".zip"_s);
    // Nothing of the first unpacking is left, not even the read-only Kotor7 folder.
    EXPECT_EQ(folderTree(model), (QStringList{u"V4.1/"_s, u"V4.1/flash.pac"_s, u"V4.1/notes.txt"_s}));
    EXPECT_TRUE(QFile::exists(iso + u"Kotor7_SPD_V4.0.rar"_s)) << "the downloaded archives stay";
    EXPECT_TRUE(QFile::exists(iso + u"Kotor7_SPD_V4.1.ZIP"_s));
    EXPECT_EQ(screen->progressoGeral->text(), u"Arquivos processados: 100%"_s);
    EXPECT_EQ(screen->Progressoitem->text(), u"Processando: 100%"_s);
    EXPECT_EQ(screen->AbProgress->value(), 100);
    EXPECT_EQ(screen->AbProgressItem->value(), 100);
    // The item label falling back to 0% shows the entry bar restarts for each entry.
    EXPECT_TRUE(itemTexts.contains(u"Processando: 0%"_s)) << itemTexts.join(u'|').toStdString();
    EXPECT_GT(generalTexts.size(), 2) << generalTexts.join(u'|').toStdString();
}

TEST_F(IsoExpTest, AFirmwareThatIsNoArchiveStaysWhereItLies)
{
    rq::test::TestWorld::writeFile(firmware(u"Kotor7_V4.1.img"_s), "image");
    rq::test::TestWorld::writeFile(model + u"unpacked before.pac"_s, "kept");
    rq::test::TestWorld::writeFile(iso + u"Kotor7_SPD_V4.0.zip"_s, "kept");
    // A snapshot of the whole ISO folder, including the model's older unpacking and another
    // archive.
    const QStringList before = folderTree(iso);

    show();
    // A non-archive leaves ItemIsoPlace at the ISO folder itself, and the model's folder is not
    // emptied.
    EXPECT_EQ(api->ItemIsoPlace, iso);
    EXPECT_EQ(folderTree(iso), before);
    EXPECT_EQ(screen->AbProgress->value(), 0);
}

TEST_F(IsoExpTest, AnArchiveThatFailsLeavesTheFolderAsFarAsItGotAndTheScreenClosesAsUsual)
{
    const QByteArray first = noise(5000);
    QByteArray damagedZip;
    {
        // Damage in the middle of the second entry's data, the directory intact.
        const QString file = iso + u"scratch.zip"_s;
        QByteArray text;
        // 40000 numbered lines make the second entry large; i * 7919 % 100003 varies the numbers
        // and stays well inside int.
        for (int i = 0; i < 40000; ++i)
            text += "linha " + QByteArray::number(i * 7919 % 100003) + " do firmware\n";
        rq::test::writeZip(file, {{u"first.bin"_s, first}, {u"second.txt"_s, text}});
        damagedZip = contents(file);
        // Only the bytes are kept, because each case below recreates the ISO folder.
        QFile::remove(file);
        // Inverts the 64 bytes starting at the file's midpoint.
        for (qsizetype i = damagedZip.size() / 2; i < damagedZip.size() / 2 + 64; ++i)
            damagedZip[i] = char(~damagedZip[i]);
    }
    struct Case
    {
        const char *what;
        QString name;
        std::function<void(const QString &)> make; // empty: the download left nothing
        // The model folder's expected contents after the attempt; older.pac is never expected in
        // it.
        QStringList tree;
    };
    // Returns a maker that writes the given bytes as the firmware file.
    const auto bytes = [](const QByteArray &b) {
        return [b](const QString &f) { rq::test::writeFixture(f, b); };
    };
    const Case cases[] = {
        {"a missing ZIP", u"fw.zip"_s, {}, {}},
        {"a missing RAR", u"fw.rar"_s, {}, {}},
        {"a ZIP that is none", u"fw.zip"_s, bytes("<html>404</html>"), {}},
        {"a RAR that is none", u"fw.rar"_s, bytes("<html>404</html>"), {}},
        {"a ZIP damaged partway", u"fw.zip"_s, bytes(damagedZip), {u"first.bin"_s}},
        {"a RAR damaged partway",
         u"fw.rar"_s,
         [&](const QString &f) {
             Rar4Writer w;
             w.file("first.bin", first).file("second.txt", "damaged");
             // The CRC mark on second.txt lets first.bin unpack intact before the failure, and
             // third.txt is never expected.
             w.last().badCrc = true;
             w.file("third.txt", "after").write(f);
         },
         {u"first.bin"_s}},
        {"a ZIP whose entry climbs out",
         u"fw.zip"_s,
         [](const QString &f) {
             rq::test::writeZip(f, {{u"../../escaped.txt"_s, "out"}});
         },
         {}},
        {"a RAR whose entry climbs out",
         u"fw.rar"_s,
         [](const QString &f) { Rar4Writer().file("..\\..\\escaped.txt", "out").write(f); },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty ISO folder with a stale older.pac in the model's folder,
        // so emptying is checked even when the archive is missing.
        QDir(iso).removeRecursively();
        QDir().mkpath(iso);
        rq::test::TestWorld::writeFile(model + u"older.pac"_s, "old");
        const QString file = firmware(c.name);
        // With no maker, no file exists at the firmware's path.
        if (c.make)
            c.make(file);

        show();
        // Even a failed or missing archive points ItemIsoPlace at the model's folder.
        EXPECT_EQ(api->ItemIsoPlace, model);
        QStringList tree = folderTree(model);
        // A partly written damaged entry may or may not remain, so it is dropped before the
        // comparison.
        tree.removeAll(u"second.txt"_s); // whatever the damaged entry left of itself
        EXPECT_EQ(tree, c.tree);
        if (c.tree.contains(u"first.bin"_s)) {
            EXPECT_EQ(contents(model + u"first.bin"_s), first);
        }
        // A climbing entry must not land in the ISO folder or in the data folder.
        for (const QString &escaped : {iso + u"escaped.txt"_s, api->dataDir() + u"escaped.txt"_s}) {
            EXPECT_FALSE(QFile::exists(escaped)) << escaped.toStdString();
        }
        // Cleared after each case, so that a later case's check of the error list starts empty.
        app.errors.clear();
    }
}

TEST_F(IsoExpTest, RarBarsCountEachOnItsOwnTotalAndAnEmptyEntryStaysAtZero)
{
    // The archive's 250 of 1000 gives 25; the entry's 400 of 400 gives 100.
    screen->RARProgress(nullptr, u"Kotor7\\system.img"_s, 1000, 250, 400, 400);
    EXPECT_EQ(screen->AbProgress->value(), 25);
    EXPECT_EQ(screen->AbProgressItem->value(), 100);
    EXPECT_EQ(screen->progressoGeral->text(), u"Processando : 25%"_s);
    EXPECT_EQ(screen->Progressoitem->text(), u"Arquivos processados : 100%"_s);

    // An entry with a total of zero gives 0%, not a division by zero, as RarPercent(0, 0) does.
    screen->RARProgress(nullptr, u"Kotor7\\empty.txt"_s, 1000, 250, 0, 0);
    EXPECT_EQ(screen->AbProgressItem->value(), 0);
    EXPECT_EQ(screen->Progressoitem->text(), u"Arquivos processados : 0%"_s);
}
