#pragma once

#include <QList>
#include <QString>

#include <optional>

// Drive letters for the machine's volumes, as the system knows them from Windows.
//
// C: is the system root (RQ_SYSROOT). Every volume of a USB disk (each partition, or the
// whole disk when it has none) gets a letter from E: up the first time it is seen and
// keeps it across runs: the table lives in lettersFile(), beside the registry hive,
// rewritten atomically, its lines in the order the volumes were last seen. A new volume
// takes the lowest letter that no present volume holds and no absent volume is
// remembered with; when every letter is remembered, the one of the absent volume seen
// longest ago, so that the letter of a stick that has just been pulled out is the last
// to pass to another.
//
// Disks come from /sys/block, their bus, serial and file systems from the udev database
// (/run/udev/data), mount points from /proc/mounts; all of them read below the device
// root (RQ_DEVICE_ROOT, environment.h), and a mount point counts only when it is a folder
// below that root. C: and its mount come from the machine's root. A disk without a
// medium (size 0) has no volume.
namespace rq::drives {

enum class DriveType : quint32 { Removable = 2, Fixed = 3 };

struct Volume
{
    QString letter; // "C:", "E:"
    DriveType type = DriveType::Fixed;
    QString fileSystem; // as Windows names it ("FAT32", "NTFS", "exFAT"); empty when unformatted
    QString label;
    std::optional<quint64> size;      // bytes
    std::optional<quint64> freeSpace; // bytes; known only while the volume is mounted
    QString mountPoint;               // full path; empty when the volume is not mounted
    QString device;                   // the kernel's name of the block device; empty for C:
    // The disk the volume is on, by what stays with it whatever letter or kernel name it
    // gets: its serial, or its place on the bus when it has none. Empty for C:.
    QString diskIdentity;
};

struct Disk
{
    QString device;        // "sdb"
    QString interfaceType; // "USB", "IDE" or "SCSI"
    bool removable = false;
    quint64 size = 0; // bytes
};

// C: first, then the USB volumes in letter order.
QList<Volume> logicalDrives();

// The disks below the device root (optical drives left out), in the kernel's name order.
QList<Disk> disks();

// The mount point of the volume a drive root ("E:\", "E:", "e:/") stands for; the
// system root for C:. Empty when no present volume has that letter, the volume is not
// mounted, or the text is not a drive root.
QString resolve(const QString &drivePath);

// The disk identity (Volume::diskIdentity) of the volume that a drive root ("E:\", "E:")
// stands for now; empty when no present volume has that letter.
QString diskIdentity(const QString &drivePath);

// The letter table's side of the disk operations (volumes.h), for the platform layer.
//
// The present volume on `device` ("sdb1") gets `letter` ("P:") for good and gives up the
// one it had; an absent volume remembered with that letter loses it. Throws rq::Error
// for C:, for a text that is no letter, when another present volume holds the letter or
// the table cannot be written.
void assignLetter(const QString &device, const QString &letter);
// The disk's volumes that are gone (its partitions were wiped) lose their letters.
void forgetAbsentLetters(const QString &disk);

// Where the letter table is kept: $XDG_CONFIG_HOME (or ~/.config) /winreg/driveletters.
QString lettersFile();

} // namespace rq::drives
