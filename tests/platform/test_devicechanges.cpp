// The device-change broadcast: which of the kernel's device events count, and the
// simulated devices' announcements reaching a Monitor, from the demo's own command too.
#include "platform/clock.h"
#include "platform/devicechanges.h"
#include "platform/devicemodel.h"
#include "platform/tools/devicescommand.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QThread>

using namespace Qt::Literals::StringLiterals;
using rq::devicechanges::Monitor;

namespace {

// A message as the kernel sends it: the header, then NUL-separated KEY=value lines.
QByteArray uevent(const QByteArray &header, const QList<QByteArray> &fields)
{
    QByteArray message = header;
    for (const QByteArray &field : fields)
        message += '\0' + field;
    return message + '\0';
}

} // namespace

TEST(DeviceChanges, DisksAndUsbDevicesCountOtherEventsDoNot)
{
    const QByteArray disk =
        "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    const struct
    {
        const char *name;
        QByteArray message;
        bool change;
    } cases[] = {
        {"a stick's disk comes",
         uevent("add@" + disk, {"ACTION=add", "DEVPATH=" + disk, "SUBSYSTEM=block", "DEVNAME=sdb",
                                "DEVTYPE=disk", "SEQNUM=4711"}),
         true},
        {"its partition goes",
         uevent("remove@" + disk + "/sdb1", {"ACTION=remove", "SUBSYSTEM=block", "DEVTYPE=partition"}), true},
        {"a card reader's medium changes", uevent("change@" + disk, {"ACTION=change", "SUBSYSTEM=block"}),
         true},
        {"a USB device comes",
         uevent("add@/devices/pci0000:00/usb1/1-2", {"ACTION=add", "SUBSYSTEM=usb", "DEVTYPE=usb_device"}),
         true},
        {"a USB interface of it",
         uevent("add@/devices/pci0000:00/usb1/1-2/1-2:1.0",
                {"ACTION=add", "SUBSYSTEM=usb", "DEVTYPE=usb_interface"}),
         false},
        {"a disk bound to its driver", uevent("bind@" + disk, {"ACTION=bind", "SUBSYSTEM=block"}), false},
        {"a battery's charge", uevent("change@/devices/BAT0", {"ACTION=change", "SUBSYSTEM=power_supply"}),
         false},
        {"udev's processed event",
         "libudev\0\xfe\xed\xca\xfe" + uevent({}, {"ACTION=add", "SUBSYSTEM=block"}), false},
        {"nothing", QByteArray(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rq::devicechanges::isDeviceChange(c.message), c.change) << c.name;
}

TEST(DeviceChanges, TheSimulatedDevicesAnnounceThemselvesToTheMonitorOfTheirRoot)
{
    rq::test::TestWorld world;
    world.separateDevices();
    Monitor monitor;
    ASSERT_TRUE(monitor.listening());
    QSignalSpy heard(&monitor, &Monitor::changed);

    // What the demo's own command plugs in is announced as it comes.
    rq::devicemodel::DeviceModel model(world.devices());
    const rq::devices::Result result = rq::devices::run({u"stick"_s, u"32G"_s}, model, rq::Clock::system());
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_TRUE(heard.wait(5000)) << "the stick was plugged in without a word";

    heard.clear();
    rq::devicechanges::announce(world.devices());
    EXPECT_TRUE(heard.wait(5000));

    // Nothing is written on the real machine, whose kernel speaks for itself.
    rq::devicechanges::announce(u"/"_s);
    EXPECT_FALSE(QFile::exists(rq::devicechanges::announcementFile(u"/"_s)));
}

TEST(DeviceChanges, ASimulatedChangeReachesEveryMonitorOnItsOwnThread)
{
    rq::test::TestWorld world;
    Monitor here;
    QSignalSpy heardHere(&here, &Monitor::changed);

    QThread other;
    auto *there = new Monitor;
    there->moveToThread(&other);
    QObject::connect(&other, &QThread::finished, there, &QObject::deleteLater);
    std::atomic<bool> onItsThread = false;
    std::atomic<int> heardThere = 0;
    QObject::connect(there, &Monitor::changed, there, [&] {
        onItsThread = QThread::currentThread() == &other;
        ++heardThere;
    });
    other.start();

    Monitor::simulateChange();
    EXPECT_EQ(heardHere.count(), 1) << "at once on the calling thread";
    for (int i = 0; i < 500 && heardThere == 0; ++i)
        QThread::msleep(10);
    EXPECT_EQ(heardThere, 1);
    EXPECT_TRUE(onItsThread);
    other.quit();
    other.wait();
}
