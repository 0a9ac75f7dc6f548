/*
 * Carries out the volume layer's disk commands on Linux. select turns a drive letter into a
 * Selection of a kernel disk name and a partition number. clean, createPrimaryPartition, format,
 * assignLetter and markActive take that Selection, check the disk again, and hand the work to a
 * DiskBackend made fresh for each call: the Debian tools for the machine's own disks, or the disk
 * model under the device root when devices are simulated. Letters come from the drives layer, so
 * after clean and createPrimaryPartition the letter a medium had is carried to its new device.
 * VolumeHandle forwards its four calls to the backend's volume object, and detail holds the shared
 * placement and sfdisk parsing helpers.
 */
#include "platform/volumes.h"

#include "platform/diskmodel.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/volumes_backend.h"
#include "platform/wmimachine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq::volumes {
namespace {

// The Debian tools only for the real machine's own disks: simulated devices, a demo's
// as a test world's, are the device root's disk model, whatever the machine's root is.
std::unique_ptr<detail::DiskBackend> backend()
{
    // The choice is made anew on each call and never kept. toolsBackend throws when devices are
    // simulated, so the model has to be chosen for that case here.
    if (!env::simulatedDevices())
        return detail::toolsBackend();
    return detail::modelBackend(env::deviceRoot());
}

// "E", "E:", "e:\" -> "E:"; empty when the text names no drive.
QString driveLetter(const QString &text)
{
    // Trimming and upper-casing first lets " e:\" reach the same checks: with the slash chopped it
    // is "E:", and a bare "E" gains its colon. "EF" and "1:" fail the last test and give an empty
    // result. Only one trailing slash is chopped, so "E:\\" stays three characters long and is
    // refused.
    QString letter = text.trimmed().toUpper();
    if (letter.endsWith(u'\\') || letter.endsWith(u'/'))
        letter.chop(1);
    if (letter.size() == 1)
        letter += u':';
    if (letter.size() != 2 || letter.at(0) < u'A' || letter.at(0) > u'Z' || letter.at(1) != u':')
        return {};
    return letter;
}

QString deviceName(const Selection &selection)
{
    // Partition 0 names the whole disk, so disk "sdb" with 0 gives "sdb", and with 1 gives "sdb1".
    return selection.partition == 0 ? selection.disk : selection.disk + QString::number(selection.partition);
}

// The disk operations touch nothing but a removable USB disk that holds no part of the
// running system: no file system mounted on "/", no partition that another device (the
// root's LVM, a RAID) is built on.
void checkDisk(const QString &disk)
{
    // The read lock on the device root's model lasts until the function returns, so it covers
    // every read of the tree below.
    const diskmodel::ModelLock lock(env::deviceRoot(), diskmodel::ModelLock::Mode::Read);
    const machine::Tree tree = machine::devices();
    const QString entry = u"sys/block/"_s + disk;
    if (tree.path(entry).isEmpty())
        throw Error(u"the disk %1 is no longer there"_s.arg(disk));
    const QStringList mountLines = QString::fromUtf8(tree.read(u"proc/mounts"_s)).split(u'\n');
    for (const QString &line : mountLines) {
        const QStringList fields = line.split(u' ');
        // mid(5) drops the "/dev/" prefix. A line counts for this disk when its device is "/dev/"
        // followed by the disk name and only digits after it. For disk "sdb", both "/dev/sdb" and
        // "/dev/sdb1" match, but "/dev/sdba1" does not.
        const QString device = fields.value(0).mid(5);
        const bool ofDisk =
            fields.value(0).startsWith(u"/dev/"_s) && device.startsWith(disk) &&
            std::all_of(device.begin() + disk.size(), device.end(), [](QChar c) { return c.isDigit(); });
        // Only a file system mounted on "/" marks the disk as the system's. Other mount points on
        // the same disk pass this check.
        if (fields.size() >= 2 && fields[1] == u"/"_s && ofDisk)
            throw Error(u"the disk %1 holds the system"_s.arg(disk));
    }
    // The disk itself and each child entry that has a partition file are checked for holders. So
    // an LVM volume or RAID built on the whole disk, or on any one partition, stops the operation.
    QStringList devices{entry};
    for (const QString &child : tree.entries(entry)) {
        if (!tree.text(entry + u'/' + child + u"/partition"_s).isEmpty())
            devices.append(entry + u'/' + child);
    }
    for (const QString &device : devices) {
        if (!tree.entries(device + u"/holders"_s).isEmpty())
            throw Error(u"the disk %1 holds the system"_s.arg(disk));
    }
    // The udev record is found through the disk's dev file, and its E: lines give ID_BUS. A bus of
    // usb and a removable flag of 1 are both needed.
    const bool usb =
        tree.keyValues(u"run/udev/data/b"_s + tree.text(entry + u"/dev"_s), u"E:"_s).value(u"ID_BUS"_s) ==
        u"usb"_s;
    if (!usb || tree.text(entry + u"/removable"_s) != u"1"_s)
        throw Error(u"the disk %1 is not a removable USB disk"_s.arg(disk));
}

std::optional<drives::Volume> volumeWithLetter(const QString &letter)
{
    for (const drives::Volume &volume : drives::logicalDrives()) {
        if (volume.letter == letter)
            return volume;
    }
    return std::nullopt;
}

// This returns the first drive whose device is the given kernel name, such as "sdb1", or "sdb" for
// a whole-disk volume. It is empty when no drive has that name.
std::optional<drives::Volume> volumeOn(const QString &device)
{
    for (const drives::Volume &volume : drives::logicalDrives()) {
        if (volume.device == device)
            return volume;
    }
    return std::nullopt;
}

// The same limits as Windows' format and label calls: FAT labels of up to 11 characters
// without the characters FAT forbids, NTFS labels of up to 32.
void checkLabel(FileSystem fileSystem, const QString &label)
{
    // NTFS is checked for length only, so any characters pass. A FAT label must also be printable
    // ASCII, codes 32 to 126, without the listed characters. "MY STICK" passes, while "A.B" or a
    // 12-character label fails. An empty label passes both checks.
    if (fileSystem == FileSystem::Ntfs) {
        if (label.size() > 32)
            throw Error(u"the volume label \"%1\" is longer than 32 characters"_s.arg(label));
        return;
    }
    const bool forbidden = std::any_of(label.begin(), label.end(), [](QChar c) {
        return c.unicode() < 32 || c.unicode() > 126 || u"\"*+,./:;<=>?[\\]|"_s.contains(c);
    });
    if (label.size() > 11 || forbidden)
        throw Error(u"\"%1\" is not a valid FAT32 volume label (up to 11 letters, digits, blanks and "
                    "-_!#$%&'()@^`{}~)"_s.arg(label));
}

// Only FAT32 and NTFS volumes can be relabelled. An empty name means an unformatted volume, which
// gets its own message.
FileSystem fileSystemOf(const drives::Volume &volume)
{
    if (volume.fileSystem == u"FAT32"_s)
        return FileSystem::Fat32;
    if (volume.fileSystem == u"NTFS"_s)
        return FileSystem::Ntfs;
    if (volume.fileSystem.isEmpty())
        throw Error(u"the volume %1 has no file system"_s.arg(volume.letter));
    throw Error(u"the volume label of a %1 volume cannot be set here"_s.arg(volume.fileSystem));
}

} // namespace

Selection select(const QString &drive)
{
    const QString letter = driveLetter(drive);
    if (letter.isEmpty())
        throw Error(u"\"%1\" is not a drive letter"_s.arg(drive));
    // C: is refused before any lookup, whatever disk it is on.
    if (letter == u"C:"_s)
        throw Error(u"C: is the system disk"_s);
    const std::optional<drives::Volume> volume = volumeWithLetter(letter);
    if (!volume)
        throw Error(u"there is no volume %1"_s.arg(letter));

    Selection selection;
    {
        const diskmodel::ModelLock lock(env::deviceRoot(), diskmodel::ModelLock::Mode::Read);
        const machine::Tree devices = machine::devices();
        // A disk whose name is the volume's device holds a whole-disk volume and keeps partition
        // 0. A disk with a child entry of that name is the partition's parent, and the child's
        // partition file gives the number.
        for (const QString &disk : devices.entries(u"sys/block"_s)) {
            if (disk == volume->device) {
                selection.disk = disk;
            } else if (!devices.path(u"sys/block/%1/%2"_s.arg(disk, volume->device)).isEmpty()) {
                selection.disk = disk;
                selection.partition =
                    devices.text(u"sys/block/%1/%2/partition"_s.arg(disk, volume->device)).toInt();
            }
        }
    }
    if (selection.disk.isEmpty())
        throw Error(u"the disk of %1 is not found"_s.arg(letter));
    // The lookup's lock is released at the end of the block above, before checkDisk takes its own.
    checkDisk(selection.disk);
    // Two checks must both say removable: the sysfs removable flag tested in checkDisk, and the
    // drives layer's type here.
    if (volume->type != drives::DriveType::Removable)
        throw Error(u"the disk %1 is not a removable USB disk"_s.arg(selection.disk));
    return selection;
}

void clean(Selection &selection)
{
    checkDisk(selection.disk);
    // The letter is looked up before cleaning, because afterwards the selected device is gone.
    const std::optional<drives::Volume> before = volumeOn(deviceName(selection));
    backend()->clean(selection.disk);
    // After clean the disk has no partitions, so the selection falls back to the whole disk.
    selection.partition = 0;
    // A stick keeps a letter for its medium while it has no partition.
    if (before && volumeOn(selection.disk))
        drives::assignLetter(selection.disk, before->letter);
    // Letters of this disk's devices that no longer exist are dropped, after the medium has taken
    // its letter over.
    drives::forgetAbsentLetters(selection.disk);
}

void createPrimaryPartition(Selection &selection, std::optional<quint64> sizeMb)
{
    checkDisk(selection.disk);
    // Only a whole-disk selection can be a blank medium with a letter, and that letter moves to
    // the new partition.
    const std::optional<drives::Volume> blank =
        selection.partition == 0 ? volumeOn(selection.disk) : std::optional<drives::Volume>();
    // A whole-disk volume with a file system fills a disk that has no partition table, so no
    // partition can be added.
    if (blank && !blank->fileSystem.isEmpty())
        throw Error(u"the disk %1 holds one file system on all of it and has no room for a partition"_s.arg(
            selection.disk));
    // The number the backend reports becomes the selection, so a format or markActive that follows
    // acts on the new partition.
    const int number = backend()->createPartition(selection.disk, sizeMb);
    selection.partition = number;
    if (blank) {
        drives::assignLetter(deviceName(selection), blank->letter);
        drives::forgetAbsentLetters(selection.disk);
    }
}

void format(const Selection &selection, FileSystem fileSystem, const QString &label, bool quick)
{
    // The label rules come first, so a bad label fails before any disk check or backend work.
    checkLabel(fileSystem, label);
    checkDisk(selection.disk);
    backend()->format(selection.disk, selection.partition, fileSystem, label, quick);
}

void assignLetter(const Selection &selection, const QString &letter)
{
    // "F", "f:" and "F:\" all become "F:".
    const QString wanted = driveLetter(letter);
    if (wanted.isEmpty())
        throw Error(u"\"%1\" is not a drive letter"_s.arg(letter));
    checkDisk(selection.disk);
    drives::assignLetter(deviceName(selection), wanted);
}

void markActive(const Selection &selection)
{
    // Partition 0 is the whole disk of a disk without a partition table, which has nothing to mark
    // active.
    if (selection.partition == 0)
        throw Error(u"there is no partition selected"_s);
    checkDisk(selection.disk);
    backend()->markActive(selection.disk, selection.partition);
}

void setLabel(const QString &driveRoot, const QString &label)
{
    // select applies the same drive and disk checks as the disk commands, so only a removable USB
    // disk's volume can be relabelled.
    const Selection selection = select(driveRoot);
    const std::optional<drives::Volume> volume = volumeOn(deviceName(selection));
    if (!volume)
        throw Error(u"there is no volume %1"_s.arg(driveRoot));
    // The file system is read from the drives layer rather than passed in, so the FAT or NTFS
    // label rule follows what is on the volume.
    const FileSystem fileSystem = fileSystemOf(*volume);
    checkLabel(fileSystem, label);
    backend()->setLabel(selection.disk, selection.partition, fileSystem, label);
}

VolumeHandle::VolumeHandle(const QString &driveRoot)
{
    const Selection selection = select(driveRoot);
    // The volume object is owned by d. The backend that made it is a temporary, released once this
    // statement ends.
    d = backend()->open(selection.disk, selection.partition);
}

VolumeHandle::~VolumeHandle() = default;

// Each call goes straight to the backend's volume object. Order rules, such as locking before a
// dismount, are kept there.
bool VolumeHandle::lock()
{
    return d->lock();
}

void VolumeHandle::dismount()
{
    d->dismount();
}

void VolumeHandle::preventRemoval(bool prevent)
{
    d->preventRemoval(prevent);
}

void VolumeHandle::eject()
{
    d->eject();
}

namespace detail {

Extent placePartition(const QList<Extent> &partitions, quint64 diskSectors, std::optional<quint64> sizeMb)
{
    // Rounds a sector up to the next multiple of 2048, so 1 gives 2048 and 4096 stays 4096.
    const auto alignUp = [](quint64 sector) { return (sector + Alignment - 1) / Alignment * Alignment; };
    QList<Extent> used = partitions;
    std::sort(used.begin(), used.end(), [](const Extent &a, const Extent &b) { return a.start < b.start; });
    // A zero-length extent at the disk's end closes the last gap, so the free space after the last
    // partition is counted too.
    used.append({diskSectors, 0});
    QList<Extent> free;
    // from is the first sector after everything seen so far. It only grows, so a partition lying
    // inside an earlier one never moves it back.
    quint64 from = 1; // the partition table's own sector
    for (const Extent &partition : used) {
        // No extent starts before sector 2048. On an empty disk of 1,000,000 sectors, the one free
        // extent starts at 2048 and holds 997,952 sectors.
        const quint64 start = std::max(alignUp(from), Alignment);
        if (partition.start > start)
            free.append({start, partition.start - start});
        from = std::max(from, partition.start + partition.sectors);
    }
    if (sizeMb) {
        // For example, 100 MB asks for 204,800 sectors, placed at the aligned start of the first
        // gap that holds them.
        const quint64 wanted = *sizeMb * (Alignment); // 1 MB is 2048 sectors
        const auto fits = std::find_if(free.begin(), free.end(),
                                       [&](const Extent &e) { return *sizeMb > 0 && e.sectors >= wanted; });
        if (fits == free.end())
            throw Error(
                u"there is not enough usable free space on the disk for a partition of %1 MB"_s.arg(*sizeMb));
        return {fits->start, wanted};
    }
    const auto largest = std::max_element(
        free.begin(), free.end(), [](const Extent &a, const Extent &b) { return a.sectors < b.sectors; });
    // Without a size, the largest gap is taken whole, but a gap under 1 MB is refused. Among equal
    // gaps, max_element keeps the first.
    if (largest == free.end() || largest->sectors < Alignment)
        throw Error(u"there is not enough usable free space on the disk to create a partition"_s);
    return *largest;
}

SfdiskTable parseSfdiskJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    const QJsonObject table = document.object().value(u"partitiontable"_s).toObject();
    // A parse error and a document without a partitiontable object both throw. A table that lists
    // no partitions gives an empty list.
    if (error.error != QJsonParseError::NoError || table.isEmpty())
        throw Error(u"sfdisk printed no partition table"_s);
    SfdiskTable result;
    result.label = table.value(u"label"_s).toString();
    for (const QJsonValue &value : table.value(u"partitions"_s).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString node = entry.value(u"node"_s).toString();
        // The number is the node's trailing digits, so "/dev/sdb1" gives 1. "/dev/sdb" gives 0,
        // which throws below.
        qsizetype digits = node.size();
        while (digits > 0 && node.at(digits - 1).isDigit())
            --digits;
        SfdiskPartition partition;
        partition.number = node.mid(digits).toInt();
        partition.start = quint64(entry.value(u"start"_s).toInteger());
        partition.sectors = quint64(entry.value(u"size"_s).toInteger());
        partition.type = entry.value(u"type"_s).toString();
        partition.bootable = entry.value(u"bootable"_s).toBool();
        if (partition.number <= 0)
            throw Error(u"sfdisk printed a partition without a number: %1"_s.arg(node));
        result.partitions.append(partition);
    }
    return result;
}

} // namespace detail
} // namespace rq::volumes
