// The two real programs, installed in a test world under a real X server, through a
// whole self-update round: the assistant finds a newer archive at the maker, downloads
// it and hands over; the self-updater installs it, records its version and starts the
// assistant again, which then finds nothing newer; its close button ends the run and
// sends the reports.

#include "platform/process.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "rq_settings.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/core/endpoints.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/rar4writer.h"
#include "tests/support/testworld.h"
#include "tools/demoserver/demoserver.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAssistant = u"RaverizivaQuelmora.exe"_s;

// The programs are real and run on their own: what the test waits for is something they
// do, checked every 100 ms. A round takes seconds, but a loaded machine can stretch any
// one step far beyond that, so no step has a limit of its own: together they have what
// is left of the round's time, which stays below the test's timeout.
QDeadlineTimer roundTime(std::chrono::minutes(5));

bool eventually(const std::function<bool()> &done)
{
    while (!done()) {
        if (roundTime.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

QString xdotool(const QStringList &arguments)
{
    rq::Process tool = rq::Process::startWithOutput(rq::StartInfo::withArguments(u"xdotool"_s, arguments));
    QString out;
    tool.readOutput([&](const QString &piece) { out += piece; });
    return out.trimmed();
}

// The visible window whose whole title is `title`, or empty.
QString window(const QString &title)
{
    return xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^"_s + title + u"$"_s})
        .section(u'\n', 0, 0);
}

void click(const QString &windowId, int x, int y)
{
    xdotool({u"mousemove"_s, u"--window"_s, windowId, QString::number(x), QString::number(y), u"click"_s,
             u"1"_s});
}

int assistantsRunning(const QString &programFolder)
{
    int count = 0;
    for (const rq::ProcessInfo &process : rq::processesNamed(kAssistant)) {
        if (process.exePath.startsWith(programFolder))
            ++count;
    }
    return count;
}

void install(const QString &from, const QString &to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
    QFile::setPermissions(to, QFile::permissions(from));
}

QDateTime modified(const QString &file)
{
    return QFileInfo(file).lastModified();
}

} // namespace

TEST(RoundTrip, TheRealProgramsUpdateTheAssistantAndComeBack)
{
    rq::test::TestWorld world;
    world.setSerialNumber(u"SN-ROUNDTRIP"_s);
    const QString program = world.programFiles() + u"/RaverizivaQuelmora/"_s;
    const QString data = world.localAppData() + u"/RaverizivaQuelmora/"_s;
    const QString work = world.temp() + u"/SN-ROUNDTRIP/"_s;
    QDir().mkpath(program + u"fonts"_s);
    QDir().mkpath(data);
    install(QStringLiteral(RQ_ASSISTANT_PROGRAM), program + kAssistant);
    install(QStringLiteral(RQ_RENVOLT_PROGRAM), program + u"Renvolt.exe"_s);
    install(QStringLiteral(RQ_UNRAR_LIBRARY), program + u"libunrar.so"_s);
    for (const QString &font : {u"/usr/share/fonts/truetype/lato/Lato-Light.ttf"_s,
                                u"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"_s})
        QFile::copy(font, program + u"fonts/"_s + QFileInfo(font).fileName());
    for (const QString &db : {Tdm::CatalogueFileName, Tdm::ReportFileName})
        install(qEnvironmentVariable("RQ_BUILD_DIR") + u"/catalogue/"_s + db, data + db);
    rq::test::installSystemTools(world);

    // The maker, offering one newer archive of the assistant, on free ports: the build's
    // are those of the demo installation, which may be open beside the test. The world
    // points the programs at it.
    const QString www = world.folder() + u"/www"_s;
    rq::test::Rar4Writer()
        .file("Leia-me.txt", "Atualizado pelo teste.")
        .write(www + u"/quelmora/updates/roundtrip.qelr"_s);
    rq::demo::DemoServer maker({www, world.folder() + u"/state"_s});
    world.env().set(rq::core::MakerPortVariable, QString::number(maker.httpsPort()));
    world.env().set(rq::core::GeolocationPortVariable, QString::number(maker.geolocationPort()));
    rq::test::TestWorld::writeFile(maker.updateListFile(), "roundtrip.qelr,1001,0,\r\n");
    QDir().mkpath(program + u"ca"_s);
    install(maker.caFile(), program + QString::fromUtf8(rq::settings::trustedCa));

    rq::Process first = rq::Process::start(rq::StartInfo(program + kAssistant, QString(), program));
    ASSERT_TRUE(first.started()) << first.startError().toStdString();

    // The hand-over's message; its button sends the assistant away.
    const QString dialogTitle = u"Zividezezu Davuvoduvev Quelmora"_s;
    QString dialog;
    ASSERT_TRUE(eventually([&] { return !(dialog = window(dialogTitle)).isEmpty(); }))
        << "the hand-over message did not come";
    ASSERT_TRUE(QFile::exists(work + u"roundtrip.qelr"_s)) << "the archive is downloaded first";
    click(dialog, 290 + 56, 391 + 12);

    ASSERT_TRUE(eventually([&] { return first.exitCode() != rq::StillActive; }))
        << "the assistant did not end";
    ASSERT_TRUE(eventually([&] { return QFile::exists(program + u"Leia-me.txt"_s); }))
        << "nothing was installed";
    const auto recorded = [] {
        rq::Registry versions;
        return versions.openKey(u"SOFTWARE\\RaverizivaQuelmora\\UpdateVersions"_s, false)
                   ? versions.readString(u"roundtrip"_s)
                   : QString();
    };
    EXPECT_TRUE(eventually([&] { return recorded() == u"1001"_s; })) << "the version was not recorded";

    // The assistant comes back, asks again and finds nothing newer: no new list, no
    // second hand-over; its reply file is rewritten and it stays at the wizard.
    const QString replyFile = work + u"RaverizivaQuelmora"_s;
    const QDateTime firstReply = modified(replyFile);
    const QDateTime listWritten = modified(data + u"Softwareupdate.qel"_s);
    QString main;
    ASSERT_TRUE(eventually([&] { return !(main = window(u"Devoriduru Quelmora"_s)).isEmpty(); }))
        << "the assistant did not come back";
    ASSERT_TRUE(eventually([&] { return modified(replyFile) > firstReply; }))
        << "the second check did not run";
    EXPECT_EQ(modified(data + u"Softwareupdate.qel"_s), listWritten);
    EXPECT_EQ(assistantsRunning(program), 1);

    // A second start while it runs says so and ends, touching nothing of the first: not
    // the flashing tool that runs from its tool folder, not its work folder.
    rq::test::FakeTool tool(work + u"SoftRewriters"_s, u"CmdDloader.exe"_s);
    tool.waitForFile(world.folder() + u"/never"_s, 600000);
    rq::Process flashing =
        rq::Process::start(rq::StartInfo(tool.path(), QString(), work + u"SoftRewriters"_s));
    ASSERT_TRUE(flashing.started());
    const QStringList workBefore = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QDateTime replyBefore = modified(replyFile);
    rq::Process second = rq::Process::start(rq::StartInfo(program + kAssistant, QString(), program));
    ASSERT_TRUE(second.started()) << second.startError().toStdString();
    QString refusal;
    ASSERT_TRUE(eventually([&] { return !(refusal = window(u"RaverizivaQuelmora"_s)).isEmpty(); }))
        << "the second start said nothing";
    xdotool({u"key"_s, u"--window"_s, refusal, u"Return"_s});
    ASSERT_TRUE(eventually([&] { return second.exitCode() != rq::StillActive; }))
        << "the second start did not end";
    EXPECT_EQ(flashing.exitCode(), rq::StillActive) << "the first run's tool was ended";
    EXPECT_TRUE(QFile::exists(tool.path()));
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), workBefore);
    EXPECT_EQ(modified(replyFile), replyBefore);
    EXPECT_EQ(assistantsRunning(program), 1);

    // The close button: closing screen, both runs' reports sent, the work folder gone.
    click(main, 982 + 16, 2 + 16);
    ASSERT_TRUE(eventually([&] { return assistantsRunning(program) == 0; })) << "the run did not end";
    EXPECT_FALSE(QDir(work).exists());
    EXPECT_EQ(maker.storedRows().size(), 2);
}
