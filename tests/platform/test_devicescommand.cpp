/*
 * Drives the device command through rq::devices::run, on a device model whose root is kept apart
 * from the machine, and checks what it prints and what the PnP list, the serial-port registry key
 * and the drive list show afterwards. A virtual clock takes the wait before a serial port appears,
 * so a test can look at the state during the wait and total the time waited. A table of bad
 * command lines checks the exit codes and the first error line, and that the usage text comes with
 * code 1 only. The built program is also started as a process, and the devices script's end
 * command is checked to stop only the runs below its stage.
 */
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/tools/devicescommand.h"
#include "platform/wmi.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// 2^20 bytes, 1048576.
constexpr quint64 MiB = 1ull << 20;
constexpr quint64 GiB = 1ull << 30;

QStringList pnpIds()
{
    QStringList ids;
    // The DeviceID of each PnP entity, in query order.
    for (const rq::WmiObject &object : rq::WmiService().execQuery(u"SELECT deviceid FROM Win32_PnPEntity"_s))
        ids.append(object.property(u"DeviceID"_s).toString());
    return ids;
}

QStringList serialPorts()
{
    rq::Registry machine(rq::Registry::Root::LocalMachine, rq::Registry::Access::Read);
    if (!machine.openKey(u"hardware\\devicemap\\serialcomm"_s, false))
        return {};
    QStringList ports;
    for (const QString &name : machine.valueNames())
        ports.append(machine.readString(name));
    return ports;
}

QList<rq::drives::Volume> sticks()
{
    QList<rq::drives::Volume> result = rq::drives::logicalDrives();
    // Assumes the first drive is always C:, so what is left is the sticks.
    result.removeFirst(); // C:
    return result;
}

// The demo's arrangement: the devices apart from the machine.
class DevicesCommand : public ::testing::Test
{
  protected:
    // Separation happens before any run, so no command ever touches the machine root's devices.
    DevicesCommand() { world.separateDevices(); }

    // A fresh model over the same root on each call; what one run plugs in is seen by the next
    // only because it is kept below the root.
    rq::devicemodel::DeviceModel model() const { return rq::devicemodel::DeviceModel(world.devices()); }

    rq::devices::Result run(const QStringList &arguments)
    {
        rq::devicemodel::DeviceModel devices = model();
        // The virtual clock goes in, so the serial port's delay is recorded and never slept
        // through.
        return rq::devices::run(arguments, devices, clock);
    }

    rq::test::TestWorld world;
    rq::test::VirtualClock clock;
};

TEST_F(DevicesCommand, PlugsAndUnplugsByFamilyAndByIds)
{
    // The port comes a moment after the device: during the wait the device is there alone.
    QStringList duringTheWait;
    // Called at the wait: it captures the PnP ids plus the port paths at that moment, so the
    // port's later arrival shows as one id and no port.
    clock.onWait([&](quint32) { duringTheWait = pnpIds() + serialPorts(); });
    rq::devices::Result result = run({u"plug"_s, u"spreadtrum"_s});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(duringTheWait, QStringList{u"USB\\VID_1782&PID_4D00\\1-1"_s});
    EXPECT_EQ(clock.waitedMs(), rq::devices::SerialPortDelayMs);
    EXPECT_EQ(serialPorts(), QStringList{u"/dev/ttyACM0"_s});
    EXPECT_EQ(result.output, u"plugged in: spreadtrum USB\\VID_1782&PID_4D00 at 1-1\n"
                             "serial port: ttyACM0 (/dev/ttyACM0) of 1-1\n"_s);

    EXPECT_EQ(run({u"plug"_s, u"mediatek"_s}).exitCode, 0);
    // A vendor:product pair in hex; the unplug below writes one in lower case.
    EXPECT_EQ(run({u"plug"_s, u"0E8D:2003"_s}).exitCode, 0);
    EXPECT_EQ(run({u"plug"_s, u"rockchip"_s}).exitCode, 0);
    EXPECT_EQ(run({u"plug"_s, u"phone"_s}).exitCode, 0);
    // The four other plugs add no waiting time.
    EXPECT_EQ(clock.waitedMs(), rq::devices::SerialPortDelayMs); // only spreadtrum brings a port
    // The devices take 1-1 to 1-5 in plug order.
    EXPECT_EQ(pnpIds(), (QStringList{u"USB\\VID_1782&PID_4D00\\1-1"_s, u"USB\\VID_0E8D&PID_2000\\1-2"_s,
                                     u"USB\\VID_0E8D&PID_2003\\1-3"_s, u"USB\\VID_2207&PID_320A\\1-4"_s,
                                     u"USB\\VID_18D1&PID_4EE7\\1-5"_s}));

    EXPECT_EQ(run({u"unplug"_s, u"0e8d:2003"_s}).exitCode, 0);
    // Unplugging by port path.
    EXPECT_EQ(run({u"unplug"_s, u"1-4"_s}).exitCode, 0);
    result = run({u"unplug"_s, u"spreadtrum"_s});
    EXPECT_EQ(result.output, u"unplugged: USB\\VID_1782&PID_4D00 at 1-1, with its serial port ttyACM0\n"_s);
    EXPECT_TRUE(serialPorts().isEmpty());
    // A vendor id alone: 1-3 is already gone, so this takes 1-2, the only device left with that
    // vendor.
    EXPECT_EQ(run({u"unplug"_s, u"0e8d"_s}).exitCode, 0);
    EXPECT_EQ(pnpIds(), QStringList{u"USB\\VID_18D1&PID_4EE7\\1-5"_s});

    // With none left, the same unplug fails with code 2 and an explanation.
    result = run({u"unplug"_s, u"spreadtrum"_s});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.errors, u"no spreadtrum device is plugged in\n"_s);
}

TEST_F(DevicesCommand, SticksAndPortsAsTheDiskLayerAndTheRegistrySeeThem)
{
    ASSERT_EQ(run({u"stick"_s, u"8G"_s}).exitCode, 0);
    // Size suffixes are accepted in lower case, and a file system and a label may follow the size.
    ASSERT_EQ(run({u"stick"_s, u"512m"_s, u"ntfs"_s, u"Dados"_s}).exitCode, 0);
    ASSERT_EQ(run({u"stick"_s, u"16M"_s, u"none"_s}).exitCode, 0);
    const QList<rq::drives::Volume> volumes = sticks();
    ASSERT_EQ(volumes.size(), 3);
    EXPECT_EQ(volumes[0].letter, u"E:"_s);
    EXPECT_EQ(volumes[0].fileSystem, u"FAT32"_s);
    // 8589934592 − 1048576 = 8588886016 bytes.
    EXPECT_EQ(volumes[0].size, 8 * GiB - MiB); // the partition starts at 1 MB
    EXPECT_EQ(volumes[0].type, rq::drives::DriveType::Removable);
    EXPECT_TRUE(volumes[0].mountPoint.startsWith(QFileInfo(world.devices()).canonicalFilePath()));
    EXPECT_EQ(volumes[1].fileSystem, u"NTFS"_s);
    EXPECT_EQ(volumes[1].label, u"Dados"_s);
    // A stick made with none has no file system and no mount point.
    EXPECT_EQ(volumes[2].fileSystem, QString());
    EXPECT_EQ(volumes[2].mountPoint, QString());

    EXPECT_EQ(run({u"port"_s, u"add"_s, u"ttyUSB0"_s}).exitCode, 0);
    EXPECT_EQ(serialPorts(), QStringList{u"/dev/ttyUSB0"_s});
    EXPECT_EQ(run({u"plug"_s, u"spreadtrum"_s}).exitCode, 0);

    // The three sticks took 1-1 to 1-3, so the device plugged afterwards sits at 1-4; %1 is the
    // model's root and %2 the cleaned devices folder.
    EXPECT_EQ(run({u"list"_s}).output,
              u"device root: %1\n"
              "USB devices:\n"
              "  1-1  USB\\VID_0781&PID_5581  the stick sdb\n"
              "  1-2  USB\\VID_0781&PID_5581  the stick sdc\n"
              "  1-3  USB\\VID_0781&PID_5581  the stick sdd\n"
              "  1-4  USB\\VID_1782&PID_4D00  spreadtrum  serial port ttyACM0\n"
              "serial ports: ttyACM0, ttyUSB0\n"
              "USB sticks:\n"
              "  sdb  8 GB  serial RQSTICK0001\n"
              "    sdb1  FAT32  files in %2/media/rq/sdb1\n"
              "  sdc  512 MB  serial RQSTICK0002\n"
              "    sdc1  NTFS \"Dados\"  files in %2/media/rq/sdc1\n"
              "  sdd  16 MB  serial RQSTICK0003\n"
              "    sdd1  not formatted\n"_s.arg(model().root(), QDir::cleanPath(world.devices())));

    EXPECT_EQ(run({u"port"_s, u"remove"_s, u"ttyUSB0"_s}).exitCode, 0);
    // Removing a port that is already gone gives code 2.
    EXPECT_EQ(run({u"port"_s, u"remove"_s, u"ttyUSB0"_s}).exitCode, 2);
    EXPECT_EQ(run({u"unstick"_s, u"sdc"_s}).exitCode, 0);
    EXPECT_EQ(sticks().size(), 2);
    // Without a name, unstick unplugs every stick that is left, one line each.
    EXPECT_EQ(run({u"unstick"_s}).output, u"unplugged: the USB stick sdb (serial RQSTICK0001)\n"
                                          "unplugged: the USB stick sdd (serial RQSTICK0003)\n"_s);
    EXPECT_TRUE(sticks().isEmpty());
    EXPECT_EQ(pnpIds(), QStringList{u"USB\\VID_1782&PID_4D00\\1-4"_s});
    // With no stick left it fails with code 2.
    const rq::devices::Result none = run({u"unstick"_s});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.errors, u"no USB stick is plugged in\n"_s);
}

TEST_F(DevicesCommand, AWrongCommandLineChangesNothingAndSaysWhy)
{
    const struct
    {
        QStringList arguments;
        int exitCode;
        QString why; // the first line of what it says
    } cases[] = {
        {{}, 1, u"no command given"_s},
        {{u"plug"_s}, 1, u"\"plug\" is not a command"_s},
        {{u"plug"_s, u"nokia"_s},
         1,
         u"\"nokia\" is neither a family (spreadtrum, mediatek, rockchip, phone) nor a vendor and product id "
         "such as 1782:4d00"_s},
        {{u"plug"_s, u"1782"_s},
         1,
         u"\"1782\" is neither a family (spreadtrum, mediatek, rockchip, phone) nor a vendor and product id "
         "such as 1782:4d00"_s},
        {{u"unplug"_s, u"17821"_s},
         1,
         u"\"17821\" is neither a family (spreadtrum, mediatek, rockchip, phone) nor an id such as 1782 or "
         "1782:4d00"_s},
        {{u"stick"_s}, 1, u"stick wants a size, and may have a file system and a label"_s},
        {{u"stick"_s, u"8X"_s}, 1, u"\"8X\" is no size: write it as 8G or 512M"_s},
        {{u"stick"_s, u"8M"_s}, 1, u"a stick holds from 16M to 2048G, not 8M"_s},
        {{u"stick"_s, u"4096G"_s}, 1, u"a stick holds from 16M to 2048G, not 4096G"_s},
        {{u"stick"_s, u"8G"_s, u"ext4"_s},
         1,
         u"\"ext4\" is no file system of a stick: FAT32, NTFS, exFAT or none"_s},
        {{u"stick"_s, u"8G"_s, u"FAT32"_s, u"TWELVE CHARS"_s},
         1,
         u"a FAT32 label has at most 11 characters"_s},
        {{u"stick"_s, u"8G"_s, u"FAT32"_s, u"A\nB"_s}, 1, u"a label has no control characters"_s},
        {{u"stick"_s, u"8G"_s, u"none"_s, u"X"_s}, 1, u"a stick without a file system has no label"_s},
        {{u"unstick"_s, u"sdb1"_s}, 1, u"\"sdb1\" is no stick's name such as sdb"_s},
        {{u"port"_s, u"open"_s, u"ttyACM0"_s}, 1, u"port wants add or remove and a port such as ttyUSB0"_s},
        {{u"port"_s, u"add"_s, u"ttyS0"_s},
         2,
         u"\"ttyS0\" is not a USB serial port: the names are ttyACM<n> and ttyUSB<n>"_s},
        {{u"list"_s, u"all"_s}, 1, u"\"list all\" is not a command"_s},
    };
    // Each line is run on its own; only the first line of the errors is compared, and the usage
    // text must be present exactly when the code is 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const rq::devices::Result result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.errors.section(u'\n', 0, 0), c.why);
        EXPECT_EQ(result.errors.contains(u"Usage: rq-devices"_s), c.exitCode == 1);
    }
    // None of the wrong command lines left a device, a port or a stick behind.
    EXPECT_TRUE(pnpIds().isEmpty());
    EXPECT_TRUE(serialPorts().isEmpty());
    EXPECT_TRUE(sticks().isEmpty());
}

// The program, as a stand-in tool or the demo's wrapper starts it: on the simulated devices
// of its environment, never on the real machine's.
TEST_F(DevicesCommand, TheProgramWorksOnlyOnSimulatedDevices)
{
    rq::test::installSystemTools(world);
    // Starts rq-devices by name with its output gathered piece by piece; readOutput returns the
    // exit code.
    const auto start = [](const QString &parameters, QString &output) {
        rq::Process process =
            rq::Process::startWithOutput(rq::StartInfo(u"rq-devices"_s, parameters, {}, true));
        EXPECT_TRUE(process.started()) << process.startError().toStdString();
        output.clear();
        return process.readOutput([&](const QString &piece) { output += piece; });
    };
    QString output;
    EXPECT_EQ(start(u"plug phone"_s, output), 0u) << output.toStdString();
    EXPECT_EQ(output, u"plugged in: phone USB\\VID_18D1&PID_4EE7 at 1-1\n"_s);
    EXPECT_EQ(pnpIds(), QStringList{u"USB\\VID_18D1&PID_4EE7\\1-1"_s});

    // A bare plug is a usage error: code 1 with the usage text.
    EXPECT_EQ(start(u"plug"_s, output), 1u);
    EXPECT_TRUE(output.contains(u"Usage: rq-devices"_s)) << output.toStdString();

    // With the device root set to the real root, the program refuses with code 3 and says how to
    // start the demo.
    world.env().set(rq::env::DeviceRootVariable, u"/"_s);
    EXPECT_EQ(start(u"unplug phone"_s, output), 3u);
    EXPECT_TRUE(output.contains(u"RQ_DEMO_DEVICES=1 ./run"_s)) << output.toStdString();
}

} // namespace

// scripts/devices end: the demo's own runs of a tool end, a program of the same name
// elsewhere on the machine runs on.
TEST(DevicesScript, EndEndsOnlyTheRunsOfAFileBelowTheStage)
{
    rq::test::TestWorld world;
    const QString stage = world.folder() + u"/stage"_s;
    QDir().mkpath(stage + u"/devices"_s);
    rq::test::TestWorld::writeFile(stage + u"/windows/system32/rq-devices"_s, "#!/bin/sh\n");
    QFile::setPermissions(stage + u"/windows/system32/rq-devices"_s, QFile::ReadOwner | QFile::ExeOwner);
    // Two fake tools with the same file name, one below the stage and one outside it.
    rq::test::FakeTool demo(stage + u"/temp/SN/SoftRewriters"_s, u"CmdDloader.exe"_s);
    rq::test::FakeTool other(world.folder() + u"/elsewhere"_s, u"CmdDloader.exe"_s);
    // Both run until they are ended: by the script, or by the tools' end with the test. A
    // wait of their own that a loaded machine could outlast would look like the script's.
    for (rq::test::FakeTool *tool : {&demo, &other})
        tool->waitForFile(world.folder() + u"/never"_s, 3600000);
    rq::Process inStage = rq::Process::start(rq::StartInfo(demo.path()));
    rq::Process elsewhere = rq::Process::start(rq::StartInfo(other.path()));
    // Both must be running before the script looks for them.
    ASSERT_NE(demo.waitForStart(), 0);
    ASSERT_NE(other.waitForStart(), 0);

    // Points the script at the stage folder.
    world.env().set("RQ_STAGE_DIR", stage);
    rq::Process script = rq::Process::startWithOutput(
        rq::StartInfo::withArguments(u"/bin/bash"_s, {QStringLiteral(RQ_SOURCE_DIR) + u"/scripts/devices"_s,
                                                      u"end"_s, u"CmdDloader.exe"_s}));
    QString said;
    EXPECT_EQ(script.readOutput([&said](const QString &piece) { said += piece; }), 0u) << said.toStdString();
    // It reports one run ended: the one below the stage.
    EXPECT_TRUE(said.contains(u"ended 1 run(s) of CmdDloader.exe"_s)) << said.toStdString();
    // The staged run has exited, while the other one is still active.
    EXPECT_NE(inStage.waitForExit(), rq::StillActive);
    EXPECT_EQ(elsewhere.exitCode(), rq::StillActive);
}
