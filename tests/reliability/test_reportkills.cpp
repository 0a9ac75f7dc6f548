// The assistant as a real program in a test world, against a maker server of the test's
// own, killed with SIGKILL at moments chosen from the printed seed: at any time of its
// start-up (the report row is inserted there), inside the upload at the end of a run
// (as a row reaches the server, or a little after), and while it downloads an
// update. After every kill the report database opens and reads, and every row it marks
// sent is one the server stored; the next run, ended normally, sends every row left
// unsent, however many killed runs came before it. A run ends by itself at the welcome
// page, as the close button would end it.
//
// RQ_TEST_KILLS sets the number of kills: 50 unless told (about 80 s), more by hand.

#include "platform/dataset.h"
#include "platform/process.h"
#include "rq_settings.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/core/endpoints.h"
#include "system/controller/core/worldrun.h"
#include "tests/reliability/seed.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"
#include "tools/demoserver/demoserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAssistant = u"RaverizivaQuelmora.exe"_s;

void install(const QString &from, const QString &to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
    QFile::setPermissions(to, QFile::permissions(from));
}

struct StoredRow
{
    QString pcname;
    QString sent;
};

class ReportKills : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        world.setSerialNumber(u"SN-KILLS"_s); // the name of the work folder
        QDir().mkpath(program + u"fonts"_s);
        QDir().mkpath(data);
        install(QStringLiteral(RQ_ASSISTANT_PROGRAM), program + kAssistant);
        for (const QString &font : {u"/usr/share/fonts/truetype/lato/Lato-Light.ttf"_s,
                                    u"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"_s})
            QFile::copy(font, program + u"fonts/"_s + QFileInfo(font).fileName());
        for (const QString &db : {Tdm::CatalogueFileName, Tdm::ReportFileName})
            install(qEnvironmentVariable("RQ_BUILD_DIR") + u"/catalogue/"_s + db, data + db);
        rq::test::installSystemTools(world);

        // An update archive large enough for its download to take a while.
        QDir().mkpath(www + u"/quelmora/updates"_s);
        QFile archive(www + u"/quelmora/updates/grande.qelr"_s);
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        archive.write(QByteArray(24 << 20, 'q'));
        archive.close();

        rq::demo::DemoServerOptions options(www, world.folder() + u"/state"_s);
        options.beforeCall = [this](const QString &operation) {
            std::function<bool(const QString &)> hook;
            {
                std::lock_guard lock(hookMutex);
                hook = onCall;
            }
            return !hook || hook(operation);
        };
        options.beforeDownload = [this](const QString &path) {
            std::function<bool(const QString &)> hook;
            {
                std::lock_guard lock(hookMutex);
                hook = onCall;
            }
            if (hook)
                hook(path);
        };
        maker = std::make_unique<rq::demo::DemoServer>(options);
        world.env().set(rq::core::MakerPortVariable, QString::number(maker->httpsPort()));
        world.env().set(rq::core::GeolocationPortVariable, QString::number(maker->geolocationPort()));
        world.env().set(rq::core::EndAtWelcomeVariable, u"1"_s);
        QDir().mkpath(program + u"ca"_s);
        install(maker->caFile(), program + QString::fromUtf8(rq::settings::trustedCa));
    }

    // Called with every call the maker receives (the operation) and every download (the
    // path); false drops a call.
    void setHook(std::function<bool(const QString &)> hook)
    {
        std::lock_guard lock(hookMutex);
        onCall = std::move(hook);
    }

    // Every run's row names the run: the computer name is the run's own.
    rq::Process startRun()
    {
        world.setComputerName(u"RUN-%1"_s.arg(++runs));
        rq::Process run = rq::Process::start(rq::StartInfo(program + kAssistant, QString(), program));
        EXPECT_TRUE(run.started()) << run.startError().toStdString();
        return run;
    }

    // The rows as the next run finds them; the database must open and read whole.
    QList<StoredRow> rows()
    {
        rq::db::Connection db;
        db.SetConnectionString(Tdm::ConnectionString(data, Tdm::ReportFileName));
        QList<StoredRow> result;
        try {
            db.Open();
            rq::db::Query check(db, u"check"_s);
            check.SetSQL(u"PRAGMA integrity_check"_s);
            check.Open();
            EXPECT_EQ(check.FieldByName(check.FieldNames().constFirst()).AsString(), u"ok"_s);
            rq::db::Query all(db, u"all"_s);
            all.SetSQL(u"select pcname, LogEnviadoServer from systemlog order by id"_s);
            all.Open();
            for (all.First(); !all.Eof(); all.Next())
                result.append({all.FieldByName(u"pcname"_s).AsString(),
                               all.FieldByName(u"LogEnviadoServer"_s).AsString()});
        } catch (const std::exception &error) {
            ADD_FAILURE() << "the report database does not read: " << error.what();
        }
        return result;
    }

    QSet<QString> storedByServer() const
    {
        QSet<QString> names;
        for (const auto &row : maker->storedRows())
            names.insert(row.pcname);
        return names;
    }

    // No row is marked sent that the server did not store.
    void expectSentRowsStored(const QList<StoredRow> &now)
    {
        const QSet<QString> stored = storedByServer();
        for (const StoredRow &row : now) {
            EXPECT_TRUE(row.sent == u"N"_s || row.sent == u"S"_s) << row.pcname.toStdString();
            if (row.sent == u"S"_s) {
                EXPECT_TRUE(stored.contains(row.pcname))
                    << row.pcname.toStdString() << " marked sent, not stored";
            }
        }
    }

    // A run ended normally: its own row and every row left before it are sent.
    void normalRun()
    {
        rq::Process run = startRun();
        EXPECT_EQ(run.waitForExit(), 0u);
        const QList<StoredRow> now = rows();
        expectSentRowsStored(now);
        for (const StoredRow &row : now)
            EXPECT_EQ(row.sent, u"S"_s) << row.pcname.toStdString() << " left unsent by a normal run";
        ASSERT_FALSE(now.isEmpty());
        EXPECT_EQ(now.last().pcname, u"RUN-%1"_s.arg(runs));
    }

    rq::test::TestWorld world;
    const QString program = world.programFiles() + u"/RaverizivaQuelmora/"_s;
    const QString data = world.localAppData() + u"/RaverizivaQuelmora/"_s;
    const QString www = world.folder() + u"/www"_s;
    std::mutex hookMutex;
    std::function<bool(const QString &)> onCall;
    std::unique_ptr<rq::demo::DemoServer> maker;
    int runs = 0;
};

enum class Moment { StartUp, RowWrite, RowArrives, AfterRow, Download };

const char *name(Moment moment)
{
    switch (moment) {
    case Moment::StartUp:
        return "start-up";
    case Moment::RowWrite:
        return "while the report database is written";
    case Moment::RowArrives:
        return "upload, as a row reaches the server";
    case Moment::AfterRow:
        return "upload, a little after a row reached the server";
    case Moment::Download:
        return "update download";
    }
    return "";
}

// One killed run's moment, shared with the server's threads, which may still hold it
// after the run is over.
struct Plan
{
    Moment moment = Moment::StartUp;
    int call = 1; // which upload call, for the upload's moments
    std::atomic<qint64> pid{0};
    std::atomic<int> calls{0};
    std::atomic<bool> reached{false};
};

} // namespace

TEST_F(ReportKills, KilledAtAnyMomentNoRowIsMarkedSentUnstoredAndTheNextRunSendsTheRest)
{
    const std::uint32_t seed = rq::test::testSeed();
    std::mt19937 random(seed);
    bool ok = false;
    int kills = qEnvironmentVariable("RQ_TEST_KILLS").toInt(&ok);
    if (!ok || kills <= 0)
        kills = 50;

    // The first run, ended normally, times the start-up: from the start to the update
    // check, which comes after the report row is inserted.
    QElapsedTimer sinceStart;
    std::atomic<qint64> updateCheckAt{-1};
    setHook([&](const QString &operation) {
        if (operation == u"ReturnUpdate"_s)
            updateCheckAt = sinceStart.elapsed();
        return true;
    });
    sinceStart.start();
    normalRun();
    ASSERT_GT(updateCheckAt.load(), 0);
    const qint64 startUpMs = updateCheckAt.load() + 50;
    const QString journal = data + Tdm::ReportFileName + u"-journal"_s;
    int hotJournals = 0; // kills that left a change half made
    int downloads = 0, downloadsCut = 0;

    for (int kill = 0; kill < kills; ++kill) {
        const auto moment = Moment(std::uniform_int_distribution<int>(0, 4)(random));
        const QList<StoredRow> before = rows();
        const int unsent = int(
            std::count_if(before.begin(), before.end(), [](const StoredRow &r) { return r.sent == u"N"_s; }));
        // Which call of the upload: each run sends the rows left before it and its own.
        const int call = std::uniform_int_distribution<int>(1, unsent + 1)(random);
        const int delayUs = std::uniform_int_distribution<int>(0, 4000)(random);
        const qint64 startUpDelayMs = std::uniform_int_distribution<qint64>(0, startUpMs)(random);
        // The archive takes some 50 ms to arrive.
        const int downloadDelayUs = std::uniform_int_distribution<int>(0, 50000)(random);
        const int write = std::uniform_int_distribution<int>(1, unsent + 2)(random);
        SCOPED_TRACE(::testing::Message()
                     << "kill " << kill + 1 << " of run " << runs + 1 << ": " << name(moment));

        if (moment == Moment::Download)
            rq::test::TestWorld::writeFile(maker->updateListFile(), "grande.qelr,1001,0,\r\n");
        const auto plan = std::make_shared<Plan>();
        plan->moment = moment;
        plan->call = call;
        setHook([plan](const QString &operation) {
            const bool upload = operation == u"RecebeSystemLog"_s;
            if (upload && ++plan->calls == plan->call && plan->moment == Moment::RowArrives) {
                // The program is gone before the row is stored, which it never is.
                if (const qint64 pid = plan->pid; pid > 0)
                    ::kill(pid_t(pid), SIGKILL);
                plan->reached = true;
                return false;
            }
            if ((upload && plan->calls == plan->call) ||
                (operation.endsWith(u"/grande.qelr"_s) && plan->moment == Moment::Download))
                plan->reached = true;
            return true;
        });
        rq::Process run = startRun();
        plan->pid = run.pid();
        QElapsedTimer timer;
        timer.start();
        if (moment == Moment::StartUp) {
            while (timer.elapsed() < startUpDelayMs && run.exitCode() == rq::StillActive)
                QThread::usleep(200);
        } else if (moment == Moment::RowWrite) {
            // The journal is there only while a statement changes the file: the
            // `write`-th change of the run (the insert first, then the marks of the
            // upload) is killed as soon as it is seen.
            int seen = 0;
            bool was = false;
            while (seen < write && run.exitCode() == rq::StillActive) {
                const bool is = QFileInfo::exists(journal);
                seen += is && !was;
                was = is;
            }
        } else {
            while (!plan->reached && run.exitCode() == rq::StillActive && timer.elapsed() < 60000)
                QThread::usleep(100);
            EXPECT_TRUE(plan->reached) << "the run did not reach the moment";
            QElapsedTimer after;
            after.start();
            const qint64 waitNs = (moment == Moment::Download ? downloadDelayUs : delayUs) * 1000ll;
            while (after.nsecsElapsed() < waitNs) {
            }
        }
        // Only a program not reaped yet: a pid reaped is free for another process.
        if (run.exitCode() == rq::StillActive)
            ::kill(pid_t(run.pid()), SIGKILL);
        run.waitForExit();
        setHook({});
        hotJournals += QFileInfo::exists(journal);
        if (moment == Moment::Download) {
            ++downloads;
            downloadsCut += !QFileInfo::exists(world.temp() + u"/SN-KILLS/grande.qelr"_s);
        }
        QFile::remove(maker->updateListFile());

        expectSentRowsStored(rows());
        // Now and then a few killed runs one after the other, so that an upload has
        // several rows to send and a kill can land between two of them.
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0)
            normalRun();
        if (HasFailure())
            break;
    }
    normalRun();
    std::printf("%d kills: %d in the middle of a change of the report, %d of %d at the update download "
                "before the archive was in; %d runs, %lld rows stored by the server\n",
                kills, hotJournals, downloadsCut, downloads, runs,
                static_cast<long long>(maker->storedRows().size()));
}
