// The stand-in of MediaTek's flashing tool: it records how it was started and plays the
// device that shows up and leaves, on the test world's devices and never the machine's.
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/wmi.h"
#include "tests/mediatek/flashtoolstandin.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace Qt::Literals::StringLiterals;
using rq::test::FlashToolStandIn;

namespace {

// The Plug and Play ids the assistant's presence test reads.
QStringList deviceIds()
{
    QStringList ids;
    // The tests compare this list in order, so its order is the order in which the query returns
    // the entities.
    for (const rq::WmiObject &object : rq::WmiService().execQuery(u"SELECT deviceid FROM Win32_PnPEntity"_s))
        ids.append(object.property(u"DeviceID"_s).toString());
    return ids;
}

rq::Process start(const FlashToolStandIn &tool, const QStringList &arguments = {})
{
    // The copy is started by its full path inside the tool's folder, with that same folder as its
    // working directory.
    return rq::Process::start(rq::StartInfo::withArguments(tool.folder() + FlashToolStandIn::name(),
                                                           arguments, tool.folder(), true));
}

} // namespace

TEST(FlashToolStandIn, MakesTheDeviceAppearAndLeaveWhenTheTestSays)
{
    rq::test::TestWorld world;
    // The phone is plugged first and takes port 1-1, so the tool's own device comes up on 1-2, as
    // the expected ids and events show.
    world.plugUsbDevice(0x18d1, 0x4ee7); // a phone that is switched on, of no concern to it
    FlashToolStandIn tool(world.folder() + u"/FlashTool"_s);
    const QString flashed = world.folder() + u"/flashed"_s;
    // The run plugs its device, waits up to 10000 ms for the `flashed` file, unplugs and exits
    // with 3.
    tool.script({u"plug"_s, u"wait-file %1 10000"_s.arg(flashed), u"unplug"_s, u"exit 3"_s});
    // The blank in "my scatter.txt" checks that the path arrives as a single argument.
    rq::Process run = start(tool, {u"-d"_s, u"/fw/DA_SWSEC.bin"_s, u"-s"_s, u"/fw/my scatter.txt"_s});
    ASSERT_TRUE(run.started()) << run.startError().toStdString();

    ASSERT_TRUE(tool.waitForEvent(u"plugged"_s));
    EXPECT_EQ(deviceIds(), (QStringList{u"USB\\VID_18D1&PID_4EE7\\1-1"_s, u"USB\\VID_0E8D&PID_2000\\1-2"_s}));
    EXPECT_EQ(run.exitCode(), rq::StillActive) << "it stays until the test says";

    // Creating the flag file releases the wait-file step, and the run goes on to unplug and exit.
    rq::test::TestWorld::writeFile(flashed, "");
    EXPECT_EQ(run.waitForExit(), 3u);
    EXPECT_EQ(deviceIds(), QStringList{u"USB\\VID_18D1&PID_4EE7\\1-1"_s}) << "only its own device leaves";

    const QList<FlashToolStandIn::Run> runs = tool.runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].windowState, u"hidden"_s);
    EXPECT_EQ(runs[0].arguments,
              (QStringList{u"-d"_s, u"/fw/DA_SWSEC.bin"_s, u"-s"_s, u"/fw/my scatter.txt"_s}));
    EXPECT_EQ(runs[0].events, (QStringList{u"plugged 1-2"_s, u"unplugged 1-2"_s, u"exit 3"_s}));
}

TEST(FlashToolStandIn, WithoutAScriptItWaitsForTheDeviceAndFlashesAsInTheDemo)
{
    rq::test::TestWorld world;
    world.separateDevices();
    FlashToolStandIn tool(world.folder() + u"/FlashTool"_s);
    rq::Process run = start(tool);
    ASSERT_TRUE(run.started());
    // The device is plugged only after the tool has started, so the test sees the demo's own wait
    // pick it up.
    world.plugUsbDevice(0x0e8d, 0x2000);
    ASSERT_TRUE(tool.waitForEvent(u"device"_s));
    EXPECT_EQ(run.exitCode(), rq::StillActive) << "the device stays while it flashes";
    // Only the device plugged here is listed: nothing of the machine's shows in the separated
    // world.
    EXPECT_EQ(deviceIds().size(), 1);
}

TEST(FlashToolStandIn, NeverTouchesTheDevicesOfTheRealMachine)
{
    rq::test::TestWorld world;
    FlashToolStandIn tool(world.folder() + u"/FlashTool"_s);
    for (const QString &step : {u"plug"_s, u"unplug"_s, u"wait-device 100"_s}) {
        SCOPED_TRACE(step.toStdString());
        tool.script({step});
        // The scoped environment lives inside the loop, so the device root is set back after each
        // step.
        rq::test::ScopedEnv machine;
        machine.set(rq::env::DeviceRootVariable, u"/"_s);
        rq::Process run = start(tool);
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.waitForExit(), 1u);
        // Runs are appended to the record, so last() is the run just started. "plugged" is also
        // contained in "unplugged", so this one check rules out both events.
        EXPECT_FALSE(tool.runs().last().events.join(u' ').contains(u"plugged"_s));
    }
}
