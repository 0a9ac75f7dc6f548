// The resumable firmware download screen in an installed assistant, showing after
// showing as the download queue shows it: the resume state it prunes, keeps and
// resumes from, its figures, and the outcome it leaves in the controller, including a
// file that arrived whole by the component's count but is not the catalogue's.
#include "system/controller/uVxUtil.h"
#include "system/downloads/core/UMPDownloader.h"
#include "system/downloads/core/dsini.h"
#include "system/downloads/core/serverwait.h"
#include "system/downloads/uDownloadMultipart.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "tests/support/assistant.h"
#include "tests/support/ownmounts.h"
#include "tests/support/testserver.h"
#include "tests/support/transferfixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <future>
#include <ostream>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::download::ResourceStateItem;
using rq::test::TestServer;
namespace core = rq::core;
namespace dl = rq::download;

namespace {

// The firmware path that most tests serve; `target` below uses the same file name.
const QString Path = u"/quelmora/firmwares/Kotor7_SPD_V4.1.zip"_s;
// The texts the user is shown. expectFailureEnd compares them with the message boxes the assistant
// recorded.
const QString Unstable =
    u"Internet instável, nao foi possível completar o download, favor tentar novamente em alguns minutos"_s;
const QString Damaged = u"O arquivo baixado chegou danificado, favor tentar novamente"_s;

// The digest is written as uppercase hex; a later test shows that a lowercase one is rejected.
QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    // "<missing>" makes an absent file differ from any expected bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    // Truncate makes a shorter rewrite leave no tail from an earlier, longer file. A failed ASSERT
    // returns only from this helper.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Real time runs only on the component's thread and the server's; the bound keeps a
// broken build from hanging.
template<typename Done> bool waitFor(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // processEvents delivers what other threads have queued for objects on this thread. The
        // 1ms sleep keeps the loop from spinning at full speed.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class DownloadMultipartTest : public ::testing::Test
{
  protected:
    DownloadMultipartTest()
    {
        // The CA must be set before start(), so that the assistant trusts the test server.
        app.forms.endpoints.trustedCa = server.caFile();
        app.start();
        app.forms.Rel->inicializar([api = app.forms.UAPI] { return api->runFacts(); });
        screen = app.forms.DownloadMultipart;
        api = app.forms.UAPI;
        // The screen stays open until it closes itself; the message boxes are answered.
        app.modals.answerWith([this](QWidget *modal) { return modal == screen ? -1 : int(rq::gui::mrOk); });
        target = api->ISODir() + u"Kotor7_SPD_V4.1.zip"_s;
    }

    ~DownloadMultipartTest() override
    {
        // A test that stops early, after a failed ASSERT, leaves the screen shown. Closing it the
        // way the button does ends the showing.
        if (screen->isVisible())
            screen->BtContinuarMaisTardeClick();
    }

    // One showing as the queue makes it, up to the start of the transfer. The outcome
    // starts as the opposite of the one the test expects, so that it shows who set it.
    void show(const QByteArray &expected, bool outcomeBefore = false)
    {
        screen->UrlPassada = server.url(Path);
        screen->filename = target;
        screen->Md5Passado = md5(expected);
        // The outcome starts as the opposite of what the test expects, so a passing check proves
        // the screen set it.
        api->DownloadExecutadoComSucesso = outcomeBefore;
        screen->show();
        // The start is left to a timer. start() calls its handler directly instead of waiting for
        // it.
        ASSERT_TRUE(screen->iniciaprocesso->isActive());
    }

    void start()
    {
        screen->iniciaprocessoTimer();
        // Only after the start handler has run does a downloader exist; list() relies on it.
        ASSERT_NE(screen->downloader(), nullptr);
    }

    // Usable only between start() and the screen closing, while downloader() is not null.
    const dl::ResourceStateList &list() const { return screen->downloader()->component().ResourceState(); }

    void reach(qint64 done)
    {
        ASSERT_TRUE(waitFor([&] { return list().BytesProceed() >= done; }));
        // It waits for at least `done`, then requires it exactly, so a server held at that byte
        // has not sent any more.
        ASSERT_EQ(list().BytesProceed(), done);
    }

    // The poll timer's ticks, a fifth of a second of the assistant's time each, until
    // the screen closes itself.
    void pollToTheEnd()
    {
        EXPECT_TRUE(waitFor([&] {
            // Tempo's real timer is not relied on here. Each pass moves the assistant's clock by
            // 200ms and calls its handler itself.
            app.clock.advance(200);
            screen->TempoTimer();
            return !screen->isVisible();
        })) << "the screen did not close";
        EXPECT_EQ(screen->downloader(), nullptr);
    }

    void continueLater()
    {
        QTest::mouseClick(screen->BtContinuarMaisTarde, Qt::LeftButton);
        EXPECT_FALSE(screen->isVisible());
        // Continuing later is never a success, whatever the outcome was before.
        EXPECT_FALSE(api->DownloadExecutadoComSucesso);
        EXPECT_EQ(screen->downloader(), nullptr);
    }

    // The end of a showing that failed, as the report and the user were told it.
    // `shownBefore`: the messages of earlier showings.
    void expectFailureEnd(const QString &message, const QString &log, qsizetype shownBefore = 0)
    {
        EXPECT_FALSE(screen->isVisible());
        EXPECT_FALSE(api->DownloadExecutadoComSucesso);
        EXPECT_FALSE(screen->Tempo->isActive());
        // mid(shownBefore) skips earlier showings' messages; this showing must have added exactly
        // one.
        EXPECT_EQ(app.modals.messages().mid(shownBefore), QStringList{message});
        // Every failure leaves error code "007", last action "22", and a log that ends with the
        // wording plus CRLF.
        EXPECT_EQ(app.forms.Ptr->GetCodigoErro(), u"007"_s);
        EXPECT_EQ(app.forms.Rel->logs().ultimaacao, u"22"_s);
        EXPECT_TRUE(
            app.forms.Rel->logs().log.endsWith(u"Exception - Problemas no download: "_s + log + u"\r\n"_s))
            << app.forms.Rel->logs().log.toStdString();
    }

    QString stateFile() const { return app.programDir() + u"DS.ini"_s; }
    // The state is read back through the same reader the component uses, with empty values for its
    // other two arguments.
    core::DownloadState state() const { return core::readDownloadState(stateFile(), {}, {}); }
    void writeState(const core::DownloadState &s) const { core::writeDownloadState(stateFile(), s); }

    qint64 servedBytes() const
    {
        qint64 sum = 0;
        // Sums the bytes of every answer given for Path, across attempts and showings. If this
        // equals the file size, no byte was fetched twice.
        for (const TestServer::Served &answer : server.served(Path))
            sum += answer.bytes;
        return sum;
    }

    // Members are destroyed in reverse order, so the assistant and its screens go before the
    // server stops.
    TestServer server;
    rq::test::Assistant app;
    TDownloadMultipart *screen = nullptr;
    TUAPI *api = nullptr;
    QString target;
};

} // namespace

// The only test that runs the real modal loop with the real timers. The 60s single shot closes the
// screen if the download never ends.
TEST_F(DownloadMultipartTest, ShownModallyItFetchesTheFileOnItsOwnTimersAndReportsSuccess)
{
    const QByteArray data = rq::test::transferBytes(700000);
    server.serve(Path, data);
    screen->UrlPassada = server.url(Path);
    screen->filename = target;
    screen->Md5Passado = md5(data);
    // With no file at the target yet, the integrity check fails.
    EXPECT_FALSE(screen->VerificaIntegridadeFirmware()) << "no file yet";

    // The assistant's time moves a fifth of a second at every poll of the screen.
    QObject::connect(screen->Tempo, &QTimer::timeout, screen, [this] { app.clock.advance(200); });
    QTimer::singleShot(60s, screen, [this] { screen->BtContinuarMaisTardeClick(); });
    QPoint placed;
    // A zero-delay single shot runs once the modal loop is going, so it reads the position the
    // screen was shown at.
    QTimer::singleShot(0, screen, [&] { placed = screen->pos(); });
    screen->ShowModal();

    EXPECT_TRUE(api->DownloadExecutadoComSucesso);
    // Placed at the main form's position, shifted right by panelStage's x and down by 40.
    EXPECT_EQ(placed, app.forms.fp->pos() + QPoint(app.forms.fp->panelStage->x(), 40));
    EXPECT_EQ(fileBytes(target), data);
    // A finished download leaves no resume state behind.
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
    EXPECT_FALSE(screen->Tempo->isActive());
    EXPECT_TRUE(app.modals.messages().isEmpty());
    ASSERT_FALSE(server.requests(Path).isEmpty());
    // An empty Range means the file was fetched from its start.
    EXPECT_EQ(server.requests(Path).last().header("Range"), "");

    EXPECT_TRUE(screen->VerificaIntegridadeFirmware());
    screen->Md5Passado = screen->Md5Passado.toLower();
    // Lowercasing the same digest makes the check fail, so the comparison is case sensitive.
    EXPECT_FALSE(screen->VerificaIntegridadeFirmware()) << "the letters' case counts";
}

TEST_F(DownloadMultipartTest, AStaleStateIsDeletedAtShowingAndAMatchingOneIsKept)
{
    struct Case
    {
        const char *what;
        bool sameUrl;
        bool targetThere;
        bool kept;
    };
    const Case cases[] = {
        {"another URL", false, true, false},
        {"the target is missing", true, false, false},
        {"the same URL and its target", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The target is removed first, so "missing" truly holds for the case that needs it.
        QFile::remove(target);
        if (c.targetThere)
            writeFile(target, rq::test::transferBytes(1000));
        const QString url = c.sameUrl ? server.url(Path) : server.url(u"/quelmora/firmwares/Outro.zip"_s);
        // State fields in order: URL, local file, resource size, and the pieces as {0, 5000,
        // 1000}.
        writeState({url, target, 5000, {{0, 5000, 1000}}});
        show(rq::test::transferBytes(5000));
        EXPECT_EQ(QFileInfo::exists(stateFile()), c.kept);
        // Closing before the start means no request is ever made in any case.
        screen->BtContinuarMaisTardeClick();
    }
    EXPECT_TRUE(server.requests().isEmpty()) << "closed before the start";
}

TEST_F(DownloadMultipartTest, AfterAStaleStateOrOneWithoutPiecesTheTransferStartsFromTheFirstByte)
{
    const QByteArray data = rq::test::transferBytes(400000);
    server.serve(Path, data);
    for (const bool sameUrl : {false, true}) {
        SCOPED_TRACE(sameUrl ? "Count 0" : "another URL");
        // An older 500000-byte file stands at the target, longer than the 400000 served.
        writeFile(target, QByteArray(500000, 'x'));
        if (sameUrl)
            writeFile(stateFile(), "[Download]\r\nURL=" + server.url(Path).toUtf8() +
                                       "\r\n[ResourceState]\r\nCount=0\r\nResourceSize=400000\r\n");
        else
            writeState(
                {server.url(u"/quelmora/firmwares/Outro.zip"_s), target, 400000, {{0, 400000, 300000}}});
        show(data);
        start();
        pollToTheEnd();

        EXPECT_TRUE(api->DownloadExecutadoComSucesso);
        EXPECT_EQ(server.requests(Path).last().header("Range"), "");
        // The longer old file must be cut down to the new file's length.
        EXPECT_EQ(fileBytes(target), data) << "the older, longer file is cut to the new one";
        EXPECT_FALSE(QFileInfo::exists(stateFile()));
    }
}

TEST_F(DownloadMultipartTest, ContinueLaterBeforeTheResourceIsKnownWritesNoState)
{
    // The promise lives in a shared_ptr, and the handler holds a shared_future. The server's
    // answer blocks until the test sets it.
    auto answer = std::make_shared<std::promise<void>>();
    server.handle(Path, [gate = answer->get_future().share()](const TestServer::Request &) {
        gate.wait();
        return TestServer::Reply(200, rq::test::transferBytes(1000));
    });
    show(rq::test::transferBytes(1000), true);
    start();
    ASSERT_TRUE(waitFor([&] { return !server.requests().isEmpty(); }));
    // No answer has arrived yet, so the resource, and so its size, is still unknown.
    EXPECT_EQ(list().LastStatus(), dl::psUnknown);

    continueLater();
    // The gate opens only after the screen has closed, so the server's handler can return. Its
    // answer reaches no transfer.
    answer->set_value();
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
    EXPECT_FALSE(screen->Tempo->isActive());
}

TEST_F(DownloadMultipartTest, ContinueLaterBeforeTheStartStartsNothingAfterwards)
{
    server.serve(Path, rq::test::transferBytes(1000));
    show(rq::test::transferBytes(1000), true);
    continueLater();

    // The start timer must be stopped by closing, or it would fire on a hidden screen.
    EXPECT_FALSE(screen->iniciaprocesso->isActive()) << "the start would follow on a closed screen";
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(DownloadMultipartTest, ATransferThatFailedForGoodEndsTheShowingAndTheNextRunResumesFromItsState)
{
    const qint64 size = 1500000;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);
    server.dropAfter(Path, 50000); // every answer breaks off: five tries, then failed for good

    show(data, true);
    start();
    // Waits for the component to give up, then lets one poll, a second later by the assistant's
    // clock, end the showing.
    ASSERT_TRUE(waitFor([&] { return list().LastStatus() == dl::psFailed; }));
    app.clock.advance(1000);
    screen->TempoTimer();
    expectFailureEnd(Unstable, u"conexão com a internet falhou"_s);
    EXPECT_EQ(state().URL, server.url(Path));
    EXPECT_EQ(state().LocalFile, target);
    EXPECT_EQ(state().ResourceSize, size);
    // Five tries that each break off after 50000 bytes leave 5 × 50000 = 250000 bytes counted in
    // the single piece.
    EXPECT_EQ(state().Items, (QList<ResourceStateItem>{{0, size, 250000}}));

    // -1 turns the drop off for the next showing.
    server.dropAfter(Path, -1);
    show(data);
    EXPECT_TRUE(QFileInfo::exists(stateFile()));
    start();
    pollToTheEnd();

    EXPECT_TRUE(api->DownloadExecutadoComSucesso);
    // The resume asks only for the remainder: 250000 up to the last byte, 1499999. The 250000
    // bytes before it plus the 1250000 now sent give servedBytes = size.
    EXPECT_EQ(server.requests(Path).last().header("Range"), "bytes=250000-1499999");
    EXPECT_EQ(fileBytes(target), data);
    EXPECT_EQ(servedBytes(), size) << "no byte fetched twice";
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(DownloadMultipartTest, ALastingFailureSaysWhatHappened)
{
    if (!rq::test::inOwnMountNamespace())
        return;
    const QByteArray data = rq::test::transferBytes(300000);
    server.serve(Path, data);
    server.respond(u"/busy.zip"_s, 503, "busy");
    struct Case
    {
        const char *what;
        QString url;
        QString file;
        QString message; // %1: the file's folder
        QString log;
        bool resumable;
    };
    // A folder inside ISODir on which a file system with no free room is mounted; without it the
    // test ends early.
    const QString fullDisk = api->ISODir() + u"cheio"_s;
    if (!rq::test::mountFullFileSystem(fullDisk))
        return;
    const QString full = fullDisk + u"/Kotor7.zip"_s;
    const Case cases[] = {
        {"the server answers with an error", server.url(u"/busy.zip"_s), target,
         u"O servidor não entregou o arquivo do download, favor tentar novamente em alguns minutos ou entrar "
         u"em "
         u"contato com o SAC"_s,
         u"servidor não entregou o arquivo"_s, true},
        {"the disk is full", server.url(Path), full,
         u"Não há espaço livre no disco para o download em %1, favor liberar espaço e tentar novamente"_s,
         u"disco cheio em %1"_s, true},
        {"the folder cannot be written", server.url(Path), api->ISODir() + u"sem/pasta/Kotor7.zip"_s,
         u"Não foi possível gravar o download em %1, favor verificar a pasta e tentar novamente"_s,
         u"arquivo não pôde ser gravado em %1"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype shownBefore = app.modals.messages().size();
        const QString folder = QFileInfo(c.file).absolutePath();
        screen->UrlPassada = c.url;
        screen->filename = c.file;
        screen->Md5Passado = md5(data);
        screen->show();
        start();
        // Either failed status ends the showing the same way.
        ASSERT_TRUE(waitFor(
            [&] { return list().LastStatus() == dl::psFailed || list().LastStatus() == dl::psErrors; }));
        app.clock.advance(1000);
        screen->TempoTimer();
        expectFailureEnd(c.message.arg(folder), c.log.arg(folder), shownBefore);
        // Only resumable failures keep the state; an unwritable folder drops it.
        EXPECT_EQ(QFileInfo::exists(stateFile()), c.resumable);
        // isSymLink also counts a link whose target is gone as something left behind.
        const bool left = QFileInfo(c.file).exists() || QFileInfo(c.file).isSymLink();
        EXPECT_TRUE(c.resumable || !left) << "the partial file goes";
        // Each case starts without the previous case's state.
        QFile::remove(stateFile());
    }
}

TEST_F(DownloadMultipartTest, TwoInterruptionsKeepOneStateAndTheCompletedResumeLeavesNone)
{
    const qint64 size = 1200000;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);

    // Each pass pauses the server at stopAt and continues later there, at 300000 and then 700000.
    for (const qint64 stopAt : {300000, 700000}) {
        SCOPED_TRACE(stopAt);
        server.holdAt(Path, stopAt);
        show(data, true);
        start();
        reach(stopAt);
        continueLater();
        // The held answer is released only after the screen has closed.
        server.release(Path);

        EXPECT_EQ(state().Items, (QList<ResourceStateItem>{{0, size, stopAt}}));
        const QString text = QString::fromUtf8(fileBytes(stateFile()));
        // The section and the URL each appear exactly once, so a second save overwrites the first
        // rather than adding to it.
        EXPECT_EQ(text.count(u"[ResourceStateItem0]"_s), 1);
        EXPECT_EQ(text.count(u"URL="_s), 1);
    }
    show(data);
    start();
    pollToTheEnd();

    EXPECT_TRUE(api->DownloadExecutadoComSucesso);
    EXPECT_EQ(fileBytes(target), data);
    // The final resume fetches only what was missing, so the whole file was served exactly once
    // across the three showings.
    EXPECT_EQ(servedBytes(), size);
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(DownloadMultipartTest, AFileThatCompletesWithTheWrongDigestIsDeletedAndTheDownloadFails)
{
    // A partial file from an earlier run whose bytes went bad on the way: the state
    // counts them, the component only adds the rest and calls that a success.
    const qint64 size = 900000;
    const QByteArray data = rq::test::transferBytes(size);
    server.serve(Path, data);
    QByteArray partial = data.left(300000);
    // ~ flips every bit, so the byte at 1234 surely differs from the served one.
    partial[1234] = char(~partial[1234]);
    writeFile(target, partial);
    writeState({server.url(Path), target, size, {{0, size, 300000}}});
    // A starting code of "000" proves that the "007" checked at the end was set by this showing.
    app.forms.Ptr->SetCodigoErro(u"000"_s);

    show(data, true);
    start();
    pollToTheEnd();

    // Only 300000–899999 is fetched, so the bad byte stays in the file and the digest cannot
    // match.
    EXPECT_EQ(server.requests(Path).last().header("Range"), "bytes=300000-899999");
    expectFailureEnd(Damaged, u"arquivo danificado, MD5 diferente do catálogo"_s);
    EXPECT_FALSE(QFileInfo::exists(target));
    // The damaged file and its state are both deleted, so the next showing starts from byte 0.
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(DownloadMultipartTest, TheFiguresShowOnceASecondHasPassedSinceTheStart)
{
    const qint64 mib = 1024 * 1024;
    const QByteArray data = rq::test::transferBytes(3 * mib);
    server.serve(Path, data);
    server.holdAt(Path, mib);
    // Text left from the last showing must be cleared by the start.
    screen->Lstatus->setText(u"left from the last showing"_s);
    show(data);
    start();
    EXPECT_EQ(screen->Lstatus->text(), QString());
    reach(mib);

    // At 999ms after the start nothing is shown yet, and the progress bar stays at 0.
    app.clock.advance(999);
    screen->TempoTimer();
    EXPECT_EQ(screen->Lstatus->text(), QString());
    EXPECT_EQ(screen->lvelocidade->text(), QString());
    EXPECT_EQ(screen->ltempoEstimado->text(), QString());
    EXPECT_EQ(screen->AbProgress->value(), 0);

    app.clock.advance(1); // one MiB in one second, two to go
    screen->TempoTimer();
    EXPECT_EQ(screen->Lstatus->text(), u"Bytes processados : 1,00 MB de 3,00 MB"_s);
    EXPECT_EQ(screen->lvelocidade->text(), u"Velocidade : 8,90 MB"_s);
    EXPECT_EQ(screen->ltempoEstimado->text(), u"Tempo estimado : 00:00:02"_s);
    // 1 MiB of 3 MiB is 33.3 per cent; the whole part, 33, is shown. At 1 MiB a second, the 2 MiB
    // left take the 2 seconds shown above.
    EXPECT_EQ(screen->AbProgress->value(), 33);
    EXPECT_EQ(screen->AbProgress->maximum(), 100);

    server.release(Path);
    pollToTheEnd();
    EXPECT_TRUE(api->DownloadExecutadoComSucesso);
}

TEST_F(DownloadMultipartTest, ASilentServerIsWaitedForOnItsTryAndTheFiguresComeBackWithTheBytes)
{
    const qint64 size = 1000000;
    const QByteArray data = rq::test::transferBytes(size);
    // The first answer breaks off; the second try's says nothing until the test lets it
    // go, and stops once more further on.
    rq::test::SilentGet secondTry(server, Path, data, 2);
    // The first answer breaks off at 300000, so the second try starts from there.
    server.cutAt(Path, {300000});
    server.holdAt(Path, 600000);
    show(data);
    start();
    ASSERT_TRUE(waitFor([&] { return server.requests(Path).size() == 2; }));

    // The poll's ticks, a fifth of a second of the assistant's time each, until the
    // screen says it waits.
    quint32 waitedMs = 0;
    // The 60000ms bound keeps a screen that never shows the waiting text from looping forever.
    while (!screen->lAguardando->isVisibleTo(screen) && waitedMs < 60000) {
        app.clock.advance(200);
        waitedMs += 200;
        screen->TempoTimer();
    }
    // The waiting text may appear only after ServerWaitAfterMs has passed with no bytes.
    EXPECT_GT(waitedMs, core::ServerWaitAfterMs);
    EXPECT_EQ(screen->lAguardando->text(), u"Aguardando resposta do servidor (tentativa 2 de 5)..."_s);
    EXPECT_EQ(screen->lvelocidade->text(), u"Velocidade : 0,00 MB"_s);
    EXPECT_EQ(screen->ltempoEstimado->text(), u"Tempo estimado : --:--:--"_s);
    // 300000 / 1024 = 292.97 KB of 1000000 / 1024 = 976.56 KB, and 300000 of 1000000 gives 30 per
    // cent. While waiting, the speed reads 0 and the time is unknown.
    EXPECT_EQ(screen->Lstatus->text(), u"Bytes processados : 292,97 KB de 976,56 KB"_s);
    EXPECT_EQ(screen->AbProgress->value(), 30);
    rq::test::saveScreenshot(screen, u"DownloadMultipart-waiting"_s);

    // Lets the silent try answer; it runs on to the pause that holdAt set at 600000.
    secondTry.open();
    reach(600000);
    app.clock.advance(200);
    screen->TempoTimer();
    // The waiting text goes once bytes flow again, and the figures resume: 600000 / 1024 = 585.94
    // KB.
    EXPECT_FALSE(screen->lAguardando->isVisibleTo(screen));
    EXPECT_EQ(screen->Lstatus->text(), u"Bytes processados : 585,94 KB de 976,56 KB"_s);
    EXPECT_NE(screen->lvelocidade->text(), u"Velocidade : 0,00 MB"_s);
    EXPECT_TRUE(screen->ltempoEstimado->text().startsWith(u"Tempo estimado : 00:00:"_s))
        << screen->ltempoEstimado->text().toStdString();

    server.release(Path);
    pollToTheEnd();
    EXPECT_TRUE(api->DownloadExecutadoComSucesso);
    EXPECT_EQ(fileBytes(target), data);
}
