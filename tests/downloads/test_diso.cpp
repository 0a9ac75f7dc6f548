// The firmware download screen that works in passes, in an installed assistant and
// shown as the download queue shows it: a pass resumes where the last one stopped, a
// wrong MD5 tries again, and each showing ends in exactly one of success, continue
// later, the restart end or the failure end, with what each leaves in the controller
// and the run report.
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/downloads/core/serverwait.h"
#include "system/downloads/uFormDownloadFirmware.h"
#include "system/gui/application.h"
#include "system/gui/taskbar.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "tests/support/assistant.h"
#include "tests/support/ownmounts.h"
#include "tests/support/testserver.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <ostream>
#include <string>

using namespace Qt::Literals::StringLiterals;
using rq::gui::TaskBar;
using rq::test::TestServer;

namespace {

constexpr qint64 MiB = 1024 * 1024;
// The queue's URL path; the test server's serve, cut and hold controls are keyed by it too.
const QString Path = u"/quelmora/firmwares/Modelo40_V2.iso"_s;
const QString LaterMessage = u"O download começara de onde parou na próxima vez que abrir o sistema..."_s;
const QString RestartMessage =
    u"firmware baixado, porém tivemos alguns problemas, vamos reiniciar o sistema para "
    u"verificar a integridade do firmware"_s;

// The pattern shifts every 1021 bytes, so bytes written at a wrong offset differ from the expected
// ones: byte 1 is 31, and byte 1021 is (31651 + 1) & 0xff = 164.
QByteArray content(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 1021) & 0xff);
    return bytes;
}

// Upper-case hex, the form in which Md5Passado is given to the screen.
QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

// flash marks the latest progress call instead of adding one, so the list shows which state each
// flash went with.
class RecordingTaskBar final : public TaskBar
{
  public:
    struct Call
    {
        State state;
        qint64 value;
        qint64 maximum;
        bool flashed;
        bool operator==(const Call &) const = default;
    };
    void setProgress(State state, qint64 value, qint64 maximum) override
    {
        calls.append({state, value, maximum, false});
    }
    void flash(QWidget *, int, int) override { calls.last().flashed = true; }
    QList<Call> calls;
};

class DIsoTest : public ::testing::Test
{
  protected:
    DIsoTest()
    {
        // Set before start, so the assistant that starts trusts the test server's CA.
        app.forms.endpoints.trustedCa = server.caFile();
        app.start();
        app.forms.Rel->inicializar([api = app.forms.UAPI] { return api->runFacts(); });
        screen = app.forms.DIso;
        api = app.forms.UAPI;
        // Replaces the task bar, so every progress call the screen makes lands in taskbar.calls.
        api->Vxtaskbar = &taskbar;
        // The download screen answers -1 and stays open to run its passes; every other dialog is
        // answered OK.
        app.modals.answerWith([this](QWidget *modal) { return modal == screen ? -1 : int(rq::gui::mrOk); });
        target = api->ISODir() + u"Modelo40_V2.iso"_s;
    }

    ~DIsoTest() override
    {
        // Holds are released in the destructor body, before any member is destroyed.
        for (const QString &path : std::as_const(held))
            server.release(path);
        screen->hide();
    }

    // The queue's preparation of one showing; the outcome starts as the opposite of the
    // one the test expects, so that it shows who set it.
    void prepare(const QByteArray &expected, bool lastFile = false, bool outcomeBefore = false)
    {
        screen->UrlPassada = server.url(Path);
        screen->FileName = target;
        screen->Md5Passado = md5(expected);
        screen->Label1->setText(u"Baixando Imagem"_s);
        api->LastDownloadPass = lastFile;
        api->DownloadExecutadoComSucesso = outcomeBefore;
        screen->DownloadedOnce = false;
    }

    // Shown and activated; the showing's first pass has run when this returns.
    void showAndActivate()
    {
        screen->show();
        screen->FormActivate();
    }

    // Runs `check` once, from the event handling of a running pass, as soon as `when`
    // holds.
    void duringThePass(std::function<bool()> when, std::function<void()> check)
    {
        // Deletes itself after its one check, so a later pass is not checked again.
        auto *poll = new QTimer(screen);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, when, check] {
            if (!when())
                return;
            poll->stop();
            poll->deleteLater();
            check();
        });
        poll->start(1);
    }

    void hold(qint64 at)
    {
        // Remembered so the destructor can release any hold a test left in place.
        server.holdAt(Path, at);
        held << Path;
    }

    QByteArray fileBytes() const
    {
        QFile f(target);
        // A marker instead of empty bytes, so a missing file cannot pass for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Sums every answer the server gave on Path, so a difference taken around a showing counts the
    // bytes that showing fetched.
    qint64 servedBytes() const
    {
        qint64 sum = 0;
        for (const TestServer::Served &answer : server.served(Path))
            sum += answer.bytes;
        return sum;
    }

    QString errorCode() const { return app.forms.Ptr->GetCodigoErro(); }
    // Reads the protocol stored in the log database row for this run's SystemId.
    QString storedProtocol()
    {
        rq::db::Query row(app.forms.dm->adoLogConn);
        row.SetSQL(u"select protocol from systemlog where id = ?"_s);
        row.SetParameters({app.forms.Rel->SystemId});
        row.Open();
        return row.FieldByName(u"protocol"_s).AsString();
    }
    QString lastAction() const { return app.forms.Rel->logs().ultimaacao; }
    QString log() const { return app.forms.Rel->logs().log; }

    // The five timers behind the figures, retries and closing; after any end, none of them may
    // still run.
    bool anyTimerActive() const
    {
        for (const QTimer *timer : {screen->TempoShow, screen->MostraVelocidadeDownload,
                                    screen->ForcaDownload, screen->tickclose, screen->fechaform})
            if (timer->isActive())
                return true;
        return false;
    }

    TestServer server;
    rq::test::Assistant app;
    RecordingTaskBar taskbar;
    TDIso *screen = nullptr;
    TUAPI *api = nullptr;
    QString target;
    QStringList held;
};

} // namespace

TEST_F(DIsoTest, AFirstPassThatVerifiesClosesAtOnceWithoutTheContinueButtonAlsoOnTheLastFile)
{
    const QByteArray data = content(3 * MiB + 4321);
    server.serve(Path, data);
    for (const bool lastFile : {false, true}) {
        SCOPED_TRACE(lastFile ? "the queue's last file" : "a file before the last");
        QFile::remove(target);
        taskbar.calls.clear();
        prepare(data, lastFile);
        // The query carries an encoded slash, which the request checks below expect to reach the
        // server unchanged.
        screen->UrlPassada = server.url(Path + u"?assinatura=a%2Fb"_s);
        bool continueShown = true;
        QTimer::singleShot(60000, screen, [this] { screen->BtcontinuarClick(); }); // a broken build ends
        QPoint placed;
        // Runs once the modal loop starts, after the showing has placed the screen.
        QTimer::singleShot(0, screen, [&] { placed = screen->pos(); });
        QObject::connect(screen, &QDialog::finished, screen,
                         [&] { continueShown = screen->Btcontinuar->isVisibleTo(screen); });

        EXPECT_EQ(screen->ShowModal(), int(rq::gui::mrOk));
        QObject::disconnect(screen, &QDialog::finished, screen, nullptr);

        EXPECT_TRUE(api->DownloadExecutadoComSucesso);
        EXPECT_FALSE(continueShown);
        EXPECT_FALSE(anyTimerActive());
        EXPECT_EQ(fileBytes(), data);
        // x follows the stage panel, and y is 10 pixels below fp's top.
        EXPECT_EQ(placed, app.forms.fp->pos() + QPoint(app.forms.fp->panelStage->x(), 10));
        // 3 MiB and 4321 bytes show as 3.
        EXPECT_EQ(api->ItemTotalFirmwareDownloaded, u"3"_s);
        EXPECT_EQ(screen->Lstatus->text(), u"Progresso: Terminado"_s);
        EXPECT_FALSE(screen->BtContinuarMaisTarde->isVisibleTo(screen));
        // One normal progress call whose maximum is the file's 3150049 bytes, then the no-progress
        // state with a flash when the pass ends.
        EXPECT_EQ(taskbar.calls,
                  (QList<RecordingTaskBar::Call>{{TaskBar::State::Normal, 0, data.size(), false},
                                                 {TaskBar::State::NoProgress, 0, 0, true}}));
        EXPECT_TRUE(app.modals.messages().isEmpty());
    }
    // Over TLS, with the URL's own port and query, for the size and the transfer alike.
    const QList<TestServer::Request> requests = server.requests(Path);
    // Two showings, each a HEAD for the size and a GET for the transfer, make four requests.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    for (const TestServer::Request &request : requests)
        EXPECT_EQ(request.query, u"assinatura=a%2Fb"_s);

    // The second line is bold, and the text cannot be clicked into.
    const QTextBlock second = screen->reLabel->document()->findBlockByNumber(1);
    EXPECT_EQ(second.text(), u"Este procedimento pode demorar."_s);
    EXPECT_EQ(second.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_NE(screen->reLabel->document()->firstBlock().begin().fragment().charFormat().fontWeight(),
              QFont::Bold);
    EXPECT_FALSE(screen->Panel1->isEnabled());
}

TEST_F(DIsoTest, ACutConnectionResumesAtThePositionReachedAndTheFirstRetryThatVerifiesSucceeds)
{
    const qint64 size = 2 * MiB;
    const QByteArray data = content(size);
    for (const bool lastFile : {false, true}) {
        SCOPED_TRACE(lastFile ? "the queue's last file" : "a file before the last");
        server.serve(Path, data);
        // The connection breaks after 700000 bytes, so the first pass leaves exactly that much on
        // disk.
        server.cutAt(Path, {700000});
        QFile::remove(target);
        const qint64 servedBefore = servedBytes();
        prepare(data, lastFile, true);
        showAndActivate();

        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(screen->position(), 700000);
        EXPECT_EQ(fileBytes(), data.left(700000));
        EXPECT_TRUE(screen->ForcaDownload->isActive());
        EXPECT_EQ(screen->ForcaDownload->interval(), 5000);
        EXPECT_FALSE(api->DownloadExecutadoComSucesso);

        // Called directly instead of waiting the five seconds.
        screen->ForcaDownloadTimer();
        EXPECT_EQ(screen->retries(), 1);
        EXPECT_EQ(server.requests(Path).last().header("Range"), "bytes=700000-");
        EXPECT_EQ(fileBytes(), data);
        // Worked: 700000 bytes in the first pass plus 1397152 in the retry make exactly 2097152.
        EXPECT_EQ(servedBytes() - servedBefore, size) << "no byte fetched twice";
        EXPECT_TRUE(api->DownloadExecutadoComSucesso);
        EXPECT_FALSE(screen->BtContinuarMaisTarde->isVisibleTo(screen));

        // Half a second later, or when the user goes on after the last file.
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(screen->Btcontinuar->isVisibleTo(screen), lastFile);
        EXPECT_EQ(screen->fechaform->isActive(), !lastFile);
        if (lastFile)
            QTest::mouseClick(screen->Btcontinuar, Qt::LeftButton);
        else
            screen->fechaformTimer();
        EXPECT_FALSE(screen->isVisible());
        EXPECT_FALSE(anyTimerActive());
        EXPECT_FALSE(rq::gui::applicationTerminated());
    }
}

TEST_F(DIsoTest, TheSecondRetryThatVerifiesIsTheRestartEnd)
{
    const QByteArray data = content(MiB);
    server.serve(Path, data);
    // Both the first pass and the first retry break, so it is the second retry that verifies.
    server.cutAt(Path, {300000, 600000});
    prepare(data, false, true);
    showAndActivate();
    screen->ForcaDownloadTimer();
    EXPECT_EQ(screen->position(), 600000);
    EXPECT_TRUE(app.modals.messages().isEmpty());
    screen->ForcaDownloadTimer();

    EXPECT_EQ(screen->retries(), 2);
    EXPECT_EQ(fileBytes(), data) << "complete and verified: the next start skips it";
    EXPECT_FALSE(api->DownloadExecutadoComSucesso);
    EXPECT_EQ(app.modals.messages(), QStringList{RestartMessage});
    EXPECT_EQ(errorCode(), u"009"_s);
    EXPECT_EQ(lastAction(), u"22"_s);
    EXPECT_TRUE(log().endsWith(u"Conexão internet instável\r\n"_s));
    EXPECT_TRUE(api->restartSystem);
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_FALSE(anyTimerActive());
}

TEST_F(DIsoTest, ContinueLaterWhileARetryWaitsLetsThatPassRunThenClosesWithTheLaterOutcome)
{
    const QByteArray data = content(MiB);
    server.serve(Path, data);
    server.cutAt(Path, {400000});
    prepare(data, false, true);
    showAndActivate();
    ASSERT_TRUE(screen->ForcaDownload->isActive());

    // Clicked while the retry timer is pending: the message shows at once, but the timer is left
    // to run.
    QTest::mouseClick(screen->BtContinuarMaisTarde, Qt::LeftButton);
    EXPECT_EQ(app.modals.messages(), QStringList{LaterMessage});
    EXPECT_EQ(errorCode(), u"001"_s);
    EXPECT_TRUE(log().endsWith(u"Cliente escolheu terminar download mais tarde\r\n"_s));
    EXPECT_TRUE(screen->isVisible()) << "the retry is not cancelled";

    // The pending retry runs to its end; the outcome stays false because the user chose to
    // continue later.
    screen->ForcaDownloadTimer();
    EXPECT_EQ(fileBytes(), data) << "the pass ran to its end";
    EXPECT_FALSE(api->DownloadExecutadoComSucesso);
    EXPECT_EQ(lastAction(), u"8"_s);
    EXPECT_TRUE(log().endsWith(u"Continuar download mais tarde\r\n"_s));
    EXPECT_TRUE(screen->tickclose->isActive());
    EXPECT_EQ(screen->tickclose->interval(), 200);
    screen->tickcloseTimer();
    EXPECT_FALSE(screen->isVisible());
    EXPECT_FALSE(anyTimerActive());
    EXPECT_FALSE(rq::gui::applicationTerminated()) << "the caller ends the run";
}

TEST_F(DIsoTest, ContinueLaterDuringAPassStopsItAfterTheCurrentRead)
{
    const QByteArray data = content(2 * MiB);
    server.serve(Path, data);
    // The server stops sending at 500000 until released; the click arrives while the pass waits
    // there.
    hold(500000);
    prepare(data, false, true);
    duringThePass([this] { return screen->completed() == 500000; },
                  [this] { QTest::mouseClick(screen->BtContinuarMaisTarde, Qt::LeftButton); });
    showAndActivate();

    // The pass stopped without the hold being released; the destructor releases it.
    EXPECT_FALSE(screen->downloading());
    EXPECT_EQ(screen->position(), 500000);
    EXPECT_EQ(fileBytes(), data.left(500000));
    EXPECT_FALSE(api->DownloadExecutadoComSucesso);
    EXPECT_EQ(errorCode(), u"001"_s);
    EXPECT_FALSE(screen->ForcaDownload->isActive());
    EXPECT_FALSE(screen->MostraVelocidadeDownload->isActive());
    screen->tickcloseTimer();
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(DIsoTest, TheFiguresFollowEveryReadAndShowOnTheirTimers)
{
    const QByteArray data = content(3 * MiB);
    server.serve(Path, data);
    hold(MiB);
    prepare(content(10)); // a wrong MD5 keeps the figures' timers running afterwards
    QStringList midway;
    int barMidway = -1;
    duringThePass([this] { return screen->completed() == MiB; },
                  [&] {
                      barMidway = screen->ProgressBar->value();
                      screen->TempoShowTimer();
                      screen->MostraVelocidadeDownloadTimer();
                      midway << screen->Lstatus->text() << screen->lvelocidade->text()
                             << screen->ltempoEstimado->text();
                      app.clock.advance(1000); // one MiB took no time; the rest takes a second
                      server.release(Path);
                  });
    showAndActivate();

    // Worked: 1 MiB of 3 MiB is 33%.
    EXPECT_EQ(barMidway, 33);
    EXPECT_EQ(midway, (QStringList{u"Transferindo: 1 Mb de 3 Mb"_s, u"Velocidade Média: 0 Kb/s"_s,
                                   u"Tempo Estimado: 00:00:02"_s}));
    EXPECT_TRUE(screen->TempoShow->isActive());
    EXPECT_TRUE(screen->MostraVelocidadeDownload->isActive());
    screen->TempoShowTimer();
    screen->MostraVelocidadeDownloadTimer();
    EXPECT_EQ(screen->Lstatus->text(), u"Transferindo: 3 Mb de 3 Mb"_s);
    // Worked: 3 MiB within the clock's one second is 3072 Kb/s, shown with a thousands dot.
    EXPECT_EQ(screen->lvelocidade->text(), u"Velocidade Média: 3.072 Kb/s"_s);
    EXPECT_EQ(screen->ltempoEstimado->text(), u"Tempo Estimado: 00:00:00"_s);
    EXPECT_EQ(screen->ProgressBar->value(), 100);
    EXPECT_EQ(screen->position(), 0) << "a full pass leaves nothing to resume";
}

TEST_F(DIsoTest, AMissingContentLengthGivesSizeZeroAndTheDownloadStillRunsToTheEnd)
{
    const QByteArray data = content(2 * MiB + 100);
    server.serve(Path, data);
    // Chunked, so the answer carries no Content-Length and the size is taken as 0.
    server.chunked(Path);
    hold(MiB + MiB / 2);
    prepare(data);
    int barMidway = -1;
    QString statusMidway;
    duringThePass([this] { return screen->completed() == MiB + MiB / 2; },
                  [&] {
                      barMidway = screen->ProgressBar->value();
                      screen->TempoShowTimer();
                      statusMidway = screen->Lstatus->text();
                      server.release(Path);
                  });
    showAndActivate();

    EXPECT_EQ(api->ItemTotalFirmwareDownloaded, u"0"_s);
    // A size of 0 keeps the bar at 0 while the status still counts bytes: 1.5 MiB shows as "2 Mb
    // de 0 Mb".
    EXPECT_EQ(barMidway, 0);
    EXPECT_EQ(statusMidway, u"Transferindo: 2 Mb de 0 Mb"_s);
    EXPECT_EQ(fileBytes(), data);
    EXPECT_TRUE(api->DownloadExecutadoComSucesso);
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(DIsoTest, ALongerStaleFileIsCutAndVerifies)
{
    const QByteArray data = content(MiB);
    server.serve(Path, data);
    {
        QFile stale(target);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // MiB + 69993 bytes, longer than the served MiB and shifted by 7, so even its first byte
        // is wrong; the pass must cut it to size and overwrite it.
        stale.write(content(MiB + 70000).mid(7));
    }
    prepare(data, true, false);
    showAndActivate();
    EXPECT_EQ(fileBytes(), data);
    EXPECT_TRUE(api->DownloadExecutadoComSucesso);
    EXPECT_FALSE(screen->isVisible());
}

// The local file's failures, each named as it happened; every one is the failure end.
struct FileFailure
{
    const char *what;
    std::function<QString(const QString &folder)> makeTarget;
    QString message; // %1: the folder of the file
    QString log;
};

// Makes gtest print a case by its name rather than its bytes.
void PrintTo(const FileFailure &failure, std::ostream *os)
{
    *os << failure.what;
}

class DIsoFileFailure : public DIsoTest, public ::testing::WithParamInterface<FileFailure>
{
};

TEST_P(DIsoFileFailure, IsTheFailureEndAndLeavesNoPartialFile)
{
    // The full disk needs a mount, available only inside the test's own mount namespace; elsewhere
    // that case returns early.
    if (std::string(GetParam().what) == "FullDisk" && !rq::test::inOwnMountNamespace())
        return;
    server.serve(Path, content(1000));
    prepare(content(1000), false, true);
    screen->FileName = GetParam().makeTarget(api->ISODir());
    // Checked after makeTarget, so a skip raised while building the target stops the test here.
    if (IsSkipped())
        return;
    const QString folder = QFileInfo(screen->FileName).absolutePath();
    showAndActivate();

    EXPECT_FALSE(api->DownloadExecutadoComSucesso);
    EXPECT_EQ(app.modals.messages(), QStringList{GetParam().message.arg(folder)});
    EXPECT_EQ(errorCode(), u"007"_s);
    EXPECT_EQ(storedProtocol(), app.forms.Ptr->GetProtocol()) << "the row sent at the end carries it";
    EXPECT_EQ(lastAction(), u"22"_s);
    EXPECT_TRUE(
        log().endsWith(u"Exception - Problemas no download: "_s + GetParam().log.arg(folder) + u"\r\n"_s))
        << log().toStdString();
    // isSymLink is checked too, since QFileInfo::exists is false for a dangling link.
    EXPECT_FALSE(QFileInfo(screen->FileName).exists() || QFileInfo(screen->FileName).isSymLink());
    EXPECT_FALSE(api->restartSystem);
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_FALSE(anyTimerActive());
    EXPECT_FALSE(screen->downloading());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, DIsoFileFailure,
    ::testing::Values(
        FileFailure{"NoFolder", [](const QString &iso) { return iso + u"sem/pasta/Modelo40_V2.iso"_s; },
                    u"Não foi possível gravar o download em %1, favor verificar a pasta e tentar novamente"_s,
                    u"arquivo não pôde ser gravado em %1"_s},
        // A disk without room, in the test's own mount namespace.
        FileFailure{"FullDisk",
                    [](const QString &iso) {
                        rq::test::mountFullFileSystem(iso + u"cheio"_s);
                        return iso + u"cheio/Modelo40_V2.iso"_s;
                    },
                    u"Não há espaço livre no disco para o download em %1, favor liberar espaço e tentar "
                    u"novamente"_s,
                    u"disco cheio em %1"_s}),
    [](const ::testing::TestParamInfo<FileFailure> &cause) { return std::string(cause.param.what); });

TEST_F(DIsoTest, ASilentServerIsWaitedForOnItsPassAndTheFiguresComeBackWithTheBytes)
{
    const QByteArray data = content(MiB);
    // The first pass's answer breaks off; the second pass's says nothing until the test
    // lets it go, and stops once more further on.
    rq::test::SilentGet secondPass(server, Path, data, 2);
    server.cutAt(Path, {300000});
    hold(600000);
    prepare(data);
    showAndActivate();
    ASSERT_TRUE(screen->ForcaDownload->isActive());

    quint32 waitedMs = 0;
    QStringList waiting;
    QStringList back;
    // Its size asked and its transfer asked for, the second pass hears nothing: the
    // assistant's time goes on in the speed timer's half seconds until the screen says
    // it waits.
    duringThePass([&] { return server.requests(Path).size() == 4; },
                  [&] {
                      // Four requests mean the first pass's HEAD and GET plus the second pass's;
                      // the 60000 ms cap ends the loop if the waiting label never shows.
                      while (!screen->lAguardando->isVisibleTo(screen) && waitedMs < 60000) {
                          app.clock.advance(500);
                          waitedMs += 500;
                          screen->MostraVelocidadeDownloadTimer();
                      }
                      screen->TempoShowTimer();
                      waiting << screen->lAguardando->text() << screen->lvelocidade->text()
                              << screen->ltempoEstimado->text();
                      rq::test::saveScreenshot(screen, u"DIso-waiting"_s);
                      // Only now does the silent answer start sending.
                      secondPass.open();
                  });
    // 600000 is where the hold stops the second pass; by then speed and estimate must show real
    // values again.
    duringThePass([&] { return screen->completed() == 600000; },
                  [&] {
                      app.clock.advance(500);
                      screen->MostraVelocidadeDownloadTimer();
                      back << screen->lvelocidade->text() << screen->ltempoEstimado->text();
                      EXPECT_FALSE(screen->lAguardando->isVisibleTo(screen));
                      server.release(Path);
                  });
    // Starts the second pass; both polls run inside it.
    screen->ForcaDownloadTimer();

    EXPECT_GT(waitedMs, rq::core::ServerWaitAfterMs);
    EXPECT_EQ(waiting, (QStringList{u"Aguardando resposta do servidor (tentativa 2)..."_s,
                                    u"Velocidade Média: 0 Kb/s"_s, u"Tempo Estimado: --:--:--"_s}));
    ASSERT_EQ(back.size(), 2);
    EXPECT_NE(back[0], u"Velocidade Média: 0 Kb/s"_s);
    EXPECT_FALSE(back[1].contains(u"--"_s)) << back[1].toStdString();
    EXPECT_EQ(fileBytes(), data);
    EXPECT_TRUE(api->DownloadExecutadoComSucesso);
    // Runs the closing step at once, so the screen closes before the fixture hides it.
    screen->fechaformTimer();
}
