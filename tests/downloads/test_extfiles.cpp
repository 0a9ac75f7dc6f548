// The tool-archive screen shown modally in an installed assistant: what it asks the
// server for, where files and their contents land, its bars and texts, and that it
// closes by itself whatever happened.
#include "system/controller/uVxUtil.h"
#include "system/downloads/core/serverwait.h"
#include "system/downloads/uFormdownloadextractgeral.h"
#include "system/startup/uprincipal.h"
#include "tests/support/assistant.h"
#include "tests/support/labeltexts.h"
#include "tests/support/testserver.h"
#include "tests/support/zipfixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <ostream>

// Prints QString values as quoted text in gtest failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::test::ZipEntry;

namespace {

// One row of the screen's parallel lists; the defaults keep the archive's paths, use the common
// title and unpack into a subfolder named after the archive.
struct Entry
{
    QString url;
    QString folder;
    bool restorePaths = true;
    QString title = u"Processando Arquivos Auxiliares..."_s;
    bool subfolder = true;
};

class ExtFilesTest : public ::testing::Test
{
  protected:
    // The test server's CA file is handed to the endpoints before the assistant starts; the
    // screen, the API and the tools folder are then read from the started assistant.
    ExtFilesTest()
    {
        app.forms.endpoints.trustedCa = server.caFile();
        app.start();
        // The screen closes itself; nothing answers it.
        app.modals.answerWith([](QWidget *) { return -1; });
        screen = app.forms.ExtFiles;
        api = app.forms.UAPI;
        tools = api->SoftRewritersDir();
    }

    // ZeraParm first empties the lists, then each entry appends one value to each of the five, so
    // they stay the same length and in step row by row.
    void fill(const QList<Entry> &entries)
    {
        screen->ZeraParm();
        for (const Entry &e : entries) {
            screen->AddUrl(e.url);
            screen->AddLocalSalvar(e.folder);
            screen->AddDescompDirSimNao(e.restorePaths);
            screen->AddProgressoGeralTitulo(e.title);
            screen->AddExtrairParaSubDir(e.subfolder);
        }
    }

    // Writes the archive into the temporary folder and returns its bytes; every call overwrites
    // the same fixture file.
    QByteArray zip(const QList<ZipEntry> &entries)
    {
        const QString file = m_fixtures.filePath(u"fixture.zip"_s);
        rq::test::writeZip(file, entries);
        return contents(file);
    }

    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        // A missing file reads as "<missing>", so it can never equal expected contents, not even
        // empty ones.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Shows the screen modally, calling `tick` every few milliseconds while it is open
    // (also while it works, since it lets events be handled), and records every text
    // its two labels were given.
    void show(const std::function<void()> &tick = {})
    {
        // Set up before the screen shows, so the very first texts are caught too.
        rq::test::LabelTexts texts({screen->progressoGeral, screen->ProgressoItem});
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (tick)
                tick();
        });
        watch.start();
        bool hung = false;
        // If the screen has not closed within 30 s, FecharFormTimer is called so that ShowModal
        // returns and the test fails on hung instead of stalling.
        QTimer::singleShot(30s, screen, [&] {
            hung = true;
            screen->FecharFormTimer();
        });
        elapsed.start();
        screen->ShowModal();
        // Read once ShowModal has returned, when no more texts can arrive.
        generalTexts = texts.of(screen->progressoGeral);
        itemTexts = texts.of(screen->ProgressoItem);
        EXPECT_FALSE(hung) << "the screen did not close by itself";
        EXPECT_FALSE(screen->isVisible());
        EXPECT_TRUE(app.modals.messages().isEmpty()) << "the screen shows no message";
        EXPECT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
    }

    QTemporaryDir m_fixtures;
    rq::test::TestServer server;
    rq::test::Assistant app;
    TExtFiles *screen = nullptr;
    TUAPI *api = nullptr;
    QString tools;
    QStringList generalTexts;
    QStringList itemTexts;
    QElapsedTimer elapsed;
};

// Seed 7 gives the same bytes every run; random bytes hardly compress, so an archive holding them
// stays near their size.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &c : bytes)
        c = char(generator.generate());
    return bytes;
}

} // namespace

TEST_F(ExtFilesTest, DownloadsInLowerCaseKeepsTheUrlsOwnNameAndUnpacksOnlyTheZips)
{
    const QByteArray tool = zip({{u"Bin/CmdDloader.exe"_s, noise(300000)}, {u"Bin/config.ini"_s, "[spd]"}});
    server.serve(u"/quelmora/rewriter/spd tools/spd flash.zip"_s, tool);
    // Paced this way the large archive is still arriving while the tick looks, which the
    // mid-download screenshot needs.
    server.pace(u"/quelmora/rewriter/spd tools/spd flash.zip"_s, 16384, 25ms);
    server.serve(u"/quelmora/rewriter/leiame.txt"_s, "not an archive");
    const QByteArray drivers = zip({{u"x86/usb.inf"_s, "inf"}, {u"x64/usb64.inf"_s, "inf64"}});
    server.serve(u"/quelmora/rewriter/drivers.zip"_s, drivers);
    // A folder outside tools, to show that each row's own folder is used.
    const QString other = api->hiddenDir() + u"Outros/"_s;
    // The URLs carry mixed case and a backslash, while the served paths are lower-case and the
    // requests are checked against them exactly.
    fill({
        {server.url(u"/Quelmora/Rewriter/SPD Tools\\SPD Flash.ZIP"_s), tools},
        {server.url(u"/Quelmora/Rewriter/LeiaMe.TXT"_s), tools, true, u"Lendo as instruções..."_s},
        {server.url(u"/quelmora/rewriter/Drivers.zip"_s), other, false, u"Baixando os drivers..."_s, false},
    });

    QPoint placed;
    bool shot = false;
    // Keeps the last position seen, and saves one screenshot the first time the item bar is
    // between 30 and 70 while the overall bar is still 0, that is, during the first file.
    show([&] {
        placed = screen->pos();
        const int item = screen->AbProgressItem->value();
        if (!shot && item >= 30 && item <= 70 && screen->AbProgress->value() == 0) {
            rq::test::saveScreenshot(screen, u"ExtFiles-downloading"_s);
            shot = true;
        }
    });

    EXPECT_EQ(placed, app.forms.fp->pos() + QPoint(app.forms.fp->panelStage->x(), 40));
    QStringList asked;
    for (const auto &request : server.requests())
        asked << request.path;
    // Exactly one request per row, in list order.
    EXPECT_EQ(asked, (QStringList{u"/quelmora/rewriter/spd tools/spd flash.zip"_s,
                                  u"/quelmora/rewriter/leiame.txt"_s, u"/quelmora/rewriter/drivers.zip"_s}));

    // The archive stays beside its unpacked folder, both named by the URL's last segment after the
    // backslash in its own case; the text file is only saved.
    EXPECT_EQ(contents(tools + u"SPD Flash.ZIP"_s), tool);
    EXPECT_EQ(contents(tools + u"SPD Flash/Bin/config.ini"_s), "[spd]");
    EXPECT_EQ(contents(tools + u"LeiaMe.TXT"_s), "not an archive");
    EXPECT_EQ(rq::test::folderTree(tools),
              (QStringList{u"LeiaMe.TXT"_s, u"SPD Flash.ZIP"_s, u"SPD Flash/"_s, u"SPD Flash/Bin/"_s,
                           u"SPD Flash/Bin/CmdDloader.exe"_s, u"SPD Flash/Bin/config.ini"_s}));
    // With no subfolder and paths not restored, the x86 and x64 files land flat beside their
    // archive.
    EXPECT_EQ(rq::test::folderTree(other), (QStringList{u"Drivers.zip"_s, u"usb.inf"_s, u"usb64.inf"_s}));

    // Three rows make OverallSteps(3) = 6, and the bar reaches it although one file is no zip.
    EXPECT_EQ(screen->AbProgress->value(), 6);
    EXPECT_EQ(screen->AbProgress->maximum(), 6);
    EXPECT_EQ(screen->progressoGeral->text(), u"Progresso Geral: Descomprimindo Arquivos..."_s);
    EXPECT_EQ(screen->ProgressoItem->text(), u"Progresso: 100%"_s);
    // The bare title first, then each row's own title as its file starts, and the unpack text
    // last.
    EXPECT_EQ(generalTexts, (QStringList{u"Progresso Geral:"_s, u"Processando Arquivos Auxiliares..."_s,
                                         u"Lendo as instruções..."_s, u"Baixando os drivers..."_s,
                                         u"Progresso Geral: Descomprimindo Arquivos..."_s}));
    // A text ending in "% " is a download percentage, so at least one mid-transfer value reached
    // the label.
    EXPECT_TRUE(std::any_of(itemTexts.begin(), itemTexts.end(), [](const QString &text) {
        return text.startsWith(u"Progresso: "_s) && text.endsWith(u"% "_s);
    })) << itemTexts.join(u'|').toStdString();
    EXPECT_TRUE(shot) << "no moment mid-download was seen";
}

TEST_F(ExtFilesTest, AFileOfUnknownSizeReadsAHundredPercentWhileItArrives)
{
    // The server stops halfway until the test lets it go on: whatever the label reads
    // before that, it reads while the file is still arriving at 0 %.
    const QString path = u"/quelmora/rewriter/leiame.txt"_s;
    server.serve(path, noise(64 * 1024));
    // Sent chunked, the file has no announced size.
    server.chunked(path);
    server.holdAt(path, 32 * 1024);
    fill({{server.url(path), tools}});
    bool released = false;
    bool hundredHalfway = false;
    QElapsedTimer held; // a way out should the label never read it
    held.start();
    show([&] {
        if (released)
            return;
        // Releasing only once the label reads 100% proves it did so at 32 KB of 64; the 5 s
        // fallback ends the test on the expectation instead of the 30 s guard.
        hundredHalfway = screen->ProgressoItem->text() == u"Progresso: 100%"_s;
        if (hundredHalfway || held.elapsed() > 5000) {
            server.release(path);
            released = true;
        }
    });
    EXPECT_TRUE(hundredHalfway) << itemTexts.join(u'|').toStdString();
    // With no size known no percentage in between appears: only the starting 0% and the 100% that
    // a zero reads as.
    EXPECT_EQ(itemTexts, (QStringList{u"Progresso: 0%"_s, u"Progresso: 100%"_s}));
    EXPECT_EQ(contents(tools + u"leiame.txt"_s).size(), 64 * 1024);
}

TEST_F(ExtFilesTest, AnEmptyListShowsBothBarsAtZeroAndClosesAfterHalfASecond)
{
    server.serve(u"/quelmora/rewriter/tool.zip"_s, "left over from an earlier use");
    fill({{server.url(u"/quelmora/rewriter/tool.zip"_s), tools}});
    // The second ZeraParm empties the filled list, so the row left over must not be fetched.
    screen->ZeraParm();
    QList<int> bars;
    show([&] { bars << screen->AbProgress->value() << screen->AbProgressItem->value(); });
    // 475 ms is 500 ms less 5 %.
    EXPECT_GE(elapsed.elapsed(), 475) << "half a second, give or take a coarse timer's 5 %";
    EXPECT_LT(elapsed.elapsed(), 10000);
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_EQ(bars.count(0), bars.size());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(screen->ProgressoItem->text(), u"Progresso: 0%"_s);
}

TEST_F(ExtFilesTest, WithTheConsoleInPlaceNothingIsFetchedAndTheArchiveThereIsUnpacked)
{
    const QByteArray tool = zip({{u"flash_tool.exe"_s, "mtk"}});
    server.serve(u"/quelmora/rewriter/mtk.zip"_s, "a newer tool that must not be fetched");
    QDir().mkpath(tools);
    QFile inPlace(tools + u"mtk.zip"_s);
    ASSERT_TRUE(inPlace.open(QIODevice::WriteOnly));
    inPlace.write(tool);
    inPlace.close();
    // With the console marked as downloaded the archive already in the folder is used; the
    // server's different bytes would show any fetch, and the archive is left as it was.
    api->IsConsoleDownloaded = true;
    fill({{server.url(u"/quelmora/rewriter/mtk.zip"_s), tools}});

    show();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(contents(tools + u"mtk/flash_tool.exe"_s), "mtk");
    EXPECT_EQ(contents(tools + u"mtk.zip"_s), tool);
    // One row gives a maximum of 2, and only one step of it is counted.
    EXPECT_EQ(screen->AbProgress->value(), 1) << "the bar ends at half";
    EXPECT_EQ(screen->AbProgress->maximum(), 2);
}

TEST_F(ExtFilesTest, ArchivesThatFailStaySilentAndTheOthersAreStillUnpacked)
{
    server.serve(u"/quelmora/rewriter/evil.zip"_s,
                 zip({{u"good.txt"_s, "good"}, {u"../../escaped.txt"_s, "evil"}}));
    server.respond(u"/quelmora/rewriter/missing.zip"_s, 404, "no such tool");
    server.serve(u"/quelmora/rewriter/fine.zip"_s, zip({{u"Tool/fine.exe"_s, "fine"}}));
    fill({{server.url(u"/quelmora/rewriter/evil.zip"_s), tools},
          {server.url(u"/quelmora/rewriter/missing.zip"_s), tools},
          {server.url(u"/quelmora/rewriter/fine.zip"_s), tools}});

    show();
    for (const QString &outside : {api->hiddenDir() + u"escaped.txt"_s, tools + u"escaped.txt"_s,
                                   app.world.temp() + u"/escaped.txt"_s})
        EXPECT_FALSE(QFile::exists(outside)) << outside.toStdString();
    EXPECT_EQ(rq::test::folderTree(tools + u"evil"_s), QStringList());
    EXPECT_FALSE(QFile::exists(tools + u"missing.zip"_s));
    // The 404 is asked for twice before the screen moves on, and no file is left behind.
    EXPECT_EQ(server.requests(u"/quelmora/rewriter/missing.zip"_s).size(), 2);
    EXPECT_EQ(contents(tools + u"fine/Tool/fine.exe"_s), "fine");
    EXPECT_EQ(screen->AbProgress->value(), 6);
}

TEST_F(ExtFilesTest, TheWorkRunsOncePerShowingHoweverOftenTheScreenIsActivated)
{
    server.serve(u"/quelmora/rewriter/tool.zip"_s, zip({{u"tool.exe"_s, "t"}}));
    fill({{server.url(u"/quelmora/rewriter/tool.zip"_s), tools}});
    int reactivations = 0;
    const auto reactivate = [&] {
        // As after a window over it closed, while the close timer runs.
        if (screen->FecharForm->isActive() && reactivations < 3) {
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(screen, &activate);
            ++reactivations;
        }
    };
    show(reactivate);
    EXPECT_EQ(reactivations, 3);
    EXPECT_EQ(server.requests().size(), 1);

    reactivations = 0;
    show(reactivate);
    // The second showing fetches again, so the once-only rule holds per showing, not for the
    // screen's life.
    EXPECT_EQ(server.requests().size(), 2) << "a new showing works again";
}

TEST_F(ExtFilesTest, ASilentServerIsWaitedForOnItsTryAndTheProgressComesBackWithTheBytes)
{
    const QString path = u"/quelmora/rewriter/mtk.zip"_s;
    const QByteArray exe = noise(900000);
    const QByteArray tool = zip({{u"flash_tool.exe"_s, exe}});
    // The first answer breaks off; the second attempt's says nothing until the test lets
    // it go, and stops once more further on.
    rq::test::SilentGet secondAttempt(server, path, tool, 2);
    // The first answer stops at 300000 bytes, forcing a second request; that one, once opened,
    // pauses at 600000.
    server.cutAt(path, {300000});
    server.holdAt(path, 600000);
    fill({{server.url(path), tools}});

    const QString waiting = u"Aguardando resposta do servidor (tentativa 2 de 2)..."_s;
    enum class Stage { FirstAttempt, Silent, Answered, Released } stage = Stage::FirstAttempt;
    show([&] {
        switch (stage) {
        case Stage::FirstAttempt:
            if (server.requests(path).size() == 2) {
                // Once the second request exists, the assistant's clock is moved past
                // ServerWaitAfterMs instead of waiting the time for real.
                app.clock.advance(rq::core::ServerWaitAfterMs + 1);
                stage = Stage::Silent;
            }
            break;
        case Stage::Silent:
            // Only when the label shows try 2 of 2 is the second answer opened.
            if (screen->ProgressoItem->text() == waiting) {
                rq::test::saveScreenshot(screen, u"ExtFiles-waiting"_s);
                secondAttempt.open();
                stage = Stage::Answered;
            }
            break;
        case Stage::Answered:
            // Arriving bytes clear the waiting text; the hold at 600000 is then released so the
            // file can complete.
            if (screen->ProgressoItem->text() != waiting) {
                server.release(path);
                stage = Stage::Released;
            }
            break;
        case Stage::Released:
            break;
        }
    });

    EXPECT_EQ(stage, Stage::Released);
    // Only texts after the last waiting text count, so a percentage among them proves progress
    // came back after the wait.
    const qsizetype waited = itemTexts.lastIndexOf(waiting);
    ASSERT_GE(waited, 0) << itemTexts.join(u'|').toStdString();
    const QStringList after = itemTexts.mid(waited + 1);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const QString &text) {
        return text.startsWith(u"Progresso: "_s) && text.endsWith(u"% "_s);
    })) << itemTexts.join(u'|').toStdString();
    // The whole executable arrives intact despite the cut, the silence and the hold.
    EXPECT_EQ(contents(tools + u"mtk/flash_tool.exe"_s), exe);
}
