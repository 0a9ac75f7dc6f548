/*
 * Exercises the controller's service object, reached through app.forms.UAPI, against a simulated
 * world: local HTTP and HTTPS servers, fake tools that run as real processes and record each run,
 * plugged USB devices and disks, and a controllable clock. Each test sets up its stubs, calls one
 * group of controller methods, and checks both the result and what the stubs saw, such as requests
 * served, tool runs with their arguments and window state, or files left on disk. The Services
 * fixture starts a fresh Assistant for every test. It fails at once if the start logged errors.
 * waitForRuns polls because the runs are written by other processes.
 */
#include "platform/errors.h"
#include "platform/processes.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/uVxUtil.h"
#include "system/dialogs/Umsgform.h"
#include "system/dialogs/uformEncerrando.h"
#include "system/downloads/core/downloadfailure.h"
#include "system/gui/application.h"
#include "tests/support/assistant.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/rawserver.h"
#include "tests/support/testserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::test::Assistant;
using rq::test::FakeTool;
using rq::test::TestServer;

namespace {

// Waits (really: the tools are real processes) until a recording tool has run `count` times.
bool waitForRuns(const FakeTool &tool, int count)
{
    // The timer bounds the poll by rq::test::EventWaitMs, so a tool that never runs fails the test
    // instead of hanging it.
    QElapsedTimer timer;
    timer.start();
    while (tool.runs().size() < count && timer.elapsed() < rq::test::EventWaitMs)
        QTest::qWait(10);
    // The count is read again because the loop also ends on time-out; the result is true only when
    // at least count runs were recorded.
    return tool.runs().size() >= count;
}

// Each test gets its own Assistant; api is valid only after SetUp has passed its assertions.
class Services : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app.world.setSerialNumber(u"SN-42"_s);
        app.start();
        api = app.forms.UAPI;
        ASSERT_NE(api, nullptr);
        // The joined error texts are printed on failure, so a broken start shows its cause instead
        // of a bare assertion.
        ASSERT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
    }

    // The fake taskkill.exe is placed here, inside the world's Windows folder, where
    // RecursiveDelete's tool ending runs it.
    QString system32() const { return app.world.windowsFolder() + u"/system32"_s; }

    Assistant app;
    TUAPI *api = nullptr;
};

} // namespace

// A bare host:port and an upper-case scheme both reach the plain server. Over HTTPS only a direct
// 200 counts: 302, 301, 404 and 500 all give false.
TEST_F(Services, CheckUrlAddsTheSchemeAndAcceptsOnly200)
{
    TestServer plain(TestServer::Http);
    plain.serve(u"/img/a.jpg"_s, "jpeg");
    EXPECT_TRUE(api->CheckUrl(u"127.0.0.1:%1/img/a.jpg"_s.arg(plain.port())));
    EXPECT_TRUE(api->CheckUrl(u"HTTP://127.0.0.1:%1/img/a.jpg"_s.arg(plain.port())));
    // Two requests show that both spellings of the URL were sent, and the check uses GET.
    ASSERT_EQ(plain.requests().size(), 2);
    EXPECT_EQ(plain.requests()[0].method, QByteArray("GET"));

    TestServer server;
    // Trusting the test server's own CA lets its certificate pass; the last step clears it again.
    app.forms.endpoints.trustedCa = server.caFile();
    server.serve(u"/ok"_s, "x");
    server.redirect(u"/found"_s, u"/ok"_s, 302);
    server.redirect(u"/moved"_s, u"/ok"_s, 301);
    server.respond(u"/error"_s, 500);
    // The two redirects point at /ok, which gives true on its own, so a false for them shows the
    // redirect itself is refused.
    const std::pair<const char16_t *, bool> cases[] = {
        {u"/ok", true}, {u"/found", false}, {u"/moved", false}, {u"/missing", false}, {u"/error", false}};
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(api->CheckUrl(server.url(QString::fromUtf16(path))), expected)
            << QString::fromUtf16(path).toStdString();
    // No downloader follows a redirect, so the check takes none for the file itself.
    EXPECT_TRUE(server.requests(u"/moved"_s).size() == 1 && server.requests(u"/ok"_s).size() == 1)
        << "no redirect is followed";
    // Only the direct case requested /ok, so index 0 is that request.
    EXPECT_EQ(server.requests(u"/ok"_s)[0].header("Cache-Control"), QByteArray("no-cache"));

    app.forms.endpoints.trustedCa.clear(); // the build's CA does not know this server
    // Without the CA the handshake fails, and the expected result is false rather than an
    // exception.
    EXPECT_FALSE(api->CheckUrl(server.url(u"/ok"_s)));
}

// UrlCheckOutcome has four outcomes: 200 is Found; a redirect, 404 or 410 is NotFound; 503 is
// ServerFailed; a closed port is Unreachable.
TEST_F(Services, TheUrlCheckTellsAFileThatIsNotThereFromAServerThatFailsOrCannotBeReached)
{
    using rq::core::UrlCheck;
    TestServer server;
    app.forms.endpoints.trustedCa = server.caFile();
    server.serve(u"/ok"_s, "x");
    server.redirect(u"/found"_s, u"/ok"_s, 302);
    server.respond(u"/gone"_s, 410);
    server.respond(u"/busy"_s, 503);
    const std::pair<QString, UrlCheck> cases[] = {
        {server.url(u"/ok"_s), UrlCheck::Found},
        {server.url(u"/found"_s), UrlCheck::NotFound},
        {server.url(u"/missing"_s), UrlCheck::NotFound},
        {server.url(u"/gone"_s), UrlCheck::NotFound},
        {server.url(u"/busy"_s), UrlCheck::ServerFailed},
        {u"https://127.0.0.1:%1/ok"_s.arg(rq::test::closedPort()), UrlCheck::Unreachable},
    };
    // The URL is printed on failure so the failing case is named.
    for (const auto &[url, expected] : cases)
        EXPECT_EQ(api->UrlCheckOutcome(url), expected) << url.toStdString();
    app.forms.endpoints.trustedCa.clear(); // no peer it can trust answered
    // A handshake with an untrusted peer counts as Unreachable, like the closed port, not as
    // ServerFailed.
    EXPECT_EQ(api->UrlCheckOutcome(server.url(u"/ok"_s)), UrlCheck::Unreachable);
}

TEST_F(Services, CheckUrlGivesFalseForAServerThatTakesTheConnectionAndNeverAnswers)
{
    TestServer server;
    app.forms.endpoints.trustedCa = server.caFile();
    // Limits of 1000 ms and 200 ms are far below the stall, so the first check gives up with
    // false.
    app.forms.endpoints.limits = {1000ms, 200ms};
    server.serve(u"/img/a.jpg"_s, "jpeg");
    server.stall(u"/img/a.jpg"_s); // answers after 5 s: a check without a limit gives True then

    EXPECT_FALSE(api->CheckUrl(server.url(u"/img/a.jpg"_s)));
    // After release the same URL answers at once and gives true, so the earlier false came from
    // the wait and not from the URL.
    server.release(u"/img/a.jpg"_s);
    EXPECT_TRUE(api->CheckUrl(server.url(u"/img/a.jpg"_s)));
}

TEST_F(Services, CheckUrlGivesFalseForHeadersWithoutEndInSizeOrTime)
{
    QByteArray many = "HTTP/1.1 200 OK\r\n";
    // Each filler line is 212 bytes (10 + 200 + 2), so about 4,950 lines pass the 1 MiB mark,
    // sixteen times the 64 KiB limit.
    while (many.size() < 1024 * 1024)
        many += "X-Filler: " + QByteArray(200, 'h') + "\r\n";
    // whole is 155 bytes. Sent 2 bytes per piece, that is 78 pieces 20 ms apart, about 1.56 s,
    // well past 300 ms.
    const QByteArray whole =
        "HTTP/1.1 200 OK\r\nX-Padding: " + QByteArray(100, 'p') + "\r\nContent-Length: 4\r\n\r\njpeg";
    // The first value bounds the header size in bytes, the second its time.
    app.forms.endpoints.limits.urlCheck = {64 * 1024, 300ms};
    struct Case
    {
        const char *what;
        QByteArray answer;
        // Bytes per write; 0 for the cases that send the answer in one go.
        qsizetype piece;
        bool expected;
    };
    const Case cases[] = {
        {"a megabyte of header lines", many + "\r\n", 0, false},
        // 20 ms between two pieces: never silent for long, done only after 1.5 s
        {"headers that trickle", whole, 2, false},
        {"the same answer at once", whole, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new raw server for each case, so no connection or partial answer carries over. 20ms is
        // the pause between pieces.
        rq::test::RawServer server(c.answer, c.piece, 20ms);
        // The third case sends the trickle's bytes at once and expects true. So the trickle fails
        // only on timing, which means the 300 ms bounds the whole header and not each silence.
        EXPECT_EQ(api->CheckUrl(server.url(u"/img/a.jpg"_s)), c.expected);
    }
}

// ExecuteAndWait returns the program's exit code, splits the argument string while keeping a
// quoted part as one argument, and starts the program hidden when the last argument is true. A
// missing program gives 999, both as the result and in ExitCode.
TEST_F(Services, ProgramsAreWaitedForAndEndedByName)
{
    FakeTool tool(app.world.folder() + u"/tools"_s, u"worker.exe"_s);
    tool.exitWith(7);
    EXPECT_EQ(api->ExecuteAndWait(tool.path(), u"/a \"b c\""_s, app.world.folder(), true), 7u);
    ASSERT_EQ(tool.runs().size(), 1);
    EXPECT_EQ(tool.runs()[0].arguments, (QStringList{u"/a"_s, u"b c"_s}));
    EXPECT_EQ(tool.runs()[0].windowState, u"hidden"_s);
    EXPECT_EQ(api->ExecuteAndWait(u"no-such-program.exe"_s, QString(), QString(), true), 999u);
    EXPECT_EQ(api->ExitCode, 999u);

    // The request to end stops the polling of a program that goes on running.
    FakeTool slow(app.world.folder() + u"/tools"_s, u"slow.exe"_s);
    slow.sleep(3000);
    // Every wait in the polling loop goes through the clock. The hook turns such a wait into a
    // request to end the application, so the loop returns 259 while slow.exe is still asleep.
    app.clock.onWait([](quint32) { rq::gui::Application::instance()->Terminate(); });
    EXPECT_EQ(api->ExecuteAndWait(slow.path(), QString(), QString(), true), 259u);
    // It is in its record before the test ends, so that the tool's end reaches it: the
    // first poll may come before the program has started.
    ASSERT_NE(slow.waitForStart(), 0);
}

// A lower-case name finds the running tool, and a prefixed name finds nothing. The tool sleeps 2 s
// so it is still running when looked for.
TEST_F(Services, ProcessExistsComparesCaptionsWithoutCase)
{
    const QString name = u"FactoryTool.exe"_s;
    FakeTool tool(app.world.folder() + u"/tools"_s, name);
    tool.sleep(2000);
    api->ExecuteNoWait(tool.path(), QString(), QString(), true);
    // ExecuteNoWait returns without waiting, so the start is awaited before processExists is
    // asked.
    ASSERT_NE(tool.waitForStart(), 0);
    EXPECT_TRUE(api->processExists(name.toLower()));
    EXPECT_FALSE(api->processExists(u"Nenhum-"_s + name));
}

// RecursiveDelete on the hidden tool tree: deletion stops at the first entry that cannot be
// removed and returns false. Ending the listed tools through taskkill still happens.
TEST_F(Services, RecursiveDeleteStopsAtTheFirstEntryItCannotDeleteAndStillEndsTheTools)
{
    FakeTool taskkill(system32(), u"taskkill.exe"_s);
    const QString tree = api->hiddenDir() + u"SoftRewriters/"_s;
    const QString tool = tree + u"tool/"_s;
    for (int i = 0; i < 5; ++i)
        rq::test::TestWorld::writeFile(tool + u"part%1.dll"_s.arg(i), "in use");
    // The second in listing order is read-only: one entry comes before it, three after.
    const QStringList listed = QDir(tool).entryList(QDir::Files, QDir::Unsorted);
    // Owner-read-only makes this entry undeletable. Unsorted listing is the order the delete is
    // expected to walk, so only listed[0] goes before it.
    QFile::setPermissions(tool + listed[1], QFileDevice::ReadOwner);
    EXPECT_FALSE(api->RecursiveDelete(tree));
    EXPECT_FALSE(QFile::exists(tool + listed[0]));
    for (const QString &kept : listed.mid(1))
        EXPECT_TRUE(QFile::exists(tool + kept))
            << kept.toStdString() << ": nothing after the failure is tried";
    // The taskkill runs are recorded by separate processes and may still be arriving when
    // RecursiveDelete returns, hence the wait.
    ASSERT_TRUE(waitForRuns(taskkill, 8)) << "four tools, once for each of the two levels";
    // The four start at once, so they record their runs in any order.
    QStringList killed;
    for (const FakeTool::Run &run : taskkill.runs())
        killed << run.arguments.join(u' ');
    // Sorting makes the check independent of start order; each expected line appears twice, next
    // to its twin.
    killed.sort();
    QStringList expected;
    for (const QString &rewriter :
         {u"AndroidConsoleTool.exe"_s, u"CmdDloader.exe"_s, u"FactoryTool.exe"_s, u"UpgradeDownload.exe"_s})
        expected << u"/T /F /IM "_s + rewriter << u"/T /F /IM "_s + rewriter;
    EXPECT_EQ(killed, expected);
    // The tools are ended without a visible window.
    EXPECT_EQ(taskkill.runs()[0].windowState, u"hidden"_s);

    // With write permission back, the second call removes the whole tree and returns true.
    QFile::setPermissions(tool + listed[1], QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(api->RecursiveDelete(tree));
    EXPECT_FALSE(QDir(tree).exists());
    // Never the temporary folder itself, a drive's root or nothing at all.
    for (const QString &refused : {QString(), app.world.temp(), app.world.temp() + u"/"_s, u"/"_s})
        EXPECT_FALSE(api->RecursiveDelete(refused)) << refused.toStdString();
    // The temporary folder must survive every refused call, including the spelling with a trailing
    // slash.
    EXPECT_TRUE(QDir(app.world.temp()).exists());
}

// HOME points at a victim folder. Links to it, whether they are the tree's root or sit inside the
// tree, are removed as links and never followed. A path that reaches the home folder through a
// link to / is refused outright.
TEST_F(Services, RecursiveDeleteFollowsNoLinkAndRefusesTheHomeFolderReachedThroughOne)
{
    const QString victim = app.world.folder() + u"/home/victim"_s;
    rq::test::TestWorld::writeFile(victim + u"/.bashrc"_s, "alias ls='ls --color'\n");
    rq::test::TestWorld::writeFile(victim + u"/Documentos/carta.odt"_s, "carta");
    // Each file is listed by name or as "gone: " plus its name, so a mismatch with the intact
    // snapshot shows which file vanished.
    const auto victimsFiles = [&victim] {
        QStringList files;
        for (const QString &name : {u"/.bashrc"_s, u"/Documentos/carta.odt"_s})
            files << (QFile::exists(victim + name) ? name : u"gone: "_s + name);
        return files;
    };
    const QStringList intact = victimsFiles();
    rq::test::ScopedEnv home;
    home.set("HOME", victim);

    // The tool folder itself is a link to the home folder: the link goes, the home stays.
    const QString tools = api->hiddenDir() + u"SoftRewriters"_s;
    ASSERT_TRUE(QFile::link(victim, tools));
    // The trailing slash makes the path resolve into the link's target, and still only the link is
    // removed.
    EXPECT_TRUE(api->RecursiveDelete(tools + u'/'));
    EXPECT_FALSE(QFileInfo(tools).isSymLink());
    EXPECT_EQ(victimsFiles(), intact);

    // Links inside the tree, to the folder and to one of its files.
    QDir().mkpath(tools + u"/tool"_s);
    ASSERT_TRUE(QFile::link(victim, tools + u"/tool/home"_s));
    ASSERT_TRUE(QFile::link(victim + u"/.bashrc"_s, tools + u"/tool/bashrc"_s));
    EXPECT_TRUE(api->RecursiveDelete(tools + u'/'));
    EXPECT_FALSE(QFileInfo::exists(tools));
    EXPECT_EQ(victimsFiles(), intact);

    // A path that leads to the home folder, or to a folder holding it, through a link to
    // the root is the home folder all the same.
    const QString links = app.world.folder() + u"/links"_s;
    QDir().mkpath(links);
    ASSERT_TRUE(QFile::link(u"/"_s, links + u"/root"_s));
    // canonicalPath gives the home folder as an absolute path from /. Appended to the root link,
    // it names the same folder by another route.
    const QString viaRoot = links + u"/root"_s + QDir(victim).canonicalPath();
    for (const QString &refused : {viaRoot, viaRoot + u"/"_s, viaRoot + u"/.."_s})
        EXPECT_FALSE(api->RecursiveDelete(refused)) << refused.toStdString();
    EXPECT_EQ(victimsFiles(), intact);
    // The root link itself must also survive the refused calls.
    EXPECT_TRUE(QFileInfo(links + u"/root"_s).isSymLink());
}

// The pattern matches without regard to case (*.inf finds .INF), and the search walks subfolders.
// It returns the full path of the last match, an empty string when nothing matches, and rq::Error
// for a missing folder. LocateFirmwareDeepDir gives the match's folder with a trailing slash,
// where each ? stands for one character.
TEST_F(Services, FileSearchesWalkEveryFolderAndGiveTheLastMatch)
{
    const QString root = app.world.folder() + u"/fw/"_s;
    rq::test::TestWorld::writeFile(root + u"drivers/usb/VexlanUsb.INF"_s, "");
    rq::test::TestWorld::writeFile(root + u"readme.txt"_s, "");
    EXPECT_EQ(api->localizaArquivos(root, u"*.inf"_s), root + u"drivers/usb/VexlanUsb.INF"_s);
    EXPECT_EQ(api->LocateFirmwareDeepDir(root, u"vexlan???.inf"_s), root + u"drivers/usb/"_s);
    EXPECT_EQ(api->localizaArquivos(root, u"*.pac"_s), QString());
    api->ReturnInfFilesonPath(root);
    EXPECT_EQ(api->ArrayListOfDrivers, QStringList{root + u"drivers/usb/VexlanUsb.INF"_s});
    EXPECT_THROW(api->localizaArquivos(root + u"missing/"_s, u"*.*"_s), rq::Error);

    // The last match in walk order: within one folder, the folder's own listing order.
    rq::test::TestWorld::writeFile(root + u"drivers/usb/second.inf"_s, "");
    // The expected last match comes from the folder's own unsorted listing, because the file
    // system decides which of the two .inf files comes last.
    const QStringList found = QDir(root + u"drivers/usb/"_s).entryList(QDir::Files, QDir::Unsorted);
    EXPECT_EQ(api->localizaArquivos(root + u"drivers/"_s, u"*.inf"_s),
              root + u"drivers/usb/"_s + found.last());
}

// Without images/DA_SWSEC.bin in ItemIsoPlace, ReturnDaBinMtk gives a bare default file name. With
// it, the result is the full path in double quotes.
TEST_F(Services, MediaTekDownloadAgent)
{
    api->ItemIsoPlace = app.world.folder() + u"/iso/MiraM6/"_s;
    QDir().mkpath(api->ItemIsoPlace);
    EXPECT_EQ(api->ReturnDaBinMtk(), u"MTK_AllInOne_DA.bin"_s);
    rq::test::TestWorld::writeFile(api->ItemIsoPlace + u"images/DA_SWSEC.bin"_s, "da");
    EXPECT_EQ(api->ReturnDaBinMtk(), u"\""_s + api->ItemIsoPlace + u"images/DA_SWSEC.bin\""_s);
}

TEST_F(Services, DevicePresenceComparesVendorIdsExactly)
{
    const rq::core::DeviceFamily &spreadtrum = rq::core::deviceFamily(rq::core::SpreadtrumFamily);
    const rq::core::DeviceFamily &rockchip = rq::core::deviceFamily(rq::core::RockchipFamily);
    struct Case
    {
        quint16 vendor;
        bool any, spreadtrum, rockchip;
    };
    const Case cases[] = {
        {0x0BB4, true, true, false}, {0x18D1, false, false, false}, // the list stores it as "VID_18d1"
        {0x2207, true, false, true}, {0x1782, true, true, false},   {0x1234, false, false, false},
    };
    // Each device is unplugged before the next case, so only one vendor id is present per check.
    for (const Case &c : cases) {
        const QString device = app.world.plugUsbDevice(c.vendor, 0x0001);
        // 0x18D1 is expected false everywhere, though the list holds it in lower case, so the
        // comparison with the stored text is case-sensitive.
        EXPECT_EQ(api->IsanyQuelmoraConnected(), c.any) << std::hex << c.vendor;
        EXPECT_EQ(api->IsSpreadsTrumconnected(spreadtrum), c.spreadtrum) << std::hex << c.vendor;
        EXPECT_EQ(api->Verify_BurnModeRockchip(rockchip), c.rockchip) << std::hex << c.vendor;
        app.world.unplugUsbDevice(device);
    }
}

// Once the management service is stopped, all four detectors must give false without throwing.
// After it starts again, the still-plugged device is found without being plugged again.
TEST_F(Services, AManagementServiceThatCannotBeReachedShowsNoDevice)
{
    // Connecting is what fails when the service is down: a check that let that escape
    // would leave a flashing screen's device wait without an end.
    const rq::core::DeviceFamily &spreadtrum = rq::core::deviceFamily(rq::core::SpreadtrumFamily);
    const rq::core::DeviceFamily &rockchip = rq::core::deviceFamily(rq::core::RockchipFamily);
    app.world.plugUsbDevice(0x1782, 0x4d00);
    app.world.plugUsbDisk({rq::test::UsbVolume{4ull << 30, u"FAT32"_s, u"VEXLAN"_s}});
    ASSERT_TRUE(api->IsanyQuelmoraConnected());
    ASSERT_TRUE(api->DetectAnyPendrive());
    app.world.stopWmiService();
    EXPECT_NO_THROW({
        EXPECT_FALSE(api->IsanyQuelmoraConnected());
        EXPECT_FALSE(api->IsSpreadsTrumconnected(spreadtrum));
        EXPECT_FALSE(api->Verify_BurnModeRockchip(rockchip));
        EXPECT_FALSE(api->DetectAnyPendrive());
    });
    app.world.startWmiService();
    EXPECT_TRUE(api->IsSpreadsTrumconnected(spreadtrum));
}

// DetectAnyPendrive fills UsbExtructure with one [drive, file system] pair per removable volume in
// plug order. A volume without a file system is marked "D".
TEST_F(Services, RemovableDrivesWithoutAFileSystemAreMarkedD)
{
    EXPECT_FALSE(api->DetectAnyPendrive());
    app.world.plugUsbDisk({rq::test::UsbVolume{4ull << 30, u"FAT32"_s, u"VEXLAN"_s}});
    app.world.plugUsbDisk({rq::test::UsbVolume{2ull << 30, QString(), QString()}});
    ASSERT_TRUE(api->DetectAnyPendrive());
    ASSERT_EQ(api->UsbExtructure.size(), 2);
    EXPECT_EQ(api->UsbExtructure[0], (QStringList{u"E:"_s, u"FAT32"_s}));
    EXPECT_EQ(api->UsbExtructure[1], (QStringList{u"F:"_s, u"D"_s}));
}

TEST_F(Services, BatchFilesEndEveryLineWithCrLf)
{
    const QString bat = app.world.folder() + u"/installdriver.bat"_s;
    // A lone CR, a lone LF and CRLF all become CRLF, and ç is written as its two UTF-8 bytes.
    api->CriaBatNoSlash(bat, u"linha 1\rlinha 2\nlinha ç\r\n"_s);
    QFile file(bat);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("linha 1\r\nlinha 2\r\nlinha \xc3\xa7\r\n"));
    // A file in a missing folder cannot be created. The call must still return normally, or the
    // test would fail here.
    api->CriaBatNoSlash(app.world.folder() + u"/no/such/folder/x.bat"_s, u"x"_s); // swallowed
}

// Delay advances the test clock by exactly its argument; zero and negative delays add nothing.
TEST_F(Services, DelayWaitsOnTheClock)
{
    const quint32 before = app.clock.tickCount();
    api->Delay(1500);
    EXPECT_EQ(app.clock.tickCount() - before, 1500u);
    api->Delay(0);
    api->Delay(-5);
    EXPECT_EQ(app.clock.tickCount() - before, 1500u);
}

TEST_F(Services, FecharSistemaEndsTheRunWithOrWithoutARestart)
{
    // Each pass uses a fresh Assistant, because FecharSistema ends the run it belongs to.
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart);
        Assistant run;
        run.world.setSerialNumber(u"SN-7"_s);
        // A fake copy of the assistant program in the program folder records the restart, if one
        // happens.
        FakeTool assistant(run.programDir(), u"RaverizivaQuelmora.exe"_s);
        assistant.sleep(3000); // still running when looked for
        run.start();
        TUAPI *controller = run.forms.UAPI;
        ASSERT_TRUE(QDir(controller->hiddenDir()).exists());
        controller->restartSystem = restart;
        // The expected effects: the closing form is shown, the hidden folder is removed and the
        // application is ended. With restartSystem set, the assistant is started again.
        controller->FecharSistema();
        EXPECT_TRUE(run.forms.SystemDone->isVisible());
        EXPECT_FALSE(QDir(controller->hiddenDir()).exists());
        EXPECT_TRUE(rq::gui::applicationTerminated());
        // A program started without waiting is running once the start returns.
        EXPECT_EQ(rq::processesNamed(u"RaverizivaQuelmora.exe"_s).size(), restart ? 1 : 0);
        if (restart) {
            ASSERT_TRUE(waitForRuns(assistant, 1));
            // Canonical paths make different spellings of the same folder compare equal.
            EXPECT_EQ(QDir(assistant.runs()[0].workingDir).canonicalPath(),
                      QDir(run.programDir()).canonicalPath());
            // The restarted assistant gets a normal window, unlike the hidden tools.
            EXPECT_EQ(assistant.runs()[0].windowState, u"normal"_s);
        }
        // After the request to end, a question closes at once and counts as no.
        EXPECT_FALSE(controller->MsgPadrao(u"Deseja continuar?"_s, true));
        EXPECT_FALSE(controller->MsgPadraoSimNao(u"Deseja continuar?"_s));
        // No recorded modal shows the questions were answered without being shown.
        EXPECT_TRUE(run.modals.messages().isEmpty());
    }
}
