#include "system/rockchip/core/URockchip.h"

#include "platform/processes.h"
#include "tests/support/factorytool.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <ostream>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::Literals::StringLiterals;
using rq::test::FactoryToolStandIn;

namespace {

// Every line of "config.ini" that is not a comment, by its line number; the comments
// are at the remaining numbers below.
const QMap<int, QString> FixedLines = {
    {2, u"[Language]"_s},
    {3, u"Kinds=2"_s},
    {4, u"Selected=2"_s},
    {5, u"LangPath=Language\\"_s},
    {6, {}},
    {7, u"Lang1File=Chinese.ini"_s},
    {8, u"Lang1FontName="_s},
    {9, u"Lang1FontSize="_s},
    {10, {}},
    {11, u"Lang2File=English.ini"_s},
    {12, u"Lang2FontName="_s},
    {13, u"Lang2FontSize="_s},
    {14, {}},
    {15, u"[System]"_s},
    {17, u"MSC_VID=0x0bb4"_s},
    {18, u"MSC_PID=0x0c02"_s},
    {19, {}},
    {22, u"DISKVOLUME=USER_DISK"_s},
    {24, u"DEMOPATH="_s},
    {26, u"RESET_COPYDEMO="_s},
    {27, {}},
    {29, u"SUPPORTLOWUSB="_s},
    {30, {}},
    {32, u"NOTRESET_AFTER_UPGRADE="_s},
    {33, {}},
    {35, u"DEFAULT_FIRMWARE="_s},
    {36, {}},
    {37, u"UID_STRING=ROCKCHIP"_s},
    {38, {}},
    {40, u"FW_VERSION_MODE="_s},
    {41, {}},
    {43, u"MISC_MODIFY_MODE="_s},
    {44, {}},
    {45, u"MSC_TIMEOUT=30"_s},
    {46, u"ROCKUSB_TIMEOUT=30"_s},
    {47, {}},
    {49, u"FW_CHCEK_EFUSE="_s},
    {51, u"FW_BURN_EFUSE="_s},
    {52, {}},
    {54, u"FW_NOT_CHECK=TRUE"_s},
    {55, {}},
    {57, u"MSC_UPGRADE_SUPPORT="_s},
    {59, u"FORCE_DATA_BAND=2"_s},
    {61, u"LOOP_TEST="_s},
    {63, u"RESTART_TIMEOUT="_s},
    {65, u"SWITCH_RETRY_INTERVAL="_s},
    {67, u"SN_DLL_ON="_s},
    {69, u"SPARSE="_s},
    {71, u"RB_CHECK_OFF=TRUE"_s},
    {73, u"DIRECT_LBA_IDB="_s},
};

bool isChinese(QChar c)
{
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
}

// The file's lines, after checking what every line of it must be: the mark FF FE, then
// UTF-16 little-endian lines that each end in CR LF and hold no other CR or LF.
QStringList linesOf(const QByteArray &bytes)
{
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(bytes.size() % 2, 0);
    EXPECT_TRUE(bytes.endsWith(QByteArray("\r\0\n\0", 4)));
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    QStringList lines = text.split(u"\r\n"_s);
    EXPECT_EQ(lines.takeLast(), QString());
    for (const QString &line : std::as_const(lines))
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
    return lines;
}

TEST(RockchipConfigIni, HasTheToolsSeventyThreeLinesInTheirPlaces)
{
    const QByteArray bytes = rq::core::rockchipConfigIni({});
    const QStringList lines = linesOf(bytes);
    ASSERT_EQ(lines.size(), 73);
    for (int number = 1; number <= 73; ++number) {
        const QString &line = lines[number - 1];
        if (FixedLines.contains(number)) {
            EXPECT_EQ(line, FixedLines[number]) << "line " << number;
        } else {
            EXPECT_TRUE(line.startsWith(u'#') && std::any_of(line.cbegin(), line.cend(), isChinese))
                << "line " << number << " is to be a comment in Chinese: " << line.toStdString();
        }
    }
    // Nothing but the mark and the lines: decoding and encoding again gives the same bytes.
    QByteArray again("\xFF\xFE", 2);
    const QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
    again.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(again, bytes);
}

TEST(RockchipConfigIni, NamesTheFirmwareImageAfterTheKey)
{
    const struct
    {
        QString image;
        QString line;
    } cases[] = {
        {{}, u"DEFAULT_FIRMWARE="_s},
        {u"/home/ana/RaverizivaQuelmora/Firmware/12/update.img"_s,
         u"DEFAULT_FIRMWARE=/home/ana/RaverizivaQuelmora/Firmware/12/update.img"_s},
        {u"C:\\Firmware\\Atualização 𝄞\\rk 3326.img"_s,
         u"DEFAULT_FIRMWARE=C:\\Firmware\\Atualização 𝄞\\rk 3326.img"_s},
        // A name that would end its line early would shift every line after it.
        {u"/tmp/a\r\nFW_NOT_CHECK=FALSE\r\n.img"_s, u"DEFAULT_FIRMWARE="_s},
        {u"/tmp/a\n.img"_s, u"DEFAULT_FIRMWARE="_s},
    };
    for (const auto &c : cases) {
        const QStringList lines = linesOf(rq::core::rockchipConfigIni(c.image));
        ASSERT_EQ(lines.size(), 73) << c.image.toStdString();
        EXPECT_EQ(lines[34], c.line);
    }
}

TEST(TRockchip, NamesTheToolsWindowAndPutsTheSettingsBesideTheTool)
{
    EXPECT_EQ(TRockchip().TituloApp, u"FactoryTool(Release Vesion) v1.63"_s);
    const struct
    {
        QString tool;
        QString ini;
    } cases[] = {
        {u"/home/ana/.local/share/RaverizivaQuelmora/Rewriters/FactoryTool/FactoryTool.exe"_s,
         u"/home/ana/.local/share/RaverizivaQuelmora/Rewriters/FactoryTool/config.ini"_s},
        {u"C:\\Rewriters\\FactoryTool.exe"_s, u"C:\\Rewriters\\config.ini"_s},
        {u"FactoryTool.exe"_s, u"config.ini"_s},
    };
    for (const auto &c : cases) {
        TRockchip rockchip;
        rockchip.SetUpdaterName(c.tool);
        rockchip.SetImaFileName(u"/f/update.img"_s);
        EXPECT_EQ(rockchip.UpdaterName, c.tool);
        EXPECT_EQ(rockchip.IniFileName, c.ini);
        EXPECT_EQ(rockchip.ImageFileName, u"/f/update.img"_s);
    }
}

// The flow on a virtual clock: no tool window ever comes.
class RockchipWithoutTool : public ::testing::Test
{
  protected:
    RockchipWithoutTool()
        : folder(world.folder() + u"/Rewriters/FactoryTool/"_s)
    {
        QDir().mkpath(folder);
        rockchip.SetUpdaterName(folder + u"FactoryTool.exe"_s);
        rockchip.SetImaFileName(world.folder() + u"/Firmware/7/update.img"_s);
    }

    rq::test::TestWorld world;
    rq::test::VirtualClock clock{0xFFFFF000u}; // the tick count wraps during the wait
    QString folder;
    TRockchip rockchip{clock};
};

TEST_F(RockchipWithoutTool, AWindowThatNeverComesGivesFalseAtTheLimit)
{
    rq::test::TestWorld::writeFile(rockchip.IniFileName, QByteArray(4096, 'x'));
    EXPECT_FALSE(rockchip.IniciarRegravador());
    // Looked for at once and then every 100 ms up to the limit, and no pause after it.
    EXPECT_EQ(clock.waitedMs(), TRockchip::DefaultWindowWaitMs);
    EXPECT_EQ(clock.waits(), int(TRockchip::DefaultWindowWaitMs / 100));
    // The earlier settings were replaced whole.
    QFile ini(rockchip.IniFileName);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), rq::core::rockchipConfigIni(rockchip.ImageFileName));
}

TEST_F(RockchipWithoutTool, SettingsThatCannotBeWrittenGiveFalseAndNoStart)
{
    FactoryToolStandIn tool(folder);
    rockchip.SetUpdaterName(tool.path());
    QDir().mkpath(rockchip.IniFileName); // a folder where the file should go
    EXPECT_FALSE(rockchip.IniciarRegravador());
    EXPECT_EQ(clock.waits(), 0);
    EXPECT_TRUE(tool.runs().isEmpty());
    EXPECT_TRUE(rq::processesNamed(tool.exeName()).isEmpty());
}

// The machine's clock, noting how the code under test waits.
class NotingClock final : public rq::Clock
{
  public:
    quint32 tickCount() override { return rq::Clock::system().tickCount(); }
    QDateTime now() override { return rq::Clock::system().now(); }
    void sleep(quint32 ms) override
    {
        sleeps.append(ms);
        rq::Clock::system().sleep(ms);
    }
    void wait(quint32 ms) override
    {
        waits.append(ms);
        rq::Clock::system().wait(ms);
    }

    QList<quint32> sleeps;
    QList<quint32> waits;
};

// The stand-in tool on this test's own X server, on the real clock.
TEST(TRockchipWithTheTool, EndsTheOldCopyStartsTheToolMinimisedAndPressesItsStartControlOnce)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server";
    rq::test::TestWorld world;
    FactoryToolStandIn tool(world.folder() + u"/Rewriters/FactoryTool"_s);
    rq::Process earlier = tool.start();
    ASSERT_NE(rq::test::waitForWindow(FactoryToolStandIn::title()), 0u);

    // The window is waited for as long as the assistant waits for it: a shorter wait only
    // told how fast a loaded machine starts the stand-in.
    NotingClock clock;
    TRockchip rockchip(clock);
    rockchip.SetUpdaterName(tool.path());
    const QString image = world.folder() + u"/Firmware/7/Atualização.img"_s;
    rockchip.SetImaFileName(image);
    ASSERT_TRUE(rockchip.IniciarRegravador());
    // The tool's start-up pause comes last, and nothing is handled during the start.
    ASSERT_FALSE(clock.sleeps.isEmpty());
    EXPECT_EQ(clock.sleeps.last(), 4000u);
    EXPECT_EQ(clock.sleeps.count(4000u), 1);
    EXPECT_TRUE(clock.waits.isEmpty());

    ASSERT_TRUE(rq::test::waitUntilGone(earlier.pid(), 0)) << "the copy that ran before was ended";
    EXPECT_EQ(earlier.exitCode(), quint32(128 + SIGKILL));
    const QList<qint64> runs = tool.runs();
    ASSERT_EQ(runs.size(), 2);
    const qint64 pid = runs[1];
    // Every event sent before the press on the enabled start control reached the tool
    // before it: once its release is recorded, the record is whole.
    ASSERT_TRUE(tool.waitForRecord(u"release 1001 enabled 90 18"_s));
    EXPECT_EQ(tool.recordOf(pid),
              (QStringList{u"started minimized "_s + tool.folder(), u"firmware "_s + image, u"shown"_s,
                           u"press 1001 enabled 90 18"_s, u"release 1001 enabled 90 18"_s}));
    // Left hidden.
    EXPECT_FALSE(rq::window::hideWindow(rq::window::findWindow(rockchip.TituloApp)));

    // Named in another case, the tool is still the same tool.
    TRockchip another(clock);
    another.SetUpdaterName(tool.folder() + u"/"_s + tool.exeName().toUpper());
    another.KillProcess();
    EXPECT_TRUE(rq::processesNamed(tool.exeName()).isEmpty());
}

// A tool that builds its window, title and all, and shows it only a moment later: the
// window found first cannot be hidden yet, and is taken only once it was shown and hidden.
TEST(TRockchipWithTheTool, TakesAWindowThatIsShownAfterItAppearedOnlyOnceItCouldHideIt)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server";
    rq::test::TestWorld world;
    world.env().set("RQ_FACTORYTOOL_SHOW_AFTER_MS", u"1500"_s);
    FactoryToolStandIn tool(world.folder() + u"/Rewriters/FactoryTool"_s);

    NotingClock clock;
    TRockchip rockchip(clock);
    rockchip.SetUpdaterName(tool.path());
    ASSERT_TRUE(rockchip.IniciarRegravador());
    ASSERT_TRUE(tool.waitForRecord(u"release 1001 enabled 90 18"_s));
    const QList<qint64> runs = tool.runs();
    ASSERT_EQ(runs.size(), 1);
    const QStringList seen = tool.recordOf(runs[0]);
    EXPECT_EQ(seen.mid(seen.size() - 3),
              (QStringList{u"shown"_s, u"press 1001 enabled 90 18"_s, u"release 1001 enabled 90 18"_s}));
    EXPECT_FALSE(rq::window::hideWindow(rq::window::findWindow(rockchip.TituloApp))) << "left hidden";
}

} // namespace
