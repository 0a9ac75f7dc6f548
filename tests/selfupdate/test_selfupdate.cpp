/*
 * Drives the self-update screen against a local demo server. UpdateWorld builds an assistant test
 * world whose endpoints point at that server. offer() writes the list the server answers with and
 * the versions recorded in the registry, starts the app and keeps its TUAPI. The tests then call
 * CheckRenvolt or updaterTimer and inspect what was chosen, fetched and written. Archives come
 * from the www folder, or from a second TestServer once downloadFrom has merged both CA files into
 * one trust file.
 */
#include "platform/registry.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/modalform.h"
#include "system/selfupdate/UupdateSystem.h"
#include "system/startup/FormShow.h"
#include "system/startup/uprincipal.h"
#include "system/wizard/uwelcomemessagge.h"
#include "tests/support/assistant.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/labeltexts.h"
#include "tests/support/testserver.h"
#include "tools/demoserver/demoserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using rq::demo::DemoServer;
using rq::test::Assistant;

namespace {

const QString kNoServer = u"Não foi possível se comunicar com o servidor de atualização"_s;

// The assistant in a test world whose maker is the demo server.
struct UpdateWorld
{
    UpdateWorld()
    {
        // The "no work folder" failure case clears this serial number, so the work folder depends
        // on it.
        app.world.setSerialNumber(u"SN-UPD"_s);
        app.forms.endpoints = server.endpoints();
        // This is a port nothing listens on, so geolocation requests get no answer from any
        // outside host.
        app.forms.endpoints.geolocationHost = u"127.0.0.1:%1"_s.arg(rq::test::closedPort());
    }

    // The maker lists these lines; the recorded versions are `recorded`.
    void offer(const QByteArray &reply, const QList<std::pair<QString, QString>> &recorded = {})
    {
        // The reply is written before start, into the file the demo server answers from. Each line
        // holds a name, a version and two more fields.
        rq::test::TestWorld::writeFile(server.updateListFile(), reply);
        rq::Registry reg;
        // Each recorded pair becomes a string value under this key, named after the archive and
        // holding its version.
        reg.openKey(u"SOFTWARE\\RaverizivaQuelmora\\UpdateVersions"_s, true);
        for (const auto &[name, version] : recorded)
            reg.writeString(name, version);
        app.start();
        // A failed ASSERT here only leaves offer, so api stays null while the calling test goes
        // on.
        ASSERT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
        api = app.forms.UAPI;
    }

    void serveArchive(const QString &name, const QByteArray &content)
    {
        // Files under www/quelmora/updates are what the demo server hands out as archives.
        rq::test::TestWorld::writeFile(www + u"/quelmora/updates/"_s + name, content);
    }

    // The archives come from `downloads` instead of the demo server, which still lists them.
    void downloadFrom(const rq::test::TestServer &downloads)
    {
        // Both CAs go into one file so the client trusts the demo server and the downloads server
        // at once.
        const QString bothCas = app.world.folder() + u"/cas.pem"_s;
        QFile demoCa(server.caFile()), downloadsCa(downloads.caFile());
        ASSERT_TRUE(demoCa.open(QIODevice::ReadOnly) && downloadsCa.open(QIODevice::ReadOnly));
        rq::test::TestWorld::writeFile(bothCas, demoCa.readAll() + downloadsCa.readAll());
        app.forms.endpoints.downloadServer = downloads.url(QString());
        app.forms.endpoints.trustedCa = bothCas;
    }

    QString updateList() const
    {
        // An absent file reads as empty text, so any comparison with an expected list then fails.
        QFile file(api->dataDir() + u"Softwareupdate.qel"_s);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    Assistant app;
    QString www = app.world.folder() + u"/www"_s;
    // A key of the test's own: the maker answers only the key the endpoints carry.
    DemoServer server{[this] {
        rq::demo::DemoServerOptions options(www, app.world.folder() + u"/state"_s);
        options.webServiceKey = u"chave-da-atualizacao"_s;
        return options;
    }()};
    // It stays null until offer has started the assistant without errors.
    TUAPI *api = nullptr;
};

// Each test gets a fresh UpdateWorld, and so its own folder and server.
class SelfUpdate : public ::testing::Test, public UpdateWorld
{
};

} // namespace

TEST_F(SelfUpdate, TheVersionRule)
{
    // These are the UpdateCheck cases with a base of 1000. a999 and c1000 have no record and are
    // not above the base. b999 stays out despite its record of 1. d1000 beats 999 and f1200 beats
    // 1100. e1200 and G.QELR equal their records. That leaves d1000 and f1200.
    offer("a999.qelr,999,0,\r\n"
          "b999.qelr,999,0,\r\n"
          "c1000.qelr,1000,0,\r\n"
          "d1000.qelr,1000,0,\r\n"
          "e1200.qelr,1200,0,\r\n"
          "f1200.qelr,1200,0,\r\n"
          "G.QELR,1001,0,\r\n",
          {{u"b999"_s, u"1"_s},
           {u"d1000"_s, u"999"_s},
           {u"e1200"_s, u"1200"_s},
           {u"f1200"_s, u"1100"_s},
           {u"G.QELR"_s, u"1001"_s}});
    EXPECT_TRUE(api->CheckRenvolt());
    EXPECT_EQ(app.forms.UpdateSystem->aUrl, (QStringList{api->UrlServerUpdate() + u"d1000.qelr"_s,
                                                         api->UrlServerUpdate() + u"f1200.qelr"_s}));
    EXPECT_EQ(app.forms.UpdateSystem->aLocalSalvar, (QStringList{api->hiddenDir(), api->hiddenDir()}));
    // Each kept line is rewritten as name, third field, fourth field, version:
    // "d1000.qelr,1000,0," becomes "d1000.qelr,0,,1000".
    EXPECT_EQ(updateList(), u"d1000.qelr,0,,1000\r\nf1200.qelr,0,,1200\r\n"_s);
}

TEST_F(SelfUpdate, ALineWithOnlyANameAndAVersion)
{
    // A line without the two trailing fields still counts, and the missing fields come out as
    // empty strings below.
    offer("core.qelr,1001\r\n");
    EXPECT_TRUE(api->CheckRenvolt());
    EXPECT_EQ(api->UpdateSystemSavePlace, QStringList{QString()});
    EXPECT_EQ(api->UpdateSystemExtractDir, QStringList{QString()});
    EXPECT_EQ(updateList(), u"core.qelr,,,1001\r\n"_s);
    // The reply stays in the work folder, named after the program without ".exe".
    EXPECT_TRUE(QFile::exists(api->hiddenDir() + u"test_selfupdate"_s));
}

TEST_F(SelfUpdate, NothingOfferedLeadsToTheWelcomePageWithoutAMessage)
{
    offer("");
    app.forms.UpdateSystem->updaterTimer();
    EXPECT_TRUE(app.modals.messages().isEmpty());
    EXPECT_EQ(app.forms.fp->Fs->atual, app.forms.FWCmsg);
    EXPECT_FALSE(QFile::exists(api->dataDir() + u"Softwareupdate.qel"_s));
    app.forms.UpdateSystem->updaterTimer(); // the check runs once per process
    // Neither call left a row in the demo server's store.
    EXPECT_EQ(server.storedRows().size(), 0);
}

// This is a plain TEST that builds its own UpdateWorld per case, since each case must arrange a
// fresh world before start.
TEST(SelfUpdateFailure, AFailedExchangeSaysSoAndGoesToTheWelcomePage)
{
    struct Case
    {
        const char *name;
        std::function<void(UpdateWorld &)> arrange;
    };
    const Case cases[] = {
        {"the service faults",
         [](UpdateWorld &t) { t.server.setAnswer(u"ReturnUpdate"_s, DemoServer::Answer::SoapFault); }},
        {"a version that is no number",
         [](UpdateWorld &t) {
             rq::test::TestWorld::writeFile(t.server.updateListFile(), "core.qelr,mil,0,\r\n");
         }},
        {"no work folder", [](UpdateWorld &t) { t.app.world.setSerialNumber(QString()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWorld t;
        c.arrange(t);
        // start is called directly because offer would overwrite the list the second case wrote
        // and would assert that start reported no errors.
        t.app.start();
        t.app.forms.UpdateSystem->updaterTimer();
        EXPECT_EQ(t.app.modals.messages(), QStringList{kNoServer});
        EXPECT_EQ(t.app.forms.fp->Fs->atual, t.app.forms.FWCmsg);
        EXPECT_FALSE(QFile::exists(t.app.forms.UAPI->dataDir() + u"Softwareupdate.qel"_s));
        // A failure must not end the application the way the hand-over does.
        EXPECT_FALSE(rq::gui::applicationTerminated());
    }
}

TEST_F(SelfUpdate, NewerArchivesAreDownloadedAndTheSelfUpdaterTakesOver)
{
    // Stands in for the self-updater in the program folder; its runs record how it was launched.
    rq::test::FakeTool renvolt(app.programDir(), u"Renvolt.exe"_s);
    // The archive is served under a lowercase name while the list offers "Vexlan Core.qelr", and
    // the saved file keeps the listed name.
    serveArchive(u"vexlan core.qelr"_s, "core archive");
    serveArchive(u"fonts.qelr"_s, "fonts archive");
    offer("Vexlan Core.qelr,1010,0,bin\r\nfonts.qelr,1002,1,\r\n");
    app.forms.fp->show();
    QString shownMessage;
    // Answers each modal with OK and keeps the first message's text.
    app.modals.answerWith([&](QWidget *) {
        shownMessage = app.modals.messages().value(0);
        return int(rq::gui::mrOk);
    });
    app.forms.UpdateSystem->updaterTimer();
    rq::test::saveScreenshot(app.forms.fp, u"selfupdate-handover"_s);

    EXPECT_EQ(shownMessage, u"O sistema vai reiniciar para instalar as atualizações"_s);
    QFile core(api->hiddenDir() + u"Vexlan Core.qelr"_s);
    ASSERT_TRUE(core.open(QIODevice::ReadOnly)) << "saved under its name, blank included";
    EXPECT_EQ(core.readAll(), QByteArray("core archive"));
    EXPECT_TRUE(QFile::exists(api->hiddenDir() + u"fonts.qelr"_s));
    // The fonts line keeps its 1 and the core line its bin in the rewritten list.
    EXPECT_EQ(updateList(), u"Vexlan Core.qelr,0,bin,1010\r\nfonts.qelr,1,,1002\r\n"_s);
    EXPECT_EQ(app.forms.UpdateSystem->AbProgress->value(), 2);

    QElapsedTimer timer; // the self-updater is a real program
    timer.start();
    // Polls in 10 ms steps, running events, until the fake tool records a run or EventWaitMs
    // passes.
    while (renvolt.runs().isEmpty() && timer.elapsed() < rq::test::EventWaitMs)
        QTest::qWait(10);
    ASSERT_EQ(renvolt.runs().size(), 1);
    EXPECT_EQ(renvolt.runs()[0].windowState, u"hidden"_s);
    EXPECT_EQ(QDir(renvolt.runs()[0].workingDir).canonicalPath(), QDir(app.programDir()).canonicalPath());
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_TRUE(QDir(api->hiddenDir()).exists()) << "the work folder stays for the self-updater";
    EXPECT_TRUE(server.storedRows().isEmpty()) << "no report is sent at the hand-over";
}

TEST_F(SelfUpdate, AnArchiveOfUnknownSizeReadsAHundredPercentWhileItArrives)
{
    // The archive comes from a server that stops halfway until the test lets it go on:
    // whatever the label reads before that, it reads while the archive is arriving at
    // 0 %.
    rq::test::FakeTool renvolt(app.programDir(), u"Renvolt.exe"_s);
    rq::test::TestServer downloads;
    const QString path = u"/quelmora/updates/core.qelr"_s;
    // The 64 KiB archive goes out chunked, so with no declared size, and stops after 32 KiB until
    // release.
    downloads.serve(path, QByteArray(64 * 1024, 'r'));
    downloads.chunked(path);
    downloads.holdAt(path, 32 * 1024);
    downloadFrom(downloads);
    offer("core.qelr,1010,0,\r\n");
    app.forms.fp->show();
    TUpdateSystem *screen = app.forms.UpdateSystem;

    // Records every text the progress label takes on, for the exact sequence checked below.
    rq::test::LabelTexts texts({screen->ProgressoItem});
    bool released = false;
    bool hundredHalfway = false;
    QElapsedTimer held; // a way out should the label never read it
    held.start();
    QTimer look;
    // This fires every 5 ms while updaterTimer keeps events turning. It releases the archive once
    // the label reads 100%, or after 5000 ms so the test cannot hang.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (released)
            return;
        hundredHalfway = screen->ProgressoItem->text() == u"Progresso: 100%"_s;
        if (hundredHalfway || held.elapsed() > 5000) {
            downloads.release(path);
            released = true;
        }
    });
    look.start(5);
    screen->updaterTimer();

    EXPECT_TRUE(hundredHalfway) << texts.of(screen->ProgressoItem).join(u'|').toStdString();
    // Only two texts ever appear: 0% at the start and 100% from then on.
    EXPECT_EQ(texts.of(screen->ProgressoItem), (QStringList{u"Progresso: 0%"_s, u"Progresso: 100%"_s}));
    QFile archive(api->hiddenDir() + u"core.qelr"_s);
    EXPECT_EQ(archive.size(), 64 * 1024);
}

TEST_F(SelfUpdate, TheScreenStaysAliveWhileTheArchivesServerHasNotAnsweredYet)
{
    // The server takes the request and says nothing until the test, called by the
    // window's timer meanwhile, lets it answer: the archive then comes on its first try.
    rq::test::FakeTool renvolt(app.programDir(), u"Renvolt.exe"_s);
    rq::test::TestServer downloads;
    const QString path = u"/quelmora/updates/core.qelr"_s;
    rq::test::SilentGet silent(downloads, path, "core archive", 1);
    downloadFrom(downloads);
    offer("core.qelr,1010,0,\r\n");
    // Only a frozen window waits this out, and its second try then fetches the archive.
    app.forms.endpoints.limits.silence = std::chrono::seconds(10);
    app.forms.fp->show();

    bool answered = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // Opens once, as soon as the first request has arrived.
        if (!answered && downloads.requests(path).size() == 1) {
            silent.open();
            answered = true;
        }
    });
    look.start(5);
    app.forms.UpdateSystem->updaterTimer();

    EXPECT_TRUE(answered);
    // There is still only one request, so the download waited rather than trying again.
    EXPECT_EQ(downloads.requests(path).size(), 1);
    QFile archive(api->hiddenDir() + u"core.qelr"_s);
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    EXPECT_EQ(archive.readAll(), QByteArray("core archive"));
}
