#include "system/rockchip/core/URockchip.h"

#include "platform/process.h"
#include "platform/processes.h"
#include "platform/wholefile.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tool's dialog identifier of its start control.
constexpr quint32 StartControlId = 1001;
constexpr quint32 PollMs = 100;
// The tool needs this long after its window shows before its start control works.
constexpr quint32 ToolStartUpMs = 4000;
constexpr quint32 KillWaitMs = 5000;
constexpr quint32 KillPollMs = 50;

// Where the image's name goes: the line after it is "DEFAULT_FIRMWARE=".
const QString FirmwareKey = u"DEFAULT_FIRMWARE="_s;

// The tool reads its settings by line: the places of the lines are fixed, the wording
// of the comments is ours.
const QStringList ConfigLines = {
    u"#语言选择：1为中文，2为英文"_s,
    u"[Language]"_s,
    u"Kinds=2"_s,
    u"Selected=2"_s,
    u"LangPath=Language\\"_s,
    {},
    u"Lang1File=Chinese.ini"_s,
    u"Lang1FontName="_s,
    u"Lang1FontSize="_s,
    {},
    u"Lang2File=English.ini"_s,
    u"Lang2FontName="_s,
    u"Lang2FontSize="_s,
    {},
    u"[System]"_s,
    u"#大容量存储设备的VID和PID（十六进制）"_s,
    u"MSC_VID=0x0bb4"_s,
    u"MSC_PID=0x0c02"_s,
    {},
    u"#用户盘设置"_s,
    u"#格式化用户盘时使用的卷标"_s,
    u"DISKVOLUME=USER_DISK"_s,
    u"#复制到用户盘根目录的演示路径（文件夹或文件）"_s,
    u"DEMOPATH="_s,
    u"#复制演示文件后是否重启设备"_s,
    u"RESET_COPYDEMO="_s,
    {},
    u"#除高速设备外是否也支持全速USB设备"_s,
    u"SUPPORTLOWUSB="_s,
    {},
    u"#设为TRUE时升级后不自动重启"_s,
    u"NOTRESET_AFTER_UPGRADE="_s,
    {},
    u"#工具启动时自动加载的固件"_s,
    FirmwareKey,
    {},
    u"UID_STRING=ROCKCHIP"_s,
    {},
    u"#固件版本以十进制或十六进制显示"_s,
    u"FW_VERSION_MODE="_s,
    {},
    u"#安卓固件misc分区的修改方式（清除用户数据或全部）"_s,
    u"MISC_MODIFY_MODE="_s,
    {},
    u"MSC_TIMEOUT=30"_s,
    u"ROCKUSB_TIMEOUT=30"_s,
    {},
    u"#烧写时检查efuse（与烧写efuse互斥）"_s,
    u"FW_CHCEK_EFUSE="_s,
    u"#烧写efuse（与检查efuse互斥）"_s,
    u"FW_BURN_EFUSE="_s,
    {},
    u"#设为TRUE时加载固件不做完整性检查"_s,
    u"FW_NOT_CHECK=TRUE"_s,
    {},
    u"#大容量存储模式升级"_s,
    u"MSC_UPGRADE_SUPPORT="_s,
    u"#烧写时单次传输的数据带宽，0到6（0=16K，5=512K，6=1M）"_s,
    u"FORCE_DATA_BAND=2"_s,
    u"#检测不到设备断开时进行循环测试"_s,
    u"LOOP_TEST="_s,
    u"#单位为秒，范围大于0至60"_s,
    u"RESTART_TIMEOUT="_s,
    u"#切换重试间隔（秒），范围大于0至60"_s,
    u"SWITCH_RETRY_INTERVAL="_s,
    u"#升级时从数据文件写入序列号"_s,
    u"SN_DLL_ON="_s,
    u"#从非sparse固件升级为sparse固件"_s,
    u"SPARSE="_s,
    u"#设为TRUE时升级过程中不做回读校验"_s,
    u"RB_CHECK_OFF=TRUE"_s,
    u"#按逻辑块地址写入IDBLOCK，无需重启"_s,
    u"DIRECT_LBA_IDB="_s,
};

// The folder part of a path, its trailing separator kept; both separators count, since
// the names may come in either spelling.
QString folderOf(const QString &path)
{
    return path.left(qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

QString fileNameOf(const QString &path)
{
    return path.mid(folderOf(path).size());
}

} // namespace

namespace rq::core {

QByteArray rockchipConfigIni(const QString &imageFileName)
{
    const bool fitsItsLine = !imageFileName.contains(u'\r') && !imageFileName.contains(u'\n');
    QString text;
    for (const QString &line : ConfigLines) {
        text += line;
        if (line == FirmwareKey && fitsItsLine)
            text += imageFileName;
        text += u"\r\n"_s;
    }
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : std::as_const(text)) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace rq::core

TRockchip::TRockchip(rq::Clock &clock, quint32 windowWaitMs)
    : TituloApp(u"FactoryTool(Release Vesion) v1.63"_s)
    , m_clock(clock)
    , m_windowWaitMs(windowWaitMs)
{
}

void TRockchip::SetUpdaterName(const QString &FullName)
{
    UpdaterName = FullName;
    IniFileName = folderOf(FullName) + u"config.ini"_s;
}

void TRockchip::SetImaFileName(const QString &FullName)
{
    ImageFileName = FullName;
}

bool TRockchip::IniciarRegravador()
{
    KillProcess();
    if (!writeSettings())
        return false;

    // Started in its own folder, where it looks for its settings and language files.
    rq::StartInfo start(UpdaterName, {}, folderOf(UpdaterName));
    start.minimized = true;
    rq::startNoWait(start);
    const quint32 started = m_clock.tickCount();

    const rq::window::Handle window = hideToolWindow(started);
    if (window == 0)
        return false;
    m_clock.sleep(ToolStartUpMs);
    pressStartControls(window);
    return true;
}

bool TRockchip::writeSettings()
{
    // Written whole or not at all: the tool never sees half a file.
    return rq::files::tryWriteWhole(IniFileName, rq::core::rockchipConfigIni(ImageFileName)) &&
           QFileInfo(IniFileName).isFile();
}

rq::window::Handle TRockchip::hideToolWindow(quint32 startTick)
{
    // Looked for again at every pass: a window found before the tool showed it may be
    // replaced by the one it shows.
    for (;;) {
        const rq::window::Handle window = rq::window::findWindow(TituloApp);
        if (window != 0 && rq::window::hideWindow(window))
            return window;
        if (rq::ticksBetween(startTick, m_clock.tickCount()) >= m_windowWaitMs)
            return 0;
        m_clock.sleep(PollMs);
    }
}

void TRockchip::pressStartControls(rq::window::Handle window)
{
    for (const rq::window::Handle child : rq::window::childWindows(window)) {
        if (rq::window::controlId(child) == StartControlId && rq::window::isEnabled(child))
            rq::window::sendLeftClick(child);
    }
}

void TRockchip::KillProcess()
{
    const QString exeName = fileNameOf(UpdaterName);
    if (exeName.isEmpty())
        return;
    // At once, as Windows terminates a process; the exit code cannot be chosen here.
    const rq::Termination done = rq::terminateProcesses(exeName, false, true);
    // An ended copy's window goes with the process: wait for it, so that the search
    // that follows cannot take the old window for the new one.
    const auto anyLeft = [&done] {
        const QList<rq::ProcessInfo> running = rq::processSnapshot();
        return std::any_of(done.ended.cbegin(), done.ended.cend(), [&running](const rq::ProcessInfo &ended) {
            return std::any_of(running.cbegin(), running.cend(),
                               [&ended](const rq::ProcessInfo &info) { return info.pid == ended.pid; });
        });
    };
    const quint32 start = m_clock.tickCount();
    while (anyLeft() && rq::ticksBetween(start, m_clock.tickCount()) < KillWaitMs)
        m_clock.sleep(KillPollMs);
}
