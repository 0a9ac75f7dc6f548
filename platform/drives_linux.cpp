#include "platform/drives.h"

#include "platform/diskmodel.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/wholefile.h"
#include "platform/wmimachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include <sys/statvfs.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq::drives {
namespace {

constexpr quint64 SectorSize = 512; // /sys/block counts sizes in 512-byte sectors

struct Mount
{
    QString device;
    QString point;
    QString type;
};

// /proc/mounts writes blanks, tabs, newlines and backslashes of its fields as octal
// escapes ("\040").
QString decodeMountField(const QString &field)
{
    QString result;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool ok = false;
        const int code = field.mid(i + 1, 3).toInt(&ok, 8);
        if (field.at(i) == u'\\' && i + 3 < field.size() && ok) {
            result += QChar(code);
            i += 3;
        } else {
            result += field.at(i);
        }
    }
    return result;
}

// The mount table of a root: the machine's own for C:, the device root's for the USB
// volumes.
QList<Mount> mounts(const machine::Tree &tree)
{
    QList<Mount> result;
    const QList<QByteArray> lines = tree.read(u"proc/mounts"_s).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 3)
            result.append({decodeMountField(QString::fromUtf8(fields[0])),
                           decodeMountField(QString::fromUtf8(fields[1])), QString::fromUtf8(fields[2])});
    }
    return result;
}

// A mount point as a full path below the root of its mount table; empty when it is not a
// folder there. The root's own mount table names its mount points from the root.
QString mountPath(const machine::Tree &tree, const QString &point)
{
    return point.startsWith(u'/') ? tree.path(point.mid(1)) : QString();
}

// The udev database's properties of a block device ("sys/block/sdb/sdb1").
QHash<QString, QString> udevProperties(const machine::Tree &devices, const QString &sysEntry)
{
    const QStringList number = devices.text(sysEntry + u"/dev"_s).split(u':');
    const auto isNumber = [](const QString &part) {
        bool ok = false;
        part.toUInt(&ok);
        return ok;
    };
    if (number.size() != 2 || !isNumber(number[0]) || !isNumber(number[1]))
        return {};
    return devices.keyValues(u"run/udev/data/b%1:%2"_s.arg(number[0], number[1]), u"E:"_s);
}

QString windowsFileSystem(const QString &type, const QString &version)
{
    if (type == u"vfat"_s)
        return version == u"FAT32"_s ? u"FAT32"_s : u"FAT"_s;
    if (type == u"ntfs"_s || type == u"ntfs3"_s)
        return u"NTFS"_s;
    if (type == u"exfat"_s)
        return u"exFAT"_s;
    return type;
}

void measure(Volume &volume)
{
    struct statvfs fs
    {
    };
    if (volume.mountPoint.isEmpty() || ::statvfs(QFile::encodeName(volume.mountPoint).constData(), &fs) != 0)
        return;
    volume.size = quint64(fs.f_blocks) * fs.f_frsize;
    volume.freeSpace = quint64(fs.f_bavail) * fs.f_frsize;
}

quint64 sizeOf(const machine::Tree &devices, const QString &sysEntry)
{
    return devices.text(sysEntry + u"/size"_s).toULongLong() * SectorSize;
}

// A hardware disk: a block device with a device behind it (loop, zram and device-mapper
// devices have none) that is not an optical drive.
bool isDisk(const machine::Tree &devices, const QString &name)
{
    return !name.startsWith(u"sr"_s) && !devices.path(u"sys/block/%1/device"_s.arg(name)).isEmpty();
}

// The name under which the letter table remembers a disk's volumes.
QString identityOfDisk(const QString &disk, const QHash<QString, QString> &diskProps)
{
    const QString serial = diskProps.value(u"ID_SERIAL"_s);
    return serial.isEmpty() ? diskProps.value(u"ID_PATH"_s, disk) : serial;
}

// A USB volume with the name under which the letter table remembers it: the disk's
// serial (or its place on the bus) and the partition's number, so that a stick keeps
// its letters whatever the kernel calls it this time and however it was formatted.
struct Candidate
{
    QString key;
    Volume volume;
};

QList<Candidate> usbVolumes()
{
    const diskmodel::ModelLock lock(env::deviceRoot(), diskmodel::ModelLock::Mode::Read);
    const machine::Tree devices = machine::devices();
    const QList<Mount> mountTable = mounts(devices);
    QList<Candidate> result;
    for (const QString &disk : devices.entries(u"sys/block"_s)) {
        const QString diskEntry = u"sys/block/"_s + disk;
        const QHash<QString, QString> diskProps = udevProperties(devices, diskEntry);
        if (!isDisk(devices, disk) || diskProps.value(u"ID_BUS"_s) != u"usb"_s)
            continue;
        if (sizeOf(devices, diskEntry) == 0)
            continue; // no medium: a stick that was ejected, a card reader without a card
        const bool removable = devices.text(diskEntry + u"/removable"_s) == u"1"_s;
        const QString identity = identityOfDisk(disk, diskProps);

        QList<std::pair<int, QString>> parts; // partition number, kernel name
        for (const QString &entry : devices.entries(diskEntry)) {
            const QString number = devices.text(diskEntry + u'/' + entry + u"/partition"_s);
            if (!number.isEmpty())
                parts.append({number.toInt(), entry});
        }
        std::sort(parts.begin(), parts.end());
        if (parts.isEmpty())
            parts.append({0, disk}); // a stick without a partition table is one volume

        for (const auto &[number, name] : parts) {
            const QString entry = number == 0 ? diskEntry : diskEntry + u'/' + name;
            const QHash<QString, QString> props = number == 0 ? diskProps : udevProperties(devices, entry);
            Volume volume;
            volume.type = removable ? DriveType::Removable : DriveType::Fixed;
            volume.device = name;
            volume.fileSystem =
                windowsFileSystem(props.value(u"ID_FS_TYPE"_s), props.value(u"ID_FS_VERSION"_s));
            volume.label = props.value(u"ID_FS_LABEL"_s);
            // Named apart: clang 14 cannot capture a structured binding.
            const QString devicePath = u"/dev/"_s + name;
            const auto mount = std::find_if(mountTable.begin(), mountTable.end(),
                                            [&](const Mount &m) { return m.device == devicePath; });
            if (mount != mountTable.end())
                volume.mountPoint = mountPath(devices, mount->point);
            measure(volume);
            volume.size = sizeOf(devices, entry); // the volume's own extent, mounted or not
            volume.diskIdentity = identity;
            result.append({identity + u'#' + QString::number(number), volume});
        }
    }
    return result;
}

// "E:" -> the volume's key, in the order the volumes were last seen, longest ago first.
// A key may stand at two letters: sticks that share a serial each get one.
class LetterTable
{
  public:
    struct Entry
    {
        QString letter;
        QString key;
        bool operator==(const Entry &) const = default;
    };

    QString letterOf(const QString &key) const
    {
        const auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.key == key; });
        return it == m_entries.end() ? QString() : it->letter;
    }
    bool contains(const QString &letter) const { return find(letter) != m_entries.end(); }

    // The letter now stands for `key`, seen last.
    void set(const QString &letter, const QString &key)
    {
        m_entries.removeIf([&](const Entry &e) { return e.letter == letter; });
        m_entries.append({letter, key});
    }
    template<typename Predicate> qsizetype removeIf(Predicate predicate)
    {
        return m_entries.removeIf(predicate);
    }

    // The volumes at these letters were seen now: they move behind the others, in the
    // order they had. True when the order changed.
    bool seen(const QSet<QString> &letters)
    {
        QList<Entry> reordered;
        for (const Entry &e : std::as_const(m_entries))
            if (!letters.contains(e.letter))
                reordered.append(e);
        for (const Entry &e : std::as_const(m_entries))
            if (letters.contains(e.letter))
                reordered.append(e);
        if (reordered == m_entries)
            return false;
        m_entries = reordered;
        return true;
    }

    const QList<Entry> &entries() const { return m_entries; }

  private:
    QList<Entry>::const_iterator find(const QString &letter) const
    {
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const Entry &e) { return e.letter == letter; });
    }

    QList<Entry> m_entries;
};

LetterTable loadLetters()
{
    LetterTable table;
    QFile file(lettersFile());
    if (!file.open(QIODevice::ReadOnly))
        return table;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        const qsizetype tab = text.indexOf(u'\t');
        if (tab == 2 && text.at(1) == u':')
            table.set(text.left(2).toUpper(), text.mid(3).trimmed());
    }
    return table;
}

bool saveLetters(const LetterTable &table)
{
    QByteArray content;
    for (const LetterTable::Entry &e : table.entries())
        content += (e.letter + u'\t' + e.key + u'\n').toUtf8();
    // The letters a stick was given must be the same at the next run.
    return files::tryWriteWhole(lettersFile(), content, files::Durability::Synced);
}

// Held while the table is read and written: the assistant and the disk tools may look at
// the same moment.
class TableLock
{
  public:
    TableLock()
        : m_lock((QDir().mkpath(QFileInfo(lettersFile()).absolutePath()), lettersFile() + u".lock"_s))
    {
        m_lock.lock();
    }

  private:
    QLockFile m_lock;
};

QStringList removableLetters()
{
    QStringList letters;
    for (char c = 'E'; c <= 'Z'; ++c)
        letters.append(QString(QLatin1Char(c)) + u':');
    return letters;
}

// Gives every candidate its letter from the table, or a new one that the table then
// remembers, and marks them seen; true when the table changed.
bool giveLetters(QList<Candidate> &candidates, LetterTable &table)
{
    QSet<QString> held;
    bool changed = false;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.volume.device < b.volume.device; });
    for (Candidate &c : candidates) {
        const QString letter = table.letterOf(c.key);
        if (!letter.isEmpty() && !held.contains(letter)) {
            c.volume.letter = letter;
            held.insert(letter);
        }
    }
    const QStringList letters = removableLetters();
    for (Candidate &c : candidates) {
        if (!c.volume.letter.isEmpty())
            continue;
        QString free;
        const auto unused = std::find_if(letters.begin(), letters.end(), [&](const QString &l) {
            return !held.contains(l) && !table.contains(l);
        });
        if (unused != letters.end()) {
            free = *unused;
        } else {
            // Every letter is remembered: the absent volume seen longest ago gives its up.
            for (const LetterTable::Entry &e : table.entries()) {
                if (letters.contains(e.letter) && !held.contains(e.letter)) {
                    free = e.letter;
                    break;
                }
            }
        }
        if (free.isEmpty())
            continue;
        c.volume.letter = free;
        held.insert(free);
        table.set(free, c.key);
        changed = true;
    }
    return table.seen(held) || changed;
}

// Gives every candidate its letter and drops those left without one.
void assignLetters(QList<Candidate> &candidates)
{
    if (candidates.isEmpty())
        return;
    const TableLock lock;
    LetterTable table = loadLetters();
    // A table that cannot be written leaves this run's letters as they were given; the
    // next run gives them again the same way while nothing else changes.
    if (giveLetters(candidates, table))
        saveLetters(table);
    candidates.removeIf([](const Candidate &c) { return c.volume.letter.isEmpty(); });
}

Volume systemDrive()
{
    Volume c;
    c.letter = u"C:"_s;
    c.type = DriveType::Fixed;
    const machine::Tree system = machine::system();
    c.mountPoint = system.path({});
    const QList<Mount> mountTable = mounts(system);
    // The last mount on "/" is the one that shows.
    const auto root = std::find_if(mountTable.rbegin(), mountTable.rend(),
                                   [](const Mount &m) { return m.point == u"/"_s; });
    if (root != mountTable.rend())
        c.fileSystem = windowsFileSystem(root->type, {});
    measure(c);
    return c;
}

} // namespace

QString lettersFile()
{
    return QFileInfo(Registry::currentUserHiveFile()).absolutePath() + u"/driveletters"_s;
}

QList<Volume> logicalDrives()
{
    QList<Candidate> candidates = usbVolumes();
    assignLetters(candidates);
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.volume.letter < b.volume.letter; });
    QList<Volume> result{systemDrive()};
    for (const Candidate &c : candidates)
        result.append(c.volume);
    return result;
}

void assignLetter(const QString &device, const QString &letter)
{
    const QString wanted = letter.toUpper();
    if (wanted.size() != 2 || wanted.at(0) < u'A' || wanted.at(0) > u'Z' || wanted.at(1) != u':')
        throw Error(u"\"%1\" is not a drive letter"_s.arg(letter));
    if (wanted == u"C:"_s)
        throw Error(u"C: is the system drive's letter"_s);

    const TableLock lock;
    LetterTable table = loadLetters();
    QList<Candidate> candidates = usbVolumes();
    giveLetters(candidates, table);
    const auto target = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const Candidate &c) { return c.volume.device == device; });
    if (target == candidates.end())
        throw Error(u"there is no volume on %1"_s.arg(device));
    for (const Candidate &c : std::as_const(candidates)) {
        if (c.volume.letter == wanted && c.key != target->key)
            throw Error(u"the drive letter %1 is in use by another volume"_s.arg(wanted));
    }
    table.removeIf([&](const LetterTable::Entry &e) { return e.key == target->key; });
    table.set(wanted, target->key); // an absent volume remembered with it gives it up
    if (!saveLetters(table))
        throw Error(u"cannot write the drive-letter table %1"_s.arg(lettersFile()));
}

void forgetAbsentLetters(const QString &disk)
{
    QHash<QString, QString> diskProps;
    {
        const diskmodel::ModelLock lock(env::deviceRoot(), diskmodel::ModelLock::Mode::Read);
        diskProps = udevProperties(machine::devices(), u"sys/block/"_s + disk);
    }
    const QString prefix = identityOfDisk(disk, diskProps) + u'#';
    const TableLock lock;
    LetterTable table = loadLetters();
    QSet<QString> present;
    for (const Candidate &c : usbVolumes())
        present.insert(c.key);
    const qsizetype removed = table.removeIf(
        [&](const LetterTable::Entry &e) { return e.key.startsWith(prefix) && !present.contains(e.key); });
    if (removed > 0 && !saveLetters(table))
        throw Error(u"cannot write the drive-letter table %1"_s.arg(lettersFile()));
}

QList<Disk> disks()
{
    const diskmodel::ModelLock lock(env::deviceRoot(), diskmodel::ModelLock::Mode::Read);
    const machine::Tree devices = machine::devices();
    QList<Disk> result;
    for (const QString &name : devices.entries(u"sys/block"_s)) {
        if (!isDisk(devices, name))
            continue;
        const QString entry = u"sys/block/"_s + name;
        const QString bus = udevProperties(devices, entry).value(u"ID_BUS"_s);
        Disk disk;
        disk.device = name;
        disk.interfaceType = bus == u"usb"_s ? u"USB"_s : bus == u"ata"_s ? u"IDE"_s : u"SCSI"_s;
        disk.removable = devices.text(entry + u"/removable"_s) == u"1"_s;
        disk.size = sizeOf(devices, entry);
        result.append(disk);
    }
    return result;
}

namespace {

// The present volume that a drive root stands for.
std::optional<Volume> volumeAt(const QString &drivePath)
{
    const bool root = drivePath.size() == 2 ||
                      (drivePath.size() == 3 && (drivePath.at(2) == u'\\' || drivePath.at(2) == u'/'));
    if (!root || !drivePath.at(0).isLetter() || drivePath.at(0).unicode() > 'z' || drivePath.at(1) != u':')
        return std::nullopt;
    const QString letter = drivePath.left(2).toUpper();
    for (const Volume &volume : logicalDrives()) {
        if (volume.letter == letter)
            return volume;
    }
    return std::nullopt;
}

} // namespace

QString resolve(const QString &drivePath)
{
    const std::optional<Volume> volume = volumeAt(drivePath);
    return volume ? volume->mountPoint : QString();
}

QString diskIdentity(const QString &drivePath)
{
    const std::optional<Volume> volume = volumeAt(drivePath);
    return volume ? volume->diskIdentity : QString();
}

} // namespace rq::drives
