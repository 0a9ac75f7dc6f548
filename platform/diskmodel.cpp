/*
 * Keeps simulated USB disks below a device root as four kinds of file: sysfs entries under
 * sys/block, udev data records under run/udev/data named by major and minor, a proc/mounts table,
 * and a folder under media/rq for each mounted volume. write and add store a Disk through
 * writeUnlocked, read turns the same files back into a Disk, and remove deletes them. disk, disks,
 * write, add and remove each hold a ModelLock, which is a flock on a file in run: shared for
 * reading, exclusive for writing. Only kernel-style names such as sdb or sdb1 are made into paths.
 */
#include "platform/diskmodel.h"

#include "platform/environment.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace rq::diskmodel {
namespace {

constexpr int DiskMajor = 8; // sd* disks
// Each disk owns 16 consecutive minors: partition n of a disk at minor m is at m + n, and sdc
// starts at 32.
constexpr int MinorsPerDisk = 16;
// The path as the simulated machine sees it: mount lines name /media/rq/sdb1, while folder()
// places that path below the root.
const QString MountBase = u"/media/rq/"_s;

// Kernel names become paths below the root: nothing else may pass.
void checkName(const QString &name)
{
    // Lower-case letters, then optional digits: "sdb" and "sdb1" pass, while "../x" and "sdB" do
    // not.
    static const QRegularExpression kernelName(u"^[a-z]+[0-9]*$"_s);
    if (!kernelName.match(name).hasMatch())
        throw Error(u"\"%1\" is not the kernel's name of a disk"_s.arg(name));
}

// udev's names of the file systems that Windows names its own way, and back.
std::pair<QString, QString> udevFileSystem(const QString &windowsName)
{
    // The second value is udev's version field: FAT32 gives ("vfat", "FAT32"), FAT gives ("vfat",
    // "FAT16"), and an unknown name such as "ext4" is lower-cased with no version.
    if (windowsName == u"FAT32"_s)
        return {u"vfat"_s, u"FAT32"_s};
    if (windowsName == u"FAT"_s)
        return {u"vfat"_s, u"FAT16"_s};
    if (windowsName == u"NTFS"_s)
        return {u"ntfs"_s, u"3.1"_s};
    if (windowsName == u"exFAT"_s)
        return {u"exfat"_s, u"1.0"_s};
    return {windowsName.toLower(), {}};
}

QString windowsFileSystem(const QString &type, const QString &version)
{
    // The inverse of udevFileSystem: any vfat version other than FAT32 reads back as FAT, and
    // unknown types pass through unchanged.
    if (type == u"vfat"_s)
        return version == u"FAT32"_s ? u"FAT32"_s : u"FAT"_s;
    if (type == u"ntfs"_s)
        return u"NTFS"_s;
    if (type == u"exfat"_s)
        return u"exFAT"_s;
    return type;
}

QString fileSystemRecord(const Volume &volume)
{
    // A volume without a file system gets no ID_FS lines, so read gives it an empty fileSystem
    // again.
    if (volume.fileSystem.isEmpty())
        return {};
    const auto [type, version] = udevFileSystem(volume.fileSystem);
    return u"E:ID_FS_USAGE=filesystem\nE:ID_FS_TYPE=%1\nE:ID_FS_VERSION=%2\nE:ID_FS_LABEL=%3\n"_s.arg(
        type, version, volume.label);
}

QHash<QString, QString> udevRecord(const QByteArray &content)
{
    QHash<QString, QString> values;
    for (const QByteArray &line : content.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const qsizetype eq = text.indexOf(u'=');
        // Only E: lines with a key count: "E:ID_BUS=usb" maps ID_BUS to usb, eq > 2 rejects
        // "E:=x", and any other line is ignored.
        if (text.startsWith(u"E:"_s) && eq > 2)
            values.insert(text.mid(2, eq - 2), text.mid(eq + 1));
    }
    return values;
}

// Each file is replaced whole, for a reader that takes no lock (C:'s mount table, when the
// machine's root holds the devices too), but not forced to the disk: the model stands for
// a machine's state of the moment, and a dozen syncs for each disk made the demo and the
// tests wait on the disk. The writer holds the model's lock, so one temporary name does.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temporary = path + u".rq-new"_s;
    QFile file(temporary);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(content) == content.size() && file.flush();
    file.close();
    // Renaming over the old file replaces it in one step. On any failure, the temporary file is
    // removed and the target keeps its old content.
    if (!written ||
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw Error(u"cannot write %1: %2"_s.arg(path, file.errorString()));
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty, which read treats as an absent field.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray number(quint64 value)
{
    // One number per line, as sysfs shows it: 2048 becomes "2048\n".
    return QByteArray::number(value) + '\n';
}

// The kernel name at the start of a mount line ("/dev/sdb1 /media/..."), if it is one of
// the disk's.
bool isDisksMount(const QString &line, const QString &diskName)
{
    const QString device = line.section(u' ', 0, 0);
    static const QRegularExpression partition(u"^[0-9]*$"_s);
    // What follows "/dev/" plus the disk name must be digits only: for sdb, "/dev/sdb" and
    // "/dev/sdb1" match, but "/dev/sdbc1" does not.
    return device.startsWith(u"/dev/"_s + diskName) &&
           partition.match(device.mid(5 + diskName.size())).hasMatch();
}

QString lockFile(const QString &root)
{
    return QDir::cleanPath(root) + u"/run/rq-devicemodel.lock"_s;
}

} // namespace

ModelLock::ModelLock(const QString &root, Mode mode)
{
    // No lock is taken for an empty root or the machine's own.
    if (root.isEmpty() || env::isMachineRoot(root))
        return;
    const QString fileName = lockFile(root);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // If opening or locking fails, the caller goes on unlocked rather than failing.
    m_fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return;
    // flock waits until the lock is granted. A signal that interrupts the wait causes a retry; any
    // other error gives up the lock.
    while (::flock(m_fd, mode == Mode::Write ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

ModelLock::~ModelLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

DiskModel::DiskModel(const QString &root)
    : m_root(QDir::cleanPath(root))
{
    if (root.isEmpty() || env::isMachineRoot(root))
        throw Error(u"the disk model never writes into the machine's own root"_s);
}

QString DiskModel::path(const QString &relative) const
{
    return m_root + u'/' + relative;
}

QString DiskModel::deviceName(const QString &diskName, int number)
{
    // Number 0 is the whole disk: ("sdb", 0) gives "sdb", and ("sdb", 2) gives "sdb2".
    return number == 0 ? diskName : diskName + QString::number(number);
}

QString DiskModel::folder(const QString &device) const
{
    checkName(device);
    // The name is checked first, so no name escapes the media folder: "sdb1" below "/tmp/r" gives
    // "/tmp/r/media/rq/sdb1".
    return m_root + MountBase + device;
}

void DiskModel::emptyFolder(const QString &device) const
{
    const QString at = folder(device);
    QDir(at).removeRecursively();
    // Removing and then recreating leaves the volume's folder empty, as after formatting.
    if (!QDir().mkpath(at))
        throw Error(u"cannot make the file system of %1 anew"_s.arg(device));
}

void DiskModel::removeFolders(const QString &diskName) const
{
    checkName(diskName);
    QDir base(m_root + MountBase);
    for (const QString &entry : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Prefixing each folder name with /dev/ reuses the mount-line test: for sdb, the folders
        // sdb, sdb1 and sdb2 go, while sdbc1 stays.
        if (isDisksMount(u"/dev/"_s + entry, diskName))
            QDir(base.filePath(entry)).removeRecursively();
    }
}

QStringList DiskModel::mountLines() const
{
    return QString::fromUtf8(readFile(path(u"proc/mounts"_s))).split(u'\n', Qt::SkipEmptyParts);
}

std::optional<Disk> DiskModel::disk(const QString &name) const
{
    checkName(name);
    // The read lock is held for the whole read, so a writer cannot change files between the reads.
    const ModelLock lock(m_root, ModelLock::Mode::Read);
    return read(name);
}

QList<Disk> DiskModel::disks() const
{
    const ModelLock lock(m_root, ModelLock::Mode::Read);
    QList<Disk> result;
    for (const QString &name :
         QDir(path(u"sys/block"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Entries that are not shaped like kernel names are skipped, using the same pattern as
        // checkName.
        static const QRegularExpression kernelName(u"^[a-z]+[0-9]*$"_s);
        if (!kernelName.match(name).hasMatch())
            continue;
        if (std::optional<Disk> found = read(name))
            result.append(*found);
    }
    return result;
}

std::optional<Disk> DiskModel::read(const QString &name) const
{
    const QString entry = path(u"sys/block/"_s + name);
    const QStringList dev = QString::fromUtf8(readFile(entry + u"/dev"_s)).trimmed().split(u':');
    // A missing dev file, or one not in major:minor form, means there is no disk.
    if (dev.size() != 2)
        return std::nullopt;
    Disk disk;
    disk.name = name;
    disk.minor = dev[1].toInt();
    // Partition n's record is named by major 8 and minor disk.minor + n, so sdb's second partition
    // reads b8:18.
    const auto record = [&](int partition) {
        return udevRecord(
            readFile(path(u"run/udev/data/b%1:%2"_s.arg(DiskMajor).arg(disk.minor + partition))));
    };
    const QHash<QString, QString> diskRecord = record(0);
    // Only entries whose record says ID_BUS=usb are returned; any other block entry gives no disk.
    if (diskRecord.value(u"ID_BUS"_s) != u"usb"_s)
        return std::nullopt;
    disk.serial = diskRecord.value(u"ID_SERIAL"_s);
    disk.removable = readFile(entry + u"/removable"_s).trimmed() == "1";
    disk.sectors = readFile(entry + u"/size"_s).trimmed().toULongLong();

    const QStringList mounts = mountLines();
    const auto fill = [&](Volume &volume, const QHash<QString, QString> &values) {
        volume.fileSystem =
            windowsFileSystem(values.value(u"ID_FS_TYPE"_s), values.value(u"ID_FS_VERSION"_s));
        volume.label = values.value(u"ID_FS_LABEL"_s);
        // The trailing space keeps sdb1 from matching a mount line of sdb10.
        const QString device = u"/dev/"_s + deviceName(name, volume.number) + u' ';
        volume.mounted = std::any_of(mounts.begin(), mounts.end(),
                                     [&](const QString &line) { return line.startsWith(device); });
    };
    for (const QString &child : QDir(entry).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString partitionEntry = entry + u'/' + child;
        const QByteArray partition = readFile(partitionEntry + u"/partition"_s).trimmed();
        // A child counts only if it has a partition file and a name matching its number: sdb/sdb2
        // with partition 2 counts, but the device folder does not.
        if (partition.isEmpty() || child != deviceName(name, partition.toInt()))
            continue;
        Volume volume;
        volume.number = partition.toInt();
        volume.start = readFile(partitionEntry + u"/start"_s).trimmed().toULongLong();
        volume.sectors = readFile(partitionEntry + u"/size"_s).trimmed().toULongLong();
        const QHash<QString, QString> values = record(volume.number);
        volume.active = values.value(u"ID_PART_ENTRY_FLAGS"_s) == u"0x80"_s;
        fill(volume, values);
        disk.volumes.append(volume);
    }
    // Folder listing order need not follow partition numbers; sorting by number restores it.
    std::sort(disk.volumes.begin(), disk.volumes.end(),
              [](const Volume &a, const Volume &b) { return a.number < b.number; });
    // The disk counts as partitioned when its record names a table type or it has any partition
    // folder.
    disk.partitionTable = !diskRecord.value(u"ID_PART_TABLE_TYPE"_s).isEmpty() || !disk.volumes.isEmpty();
    // An unpartitioned disk with a file system across its whole space becomes one volume numbered
    // 0 that covers every sector.
    if (!disk.partitionTable && !diskRecord.value(u"ID_FS_TYPE"_s).isEmpty()) {
        Volume whole;
        whole.sectors = disk.sectors;
        fill(whole, diskRecord);
        disk.volumes.append(whole);
    }
    return disk;
}

void DiskModel::write(const Disk &disk)
{
    checkName(disk.name);
    const ModelLock lock(m_root, ModelLock::Mode::Write);
    writeUnlocked(disk);
}

Disk DiskModel::add(Disk disk)
{
    if (!disk.name.isEmpty())
        checkName(disk.name);
    const ModelLock lock(m_root, ModelLock::Mode::Write);
    // A name is taken when its sys/block entry exists, whether or not read would accept it as a
    // USB disk.
    const auto taken = [&](const QString &name) { return QFileInfo::exists(path(u"sys/block/"_s + name)); };
    if (disk.name.isEmpty()) {
        // sda stays for a system disk, as on most machines
        for (char letter = 'b'; letter <= 'z' && disk.name.isEmpty(); ++letter) {
            const QString name = u"sd"_s + QLatin1Char(letter);
            if (!taken(name))
                disk.name = name;
        }
        if (disk.name.isEmpty())
            throw Error(u"every disk name from sdb to sdz is taken"_s);
        // The minor is derived only for a name chosen here: sdc gives ('c' - 'a') * 16 = 32. A
        // caller-given name keeps the caller's minor.
        disk.minor = (disk.name.at(2).unicode() - 'a') * MinorsPerDisk;
    } else if (taken(disk.name)) {
        throw Error(u"there is a disk %1 already"_s.arg(disk.name));
    }
    if (disk.serial.isEmpty())
        disk.serial = u"RQSTICK%1"_s.arg(disk.minor / MinorsPerDisk, 4, 10, QLatin1Char('0'));
    // Leftover volume folders from an earlier disk of this name are cleared, so the new disk
    // starts empty.
    removeFolders(disk.name);
    writeUnlocked(disk);
    return disk;
}

void DiskModel::writeUnlocked(const Disk &disk)
{
    const QString entry = u"sys/block/"_s + disk.name;
    const auto udevFile = [&](int partition) {
        return path(u"run/udev/data/b%1:%2"_s.arg(DiskMajor).arg(disk.minor + partition));
    };
    // All of the disk's old files go first, including the udev records of all 16 minors, so a
    // rewrite with fewer volumes leaves no stale partition behind.
    QDir(path(entry)).removeRecursively();
    for (int partition = 0; partition < MinorsPerDisk; ++partition)
        QFile::remove(udevFile(partition));

    writeFile(path(entry + u"/device/type"_s), "0\n");
    writeFile(path(entry + u"/dev"_s), u"%1:%2\n"_s.arg(DiskMajor).arg(disk.minor).toUtf8());
    writeFile(path(entry + u"/removable"_s), disk.removable ? "1\n" : "0\n");
    writeFile(path(entry + u"/size"_s), number(disk.sectors));
    QString diskRecord = u"E:ID_BUS=usb\nE:ID_SERIAL=%1\nE:ID_TYPE=disk\nE:DEVTYPE=disk\n"_s.arg(disk.serial);
    if (disk.partitionTable)
        diskRecord += u"E:ID_PART_TABLE_TYPE=dos\n"_s;

    QStringList mounts = mountLines();
    // The disk's own mount lines are dropped and rebuilt from its volumes; other disks' lines
    // stay.
    mounts.removeIf([&](const QString &line) { return isDisksMount(line, disk.name); });
    for (const Volume &volume : disk.volumes) {
        const QString device = deviceName(disk.name, volume.number);
        // Volume 0 is the whole disk: its file-system fields go into the disk record, not into a
        // partition folder.
        if (volume.number == 0) {
            diskRecord += fileSystemRecord(volume);
        } else {
            const QString partition = entry + u'/' + device;
            writeFile(path(partition + u"/partition"_s), number(volume.number));
            writeFile(path(partition + u"/dev"_s),
                      u"%1:%2\n"_s.arg(DiskMajor).arg(disk.minor + volume.number).toUtf8());
            writeFile(path(partition + u"/start"_s), number(volume.start));
            writeFile(path(partition + u"/size"_s), number(volume.sectors));
            QString record = u"E:ID_BUS=usb\nE:ID_SERIAL=%1\nE:DEVTYPE=partition\nE:ID_PART_ENTRY_NUMBER=%2\n"
                             "E:ID_PART_ENTRY_OFFSET=%3\nE:ID_PART_ENTRY_SIZE=%4\n"_s.arg(disk.serial)
                                 .arg(volume.number)
                                 .arg(volume.start)
                                 .arg(volume.sectors);
            if (volume.active)
                record += u"E:ID_PART_ENTRY_FLAGS=0x80\n"_s;
            writeFile(udevFile(volume.number), (record + fileSystemRecord(volume)).toUtf8());
        }
        // Only a mounted volume with a file system gets a folder and a mount line, such as
        // "/dev/sdb1 /media/rq/sdb1 vfat ...".
        if (volume.mounted && !volume.fileSystem.isEmpty()) {
            QDir().mkpath(folder(device));
            mounts.append(u"/dev/%1 %2 %3 rw,nosuid,nodev,relatime 0 0"_s.arg(
                device, MountBase + device, udevFileSystem(volume.fileSystem).first));
        }
    }
    // The disk record is written last, because the loop above may have added a whole-disk file
    // system to it.
    writeFile(udevFile(0), diskRecord.toUtf8());
    writeFile(path(u"proc/mounts"_s), (mounts.join(u'\n') + u'\n').toUtf8());
}

void DiskModel::remove(const QString &name)
{
    checkName(name);
    const ModelLock lock(m_root, ModelLock::Mode::Write);
    // The disk is read first for its minor, which names its udev records. When read finds no disk,
    // only the mount lines, the sys/block entry and the folders are removed.
    const std::optional<Disk> gone = read(name);
    QStringList mounts = mountLines();
    mounts.removeIf([&](const QString &line) { return isDisksMount(line, name); });
    writeFile(path(u"proc/mounts"_s), (mounts.join(u'\n') + u'\n').toUtf8());
    if (gone) {
        for (int partition = 0; partition < MinorsPerDisk; ++partition)
            QFile::remove(path(u"run/udev/data/b%1:%2"_s.arg(DiskMajor).arg(gone->minor + partition)));
    }
    QDir(path(u"sys/block/"_s + name)).removeRecursively();
    removeFolders(name);
}

} // namespace rq::diskmodel
