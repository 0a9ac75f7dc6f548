#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <map>
#include <optional>
#include <string>

namespace rq::test {

// What the machine's management service and disk layer read, in the terms a test
// speaks of: see TestWorld's machine helpers.
struct Processor
{
    QString name = QStringLiteral("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz");
    int addressWidth = 64;
};

struct UsbVolume
{
    quint64 size = 8ull << 30;                    // bytes, a multiple of 512
    QString fileSystem = QStringLiteral("FAT32"); // as Windows names it; empty: unformatted
    QString label;
};

struct UsbDiskOptions
{
    QString serial;          // empty: one the world makes up
    bool removable = true;   // false: a USB hard disk
    bool partitioned = true; // false: one volume on the whole disk, without a partition table
    quint16 vendorId = 0x0781;
    quint16 productId = 0x5581;
};

struct UsbDisk
{
    QString device;      // "sdb"
    QString usbDevice;   // what plugUsbDevice returned for the stick itself
    QStringList volumes; // per volume the folder that stands for its mounted file system;
                         // empty for an unformatted volume, which is not mounted
};

// Sets environment variables for its lifetime and puts the old values back after.
class ScopedEnv
{
  public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void set(const char *name, const QString &value);
    void unset(const char *name);

  private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// A machine of the test's own in a temporary folder: the root through which the
// platform layer reads the machine (RQ_SYSROOT), the current user's folders and
// registry, the program folder and the Windows folder. Nothing a test does in it
// touches the real machine; it is removed with the object.
//
// Its processes are its own too. The world marks this process and everything started
// from it with an id of its own (env::TestWorldVariable), so finding and ending
// programs by name (the process list, taskkill, the management service's processes)
// sees only the programs started in this world: not the user's open assistant, not a
// program of the same name in another test or another checkout's test run. A world
// made while another one exists is the current one until it is gone. A program of the
// world that still runs a while after the test in which the world ended fails that
// test, and is ended.
//
//   <world>/machine/            the root the platform layer reads (/proc, /sys, /etc, /run)
//   <world>/devices/            the root of its devices, once separateDevices() asked for one
//   <world>/ProgramFiles/       "ProgramFiles"
//   <world>/temp/               "temp"
//   <world>/home/data/          local application data (special folder 28)
//   <world>/home/config/        the registry hive's home (XDG_CONFIG_HOME)
//   <world>/windows/system32/   the Windows folder (special folder 36) and its tools
class TestWorld
{
  public:
    TestWorld();
    ~TestWorld();
    TestWorld(const TestWorld &) = delete;
    TestWorld &operator=(const TestWorld &) = delete;

    QString folder() const { return m_dir.path(); }
    QString machine() const { return m_dir.path() + QStringLiteral("/machine"); }
    QString programFiles() const { return m_dir.path() + QStringLiteral("/ProgramFiles"); }
    QString temp() const { return m_dir.path() + QStringLiteral("/temp"); }
    QString localAppData() const { return m_dir.path() + QStringLiteral("/home/data"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/home/config"); }
    QString windowsFolder() const { return m_dir.path() + QStringLiteral("/windows"); }
    // Where the world's USB devices, serial ports and disks are (RQ_DEVICE_ROOT): its
    // machine's root, or <world>/devices after separateDevices().
    QString devices() const { return m_devices; }

    // From now on the devices plugged in are below a root of their own, as in a demo of
    // simulated devices, and the machine's root keeps only the rest of the machine.
    void separateDevices();

    // A file below the machine's root ("proc/meminfo"), with its folders.
    void writeMachineFile(const QString &relative, const QByteArray &content);
    void removeMachineFile(const QString &relative);
    // Any file of the world, by its full path.
    static void writeFile(const QString &path, const QByteArray &content);
    // Hands `path` (itself, not what a link points to) to another user of the machine,
    // as if they had made it. False where this process may not give files away (it is
    // not root): a test that needs it can only be skipped there.
    static bool giveToAnotherUser(const QString &path);

    // A USB serial port appears as /dev/<tty> ("ttyACM0", "ttyUSB0") and leaves again.
    void addSerialPort(const QString &tty);
    void removeSerialPort(const QString &tty);

    // The machine that the management service reads. The world starts with a plausible
    // one: Debian 12, a serial number, one 64-bit processor, 8 GB of memory, a system
    // disk, and one network adapter with IP enabled (besides the loopback).
    void setOperatingSystem(const QString &prettyName, const QString &kernelRelease);
    void setSerialNumber(const QString &serial); // empty: the machine has none
    void setComputerName(const QString &name);
    void setRegisteredUser(const QString &fullName); // the full name of the user running the tests
    void setProcessors(const QList<Processor> &processors);
    void setMemory(quint64 totalKb, quint64 freeKb);

    // A USB device appears on the bus at its first free port; returns its name there,
    // which unplugs it again.
    QString plugUsbDevice(quint16 vendorId, quint16 productId, const QString &serial = {});
    void unplugUsbDevice(const QString &device);

    // A USB disk with its volumes (and the stick itself as a USB device).
    UsbDisk plugUsbDisk(const QList<UsbVolume> &volumes, const UsbDiskOptions &options = {});
    void unplugUsbDisk(const UsbDisk &disk);

    void addNetworkAdapter(const QString &name, const QString &macAddress, bool ipEnabled = true);
    void removeNetworkAdapter(const QString &name);

    // The management service stops answering (the machine's proc/ goes away) and comes
    // back.
    void stopWmiService();
    void startWmiService();

    ScopedEnv &env() { return m_env; }

  private:
    void seedMachine();

    QTemporaryDir m_dir;
    QString m_marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ScopedEnv m_env;
    QString m_devices;
    int m_disks = 0;
    int m_interfaces = 0;
};

} // namespace rq::test
