// The driver screen shown modally in an installed assistant: the batch file it writes
// for each package, which packages reach pnputil on which system, the driver installer
// it starts afterwards, and that it closes by itself.
#include "system/controller/uVxUtil.h"
#include "system/drivers/UformInstaladrivers.h"
#include "system/startup/uprincipal.h"
#include "tests/support/assistant.h"
#include "tests/support/fakeprocess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <memory>
#include <ostream>

// Tests the driver screen, shown modally in a started assistant, against fake tools. Each test
// lays out packages under the drivers folder, puts them in the API's driver list and shows the
// screen. It then inspects the runs recorded by the fake pnputil and dpinst tools, the batch file
// left in the data folder, the bar and the progress texts. start() must run before package() or
// show(), because it fills the screen, API and drivers folder those use; a changed operating
// system or processor has to be set before start(). PrintTo makes gtest print QString values as
// quoted text.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::test::FakeTool;

namespace {

// Returns the file's bytes, or "<missing>" when it can't be opened, so an absent batch file fails
// an equality check with a readable value instead of matching empty bytes.
QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Comparing canonical paths resolves links and relative parts, so the installer's working folder
// matches the drivers folder however each path was spelled.
QString canonical(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

// Shares one Assistant per test; screen, api, drivers and both installers stay null or empty until
// start() runs.
class DrvInstallTest : public ::testing::Test
{
  protected:
    // The assistant starts on the machine the test has set up by then.
    void start()
    {
        // Installed into the world before app.start(), so the tools are in place on the machine
        // the assistant starts on.
        rq::test::installSystemTools(app.world);
        app.start();
        // Any modal is answered with -1 instead of waiting for input; show() later checks that no
        // message was shown.
        app.modals.answerWith([](QWidget *) { return -1; });
        screen = app.forms.DrvInstall;
        api = app.forms.UAPI;
        drivers = api->DriverDir();
        // Both fakes lie in the drivers folder in every test, so their recorded runs tell whether
        // the 64-bit or the 32-bit installer was chosen.
        installer64 = std::make_unique<FakeTool>(drivers, u"dpinst64.exe"_s);
        installer32 = std::make_unique<FakeTool>(drivers, u"dpinst.exe"_s);
    }

    // A package delivered below the drivers folder.
    QString package(const QString &relative)
    {
        // The relative path is appended as it stands, and its text is written into the file as a
        // comment line, so each package's contents differ.
        const QString path = drivers + relative;
        rq::test::TestWorld::writeFile(path,
                                       "[Version]\r\nSignature=\"$Windows NT$\"\r\n; " + relative.toUtf8());
        return path;
    }

    // Shows the screen modally and records the progress texts it went through. The
    // close timer is not waited for: once it runs, its handler is called at once.
    void show()
    {
        texts.clear();
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // value() on an empty list gives an empty string, so the first non-empty text is
            // recorded, an empty first text is not, and repeats in a row are dropped.
            if (texts.value(texts.size() - 1) != screen->progresso->text())
                texts << screen->progresso->text();
            placed = screen->pos();
            // Once the close timer is active, its interval is kept for the check below and its
            // handler is called at once, which is what ends ShowModal.
            if (screen->fechaform->isActive()) {
                closeInterval = screen->fechaform->interval();
                screen->fechaformTimer();
            }
        });
        watch.start();
        bool hung = false;
        // If the screen never closes, the handler is forced after 30 s and hung is set, so the
        // test fails instead of blocking.
        QTimer::singleShot(30s, screen, [&] {
            hung = true;
            screen->fechaformTimer();
        });
        // The watch timer fires inside the nested loop that ShowModal runs.
        screen->ShowModal();
        EXPECT_FALSE(hung) << "the screen did not close by itself";
        EXPECT_EQ(closeInterval, 100);
        EXPECT_FALSE(screen->isVisible());
        EXPECT_TRUE(app.modals.messages().isEmpty()) << "the screen shows no message";
        EXPECT_TRUE(app.errors.texts().isEmpty()) << app.errors.texts().join(u'\n').toStdString();
    }

    // The screen writes its batch file into the data folder under this fixed name.
    QString batchFile() const { return api->dataDir() + u"installdriver.bat"_s; }

    // Keeps the run order, so an equality check covers both which packages were added and in what
    // order.
    static QList<QStringList> argumentsOf(const FakeTool &tool)
    {
        QList<QStringList> result;
        for (const FakeTool::Run &run : tool.runs())
            result << run.arguments;
        return result;
    }

    rq::test::Assistant app;
    TDrvInstall *screen = nullptr;
    TUAPI *api = nullptr;
    QString drivers;
    std::unique_ptr<FakeTool> installer64;
    std::unique_ptr<FakeTool> installer32;
    QStringList texts;
    QPoint placed;
    int closeInterval = 0;
};

} // namespace

TEST_F(DrvInstallTest, EachPackageIsAddedInListOrderByABatchRunOfItsOwnThenTheInstallerRuns)
{
    start();
    // Made after start(), because the system folder comes from the API.
    FakeTool pnputil(api->win32Dir(), u"pnputil.exe"_s);
    const QString win10 = package(u"USB Serial/win10/vexlan serial.inf"_s);
    const QString win7 = package(u"USB Serial/win7/vexlan serial.inf"_s);
    // win10 comes first in the list, so the expected calls show that list order is kept rather
    // than any sort.
    api->ArrayListOfDrivers = {win10, win7};

    show();
    // The screen sits at the main form's position, moved right by panelStage's x and down by 10.
    EXPECT_EQ(placed, app.forms.fp->pos() + QPoint(app.forms.fp->panelStage->x(), 10));
    // Each path reaches pnputil whole after "-a", with its blanks kept inside one argument.
    EXPECT_EQ(argumentsOf(pnputil), (QList<QStringList>{{u"-a"_s, win10}, {u"-a"_s, win7}}));
    for (const FakeTool::Run &run : pnputil.runs())
        EXPECT_EQ(run.windowState, u"hidden"_s);
    // The file is rewritten for each package, so after two packages it holds only win7's line,
    // ending in CRLF.
    EXPECT_EQ(contents(batchFile()),
              (api->win32Dir() + u"pnputil.exe -a \""_s + win7 + u"\"\r\n"_s).toUtf8());

    const QList<FakeTool::Run> installed = installer64->runs();
    ASSERT_EQ(installed.size(), 1);
    EXPECT_EQ(installed[0].arguments, QStringList());
    EXPECT_EQ(installed[0].windowState, u"normal"_s);
    EXPECT_EQ(canonical(installed[0].workingDir), canonical(drivers));
    EXPECT_TRUE(installer32->runs().isEmpty());

    // Two packages give a bar maximum of 1, the same as DriverBarMaximum(2), and the bar ends at
    // 1.
    EXPECT_EQ(screen->ProgressBar->maximum(), 1);
    EXPECT_EQ(screen->ProgressBar->value(), 1);
    // The remaining texts go 1/1, 0/1 and 1/1 in that order.
    texts.removeAll(u"Progresso: 30%"_s); // until the screen is activated
    EXPECT_EQ(texts, (QStringList{u"Instalando driver 1/1"_s, u"Instalando driver 0/1"_s,
                                  u"Instalando driver 1/1"_s}));
}

TEST_F(DrvInstallTest, OnWindows7OnlyThePackagesBelowWin7AreAdded)
{
    // Set before start(), so the assistant reads "Windows 7" when it starts.
    app.world.setOperatingSystem(u"Windows 7"_s, u"6.1.7601"_s);
    start();
    FakeTool pnputil(api->win32Dir(), u"pnputil.exe"_s);
    const QString win7 = package(u"Android/win7/android winusb.inf"_s);
    const QString win10 = package(u"Android/win10/android winusb.inf"_s);
    api->ArrayListOfDrivers = {win7, win10};

    show();
    // The win10 package is skipped while the installer still runs once.
    EXPECT_EQ(argumentsOf(pnputil), (QList<QStringList>{{u"-a"_s, win7}}));
    EXPECT_EQ(installer64->runs().size(), 1);
    EXPECT_EQ(screen->ProgressBar->value(), 1);
}

TEST_F(DrvInstallTest, WithoutAnyPackageNoBatchRunsAndTheInstallerOfA32BitSystemStillRuns)
{
    // A single 32-bit processor makes the screen start dpinst.exe rather than dpinst64.exe.
    app.world.setProcessors({rq::test::Processor{u"Intel(R) Atom(TM) CPU N270 @ 1.60GHz"_s, 32}});
    start();
    FakeTool pnputil(api->win32Dir(), u"pnputil.exe"_s);
    api->ArrayListOfDrivers.clear();

    show();
    EXPECT_TRUE(pnputil.runs().isEmpty());
    // With an empty list no batch file is written at all.
    EXPECT_FALSE(QFile::exists(batchFile()));
    EXPECT_EQ(installer32->runs().size(), 1);
    EXPECT_TRUE(installer64->runs().isEmpty());
    EXPECT_EQ(screen->ProgressBar->value(), 0);
}

TEST_F(DrvInstallTest, TheSystemToolsStandInStoresAPackageWhosePathHasBlanks)
{
    start();
    // As the installation lays it out: the 64-bit view of the system folder.
    QFile::link(app.world.windowsFolder() + u"/system32"_s, app.world.windowsFolder() + u"/SysNative"_s);
    // The blanks in both the folder and the file name have to survive the batch line.
    const QString inf = package(u"Vexlan USB/win10/vexlan serial port.inf"_s);
    api->ArrayListOfDrivers = {inf};

    show();
    QStringList stored;
    QDirIterator it(app.world.windowsFolder() + u"/system32/DriverStore"_s, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        stored << QFileInfo(it.next()).fileName();
    // Exactly one stored file, bearing the package's full name, shows the path was not split at
    // its blanks.
    EXPECT_EQ(stored, QStringList{u"vexlan serial port.inf"_s});
    EXPECT_EQ(installer64->runs().size(), 1);
}

TEST_F(DrvInstallTest, APackagePathThatWouldBreakTheBatchLineIsSkippedAndTheRestAdded)
{
    start();
    FakeTool pnputil(api->win32Dir(), u"pnputil.exe"_s);
    // A fake in the system folder records a run if the line break in a path ever started a command
    // of its own.
    FakeTool injected(api->win32Dir(), u"injected.exe"_s);
    const QString good = package(u"USB Serial/win10/vexlan serial.inf"_s);
    // A quote would close the path's argument early, a line break start a command of
    // its own; both are fine in a Linux file name.
    const QString quoted = package(u"USB \"Serial\"/win10/serial.inf"_s);
    // The path carries a line break, then the full path of injected.exe, then another line break.
    const QString broken = package(u"USB\n"_s + api->win32Dir() + u"injected.exe\n/serial.inf"_s);
    api->ArrayListOfDrivers = {good, quoted, broken};

    show();
    EXPECT_EQ(argumentsOf(pnputil), (QList<QStringList>{{u"-a"_s, good}}));
    EXPECT_TRUE(injected.runs().isEmpty());
    // Only good fits, so its line is the one left in the batch file.
    EXPECT_EQ(contents(batchFile()), (api->win32Dir() + u"pnputil.exe -a \""_s + good + u"\"\r\n"_s).toUtf8())
        << "the batch file still holds the last package that fits";
    EXPECT_EQ(installer64->runs().size(), 1);
    EXPECT_EQ(screen->ProgressBar->value(), 2) << "the skipped packages still count";
}
