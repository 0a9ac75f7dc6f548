/*
 * Writes and reads a simulated sysfs below a device root: USB devices as folders under
 * sys/bus/usb/devices, USB serial ports under sys/class/tty, and USB disks through the owned
 * DiskModel. Each new device or port is filled in a fresh staging folder below run/rq-devicemodel
 * and then renamed into place. Each removal renames the entry into such a folder before deleting
 * it. Listing reads the same files back and ties ports to devices through each port's device
 * symlink. plugUsbDisk and unplugUsbDisk pair a disk with the USB device that carries the disk's
 * serial.
 */
#include "platform/devicemodel.h"

#include "platform/environment.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace rq::devicemodel {
namespace {

// Both paths are relative to the root and end in a slash, so a name is appended directly, as in
// path(UsbDevices + "1-3").
const QString UsbDevices = u"sys/bus/usb/devices/"_s;
const QString Ttys = u"sys/class/tty/"_s;
// plugUsbDevice tries ports 1 to 127, and freeSerialPort tries numbers 0 to 126.
constexpr int MaxPorts = 127; // devices on one bus; ports of one kind

// The kernel's major numbers of the two kinds of USB serial port.
int ttyMajor(const QString &kind)
{
    // Any kind other than "ttyACM" gets 188, which covers "ttyUSB", the only other kind the name
    // pattern admits.
    return kind == u"ttyACM"_s ? 166 : 188;
}

const QRegularExpression &usbTtyName()
{
    // Up to three digits, so "ttyACM999" passes the name check even though freeSerialPort never
    // hands out a number above 126.
    static const QRegularExpression name(u"^(ttyACM|ttyUSB)([0-9]{1,3})$"_s);
    return name;
}

QString hexId(quint16 id)
{
    // Four hex digits, zero-padded: 0x1A2B gives "1a2b", and 0x42 gives "0042".
    return u"%1"_s.arg(id, 4, 16, QLatin1Char('0')); // sysfs writes the ids in lower case
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // The write is not atomic; callers use it only inside a staging folder that no reader sees
    // until it is renamed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw Error(u"cannot write %1: %2"_s.arg(path, file.errorString()));
}

QString readText(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty string, which usbDevices then rejects as an
    // id.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// The bus name of the device that a port's "device" link leads to; empty without one.
QString ownerOf(const QString &portFolder)
{
    const QFileInfo link(portFolder + u"/device"_s);
    // Only the last part of the link's target is kept: "../../../bus/usb/devices/1-2" gives "1-2".
    return link.isSymLink() ? QFileInfo(link.symLinkTarget()).fileName() : QString();
}

} // namespace

// m_root is the cleaned form, so "/tmp/r/" becomes "/tmp/r" and path() joins with a single slash.
DeviceModel::DeviceModel(const QString &root)
    : m_root(QDir::cleanPath(root))
    , m_disks(root)
{
    // the disk model has refused an empty root and the machine's own
}

QString DeviceModel::path(const QString &relative) const
{
    return m_root + u'/' + relative;
}

// A folder on the same file system as the devices, where a device is made whole before it
// is renamed into place and where it goes to be removed after it left.
QString DeviceModel::stagingFolder() const
{
    // A fresh UUID names each staging folder, so concurrent callers never share one.
    const QString folder =
        path(u"run/rq-devicemodel/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        throw Error(u"cannot write below the device root %1"_s.arg(m_root));
    return folder;
}

QString DeviceModel::plugUsbDevice(quint16 vendorId, quint16 productId, const QString &serial)
{
    // A line break would split the one-line serial file. Both characters are refused before
    // anything is written.
    if (serial.contains(u'\n') || serial.contains(u'\\'))
        throw Error(u"a USB serial number has no line breaks and no backslashes"_s);
    QDir().mkpath(path(UsbDevices));
    const QString staged = stagingFolder();
    writeFile(staged + u"/idVendor"_s, (hexId(vendorId) + u'\n').toUtf8());
    writeFile(staged + u"/idProduct"_s, (hexId(productId) + u'\n').toUtf8());
    // An empty serial writes no file, and usbDevices reads the missing file back as an empty
    // serial.
    if (!serial.isEmpty())
        writeFile(staged + u"/serial"_s, (serial + u'\n').toUtf8());
    // The rename fails on a port that another program took meanwhile: the next one then.
    for (int port = 1; port <= MaxPorts; ++port) {
        const QString target = path(UsbDevices + u"1-%1"_s.arg(port));
        if (QFileInfo::exists(target))
            continue;
        // Renaming a complete folder onto a missing target puts the device in place in one step.
        if (QDir().rename(staged, target))
            return QFileInfo(target).fileName();
        // If the rename failed yet the target is still absent, no other program took the port, so
        // the staged folder is dropped and the call fails instead of trying later ports.
        if (!QFileInfo::exists(target)) {
            QDir(staged).removeRecursively();
            throw Error(u"cannot plug a USB device in below %1"_s.arg(m_root));
        }
    }
    // Reached only when ports 1-1 through 1-127 all exist.
    QDir(staged).removeRecursively();
    throw Error(u"every port of the USB bus is taken"_s);
}

bool DeviceModel::unplugUsbDevice(const QString &busName)
{
    // The name must be a single plain entry of the bus folder: an empty name, ".." or "1-2/x"
    // could reach outside it, and each yields false.
    if (busName.isEmpty() || busName.contains(u'/') || busName.startsWith(u'.') ||
        !QFileInfo(path(UsbDevices + busName)).isDir())
        return false;
    // Ports whose device link names this bus entry are removed before the device leaves, so no
    // port is left pointing at a missing device.
    for (const QString &tty : serialPorts()) {
        if (ownerOf(path(Ttys + tty)) == busName)
            removeSerialPort(tty);
    }
    const QString gone = stagingFolder();
    // The device is moved into a staging folder and deleted there, so readers never see a
    // half-deleted device folder.
    if (!QDir().rename(path(UsbDevices + busName), gone + u"/device"_s))
        throw Error(u"cannot unplug the USB device %1"_s.arg(busName));
    QDir(gone).removeRecursively();
    return true;
}

QList<UsbDevice> DeviceModel::usbDevices() const
{
    QList<UsbDevice> result;
    // The port list is read once and matched against every device.
    const QStringList ports = serialPorts();
    for (const QString &name :
         QDir(path(UsbDevices)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.contains(u':') || name.startsWith(u"usb"_s))
            continue; // interfaces and root hubs
        const QString folder = path(UsbDevices + name);
        bool vendorOk = false;
        bool productOk = false;
        UsbDevice device;
        device.busName = name;
        device.vendorId = readText(folder + u"/idVendor"_s).toUShort(&vendorOk, 16);
        device.productId = readText(folder + u"/idProduct"_s).toUShort(&productOk, 16);
        // An entry without readable hex ids is skipped; for example, "1-4" with no idVendor file
        // is not reported.
        if (!vendorOk || !productOk)
            continue;
        device.serial = readText(folder + u"/serial"_s);
        for (const QString &tty : ports) {
            if (ownerOf(path(Ttys + tty)) == name)
                device.serialPorts.append(tty);
        }
        result.append(device);
    }
    return result;
}

void DeviceModel::addSerialPort(const QString &tty, const QString &usbDevice)
{
    const QRegularExpressionMatch name = usbTtyName().match(tty);
    if (!name.hasMatch())
        throw Error(u"\"%1\" is not a USB serial port: the names are ttyACM<n> and ttyUSB<n>"_s.arg(tty));
    if (QFileInfo::exists(path(Ttys + tty)))
        throw Error(u"the serial port %1 is there already"_s.arg(tty));
    // An empty usbDevice makes a port with no device link, which usbDevices assigns to no device.
    if (!usbDevice.isEmpty() && (usbDevice.contains(u'/') || usbDevice.startsWith(u'.') ||
                                 !QFileInfo(path(UsbDevices + usbDevice)).isDir()))
        throw Error(u"there is no USB device %1"_s.arg(usbDevice));
    QDir().mkpath(path(Ttys));
    const QString staging = stagingFolder();
    const QString staged = staging + u"/port"_s;
    // For example, ttyUSB3 gives major 188 and minor 3, written as "188:3" to dev and as
    // MAJOR/MINOR lines to uevent.
    const int major = ttyMajor(name.captured(1));
    const int minor = name.captured(2).toInt();
    // Any throw in this block removes the whole staging folder before rethrowing, so no partial
    // port survives.
    try {
        QDir().mkpath(staged);
        writeFile(staged + u"/dev"_s, u"%1:%2\n"_s.arg(major).arg(minor).toUtf8());
        writeFile(staged + u"/uevent"_s,
                  u"MAJOR=%1\nMINOR=%2\nDEVNAME=%3\n"_s.arg(major).arg(minor).arg(tty).toUtf8());
        // As sysfs links a port to the USB device it belongs to.
        if (!usbDevice.isEmpty() &&
            !QFile::link(u"../../../bus/usb/devices/"_s + usbDevice, staged + u"/device"_s))
            throw Error(u"cannot link the serial port %1 to its USB device"_s.arg(tty));
        // After the rename, the relative link resolves from sys/class/tty/<tty>/device up to sys
        // and down to the device. A failed rename means a port of that name appeared meanwhile.
        if (!QDir().rename(staged, path(Ttys + tty)))
            throw Error(u"the serial port %1 is there already"_s.arg(tty));
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
    // On success, only the now-empty staging folder remains to be removed.
    QDir(staging).removeRecursively();
}

bool DeviceModel::removeSerialPort(const QString &tty)
{
    // The name check also keeps the path inside the tty folder.
    if (!usbTtyName().match(tty).hasMatch() || !QFileInfo::exists(path(Ttys + tty)))
        return false;
    const QString gone = stagingFolder();
    if (!QDir().rename(path(Ttys + tty), gone + u"/port"_s))
        throw Error(u"cannot remove the serial port %1"_s.arg(tty));
    QDir(gone).removeRecursively();
    return true;
}

QStringList DeviceModel::serialPorts() const
{
    QStringList result;
    // Other tty entries, such as ttyS0, are left out.
    for (const QString &name : QDir(path(Ttys)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (usbTtyName().match(name).hasMatch())
            result.append(name);
    }
    return result;
}

QString DeviceModel::freeSerialPort(const QString &kind) const
{
    // With ttyACM0 and ttyACM1 present, freeSerialPort("ttyACM") returns "ttyACM2". A kind the
    // name pattern refuses fails every candidate and throws.
    for (int n = 0; n < MaxPorts; ++n) {
        const QString tty = kind + QString::number(n);
        if (usbTtyName().match(tty).hasMatch() && !QFileInfo::exists(path(Ttys + tty)))
            return tty;
    }
    throw Error(u"every serial port %1<n> is taken"_s.arg(kind));
}

PluggedDisk DeviceModel::plugUsbDisk(const diskmodel::Disk &disk, quint16 vendorId, quint16 productId)
{
    PluggedDisk plugged;
    // add fills in a free name, minor and serial; the USB device takes that serial so
    // unplugUsbDisk can find it later.
    plugged.disk = m_disks.add(disk);
    try {
        plugged.usbDevice = plugUsbDevice(vendorId, productId, plugged.disk.serial);
    } catch (...) {
        // If its USB device cannot be plugged, the disk is taken back, so no disk stays without a
        // carrier.
        m_disks.remove(plugged.disk.name);
        throw;
    }
    return plugged;
}

bool DeviceModel::unplugUsbDisk(const QString &name)
{
    const std::optional<diskmodel::Disk> disk = m_disks.disk(name);
    if (!disk)
        return false;
    // The disk leaves first. Then every USB device whose serial matches it is unplugged, which may
    // be several devices or none.
    m_disks.remove(name);
    for (const UsbDevice &device : usbDevices()) {
        if (device.serial == disk->serial)
            unplugUsbDevice(device.busName);
    }
    return true;
}

QList<diskmodel::Disk> DeviceModel::usbDisks() const
{
    return m_disks.disks();
}

QString DeviceModel::volumeFolder(const QString &device) const
{
    return m_disks.folder(device);
}

std::optional<DeviceModel> simulated()
{
    if (!env::simulatedDevices())
        return std::nullopt;
    // The constructor throws if this root is empty or the machine's own, even when simulated
    // devices are switched on.
    return DeviceModel(env::deviceRoot());
}

} // namespace rq::devicemodel
