#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// The system's device-change broadcast: a USB device or a disk came or went. On Windows
// every top-level window hears of it; here a Monitor hears of it and tells its owner on
// the thread that made the Monitor (the user-interface thread), with no detail: a
// listener looks at the machine again to learn what changed.
//
// Where the changes come from:
//  - the real machine's devices (the device root is "/"): the kernel's device events
//    (a NETLINK_KOBJECT_UEVENT socket), those of disks and of USB devices;
//  - simulated devices (RQ_DEVICE_ROOT names a folder of them, a test world or a demo):
//    the announcements of the programs that plug them in and out (announce()), which
//    a Monitor follows through a file of that root. The kernel's events are not heard
//    then, so a real stick never reaches a demo or a test.
// A test may also have every Monitor of its process hear of a change at once
// (simulateChange()), without any file.
namespace rq::devicechanges {

// Tells the Monitors that follow the simulated devices below `deviceRoot` that they
// changed. For the programs that write those devices (devicemodel.h); nothing happens
// for the real machine's root, whose changes the kernel announces itself. Throws
// rq::Error when the announcement cannot be written.
void announce(const QString &deviceRoot);

// The file of `deviceRoot` through which the announcements travel.
QString announcementFile(const QString &deviceRoot);

// Whether a message of the kernel's device events tells of a disk (its partitions
// included) being added, removed or changed, or of a USB device being added or removed.
// The message is the kernel's: "add@/devices/...", then NUL-separated KEY=value lines.
bool isDeviceChange(const QByteArray &message);

class Monitor : public QObject
{
    Q_OBJECT
  public:
    // Starts listening for the device root of this process (environment.h). A source
    // that cannot be had leaves it deaf, not failing: see listening().
    explicit Monitor(QObject *parent = nullptr);
    ~Monitor() override;

    // False when it hears nothing: no kernel events could be had (a sandbox without
    // netlink) or the announcement file could not be followed.
    bool listening() const;

    // Every Monitor of this process hears of a device change, as if one had happened:
    // at once for those of the calling thread, through their thread's event loop for
    // the others.
    static void simulateChange();

  signals:
    void changed();

  private:
    class Source;
    std::unique_ptr<Source> d;
};

} // namespace rq::devicechanges
