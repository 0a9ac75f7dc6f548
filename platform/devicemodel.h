#pragma once

#include "platform/diskmodel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Simulated devices below a device root (environment.h): USB devices on the bus, USB
// serial ports and USB disks, written the way the kernel and udev show them, so that the
// management service (Win32_PnPEntity), the registry's serial-port key and the disk layer
// see them as they see real ones. This is the one writer of them: the test world, the
// demo's rq-devices command, and a stand-in tool that makes its device leave or come back
// while it "flashes" all go through it.
//
// A stand-in finds the devices the assistant sees through RQ_DEVICE_ROOT, which it
// inherits from the assistant; simulated() gives the model of that root, and nothing on
// the real machine, whose devices are never written.
//
// A USB device or a port appears and leaves in one rename, and a disk is written under the
// disk model's lock: a program reading meanwhile sees it whole or not at all.
namespace rq::devicemodel {

struct UsbDevice
{
    QString busName; // its name on the bus, "1-2"
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serial;          // empty when it has none
    QStringList serialPorts; // the ports it brought with it, "ttyACM0"
};

struct PluggedDisk
{
    diskmodel::Disk disk; // as written: with its name, minor number and serial
    QString usbDevice;    // the bus name of the USB device that carries it
};

class DeviceModel
{
  public:
    // Throws rq::Error for an empty root or the real machine's "/".
    explicit DeviceModel(const QString &root);

    QString root() const { return m_root; }

    // A USB device appears on the bus at the first free port ("1-1", "1-2", ...); returns
    // its name there.
    QString plugUsbDevice(quint16 vendorId, quint16 productId, const QString &serial = {});
    // The device leaves with the serial ports it brought; false when it was not there.
    bool unplugUsbDevice(const QString &busName);
    // In bus-name order.
    QList<UsbDevice> usbDevices() const;

    // A USB serial port appears as /dev/<tty>: "ttyACM<n>" or "ttyUSB<n>", as one of
    // `usbDevice`'s when a bus name is given. Throws rq::Error for any other name, for a
    // port that is there already and for a device that is not.
    void addSerialPort(const QString &tty, const QString &usbDevice = {});
    // False when the port was not there.
    bool removeSerialPort(const QString &tty);
    // In name order.
    QStringList serialPorts() const;
    // The first port of the kind ("ttyACM", "ttyUSB") that is not there.
    QString freeSerialPort(const QString &kind) const;

    // A USB disk (diskmodel::DiskModel::add: a free name and a serial when it has none)
    // and the USB device that carries it, with the disk's serial.
    PluggedDisk plugUsbDisk(const diskmodel::Disk &disk, quint16 vendorId, quint16 productId);
    // The disk leaves with its USB device and its volumes' folders; false when it was not
    // there.
    bool unplugUsbDisk(const QString &name);
    QList<diskmodel::Disk> usbDisks() const;
    // The folder that stands for the file system of a disk's volume ("sdb1").
    QString volumeFolder(const QString &device) const;

  private:
    QString path(const QString &relative) const;
    QString stagingFolder() const;

    QString m_root;
    diskmodel::DiskModel m_disks;
};

// The model of the device root when the devices are simulated; none on the real machine.
std::optional<DeviceModel> simulated();

} // namespace rq::devicemodel
