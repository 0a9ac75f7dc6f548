#pragma once

#include <QList>
#include <QString>

#include <optional>

// A machine's USB disks as files below a root folder that stands in for the machine:
// the kernel's /sys/block entries, udev's database (/run/udev/data) and the mount table
// (/proc/mounts), written the way the kernel and udev show a disk, plus one folder per
// volume that stands for its file system (mounted at media/rq/<kernel name>). The disk
// layer reads the same files through drives.h, so whatever is written here is what it
// sees. The model is the disk that tests, and a demo of simulated devices, work on: it
// never touches a real disk, and it refuses the real machine's root.
//
// Every change is written under the exclusive lock of the root's model and every read of
// the disk layer takes the shared one (ModelLock), so a running assistant never sees a
// disk half written by another program.
namespace rq::diskmodel {

constexpr quint64 SectorSize = 512; // /sys/block counts in 512-byte sectors

struct Volume
{
    int number = 0;      // the partition's number from 1; 0 for a disk without a partition table
    quint64 start = 0;   // in sectors from the start of the disk
    quint64 sectors = 0; // its length in sectors
    bool active = false; // the partition table's boot flag
    QString fileSystem;  // as Windows names it ("FAT32", "NTFS", "exFAT"); empty: unformatted
    QString label;
    bool mounted = false; // only a formatted volume can be
};

struct Disk
{
    QString name;                // "sdb"
    int minor = 0;               // the disk's minor device number; its partitions follow it
    QString serial;              // udev's ID_SERIAL
    bool removable = true;       // the kernel's removable-medium flag
    quint64 sectors = 0;         // 0: no medium (ejected)
    bool partitionTable = false; // an MBR partition table ("dos")
    // Its partitions in number order; without a partition table, at most one volume with
    // number 0 for a file system on the whole disk (or none at all: a blank disk).
    QList<Volume> volumes;
};

// Held while the model's files are read or written. A root of the real machine takes no
// lock (and gets no lock file); a lock that cannot be had leaves the reader unguarded
// rather than blind.
class ModelLock
{
  public:
    enum class Mode { Read, Write };
    ModelLock(const QString &root, Mode mode);
    ~ModelLock();
    ModelLock(const ModelLock &) = delete;
    ModelLock &operator=(const ModelLock &) = delete;

  private:
    int m_fd = -1;
};

class DiskModel
{
  public:
    // Throws rq::Error for an empty root or the machine's own root "/".
    explicit DiskModel(const QString &root);

    // The disk of that kernel name as the files show it; none when there is no such
    // disk or it is no USB disk.
    std::optional<Disk> disk(const QString &name) const;

    // The USB disks, in name order.
    QList<Disk> disks() const;

    // Replaces every file of the disk with what `disk` says: its /sys/block entry with one
    // folder per partition, its udev records and its lines of the mount table. The folder
    // of every mounted volume is made when missing; no folder's content is touched.
    void write(const Disk &disk);

    // A new disk: written as write() does, under the first free name from "sdb" when it
    // has none (with the minor number that goes with the name) and with a made-up serial
    // when it has none; it shows nothing of a disk that had its name before. Returns the
    // disk as written; throws rq::Error when the name is taken or no name is free.
    Disk add(Disk disk);

    // The disk leaves the machine with its folders.
    void remove(const QString &name);

    // The folder that stands for the file system of the volume on `device` ("sdb1"),
    // whether or not it is mounted now.
    QString folder(const QString &device) const;
    // The volume's file system is made anew: its folder is emptied.
    void emptyFolder(const QString &device) const;
    // Every folder of the disk's volumes goes (the disk was cleaned).
    void removeFolders(const QString &diskName) const;

    // The kernel's name of a disk's volume: "sdb1", or "sdb" for number 0.
    static QString deviceName(const QString &diskName, int number);

  private:
    QString path(const QString &relative) const;
    QStringList mountLines() const;
    std::optional<Disk> read(const QString &name) const;
    void writeUnlocked(const Disk &disk);

    QString m_root;
};

} // namespace rq::diskmodel
