#pragma once

#include <QString>

#include <memory>
#include <optional>

// What the system asks of a USB stick by its drive letter: wipe it, partition it, format
// it, give its volumes letters and labels, and eject it.
//
// Only a volume of a removable USB disk is ever touched: every call refuses, with an
// rq::Error that says why, C:, a volume without a letter, a USB hard disk and any disk
// that holds the system's root. Every failure is an rq::Error with a message for the user.
//
// With the real machine's devices (the device root, RQ_DEVICE_ROOT or else RQ_SYSROOT,
// unset or "/") the work is done on the disk by the Debian tools (wipefs, sfdisk,
// mkfs.vfat, mkfs.ntfs, fatlabel, ntfslabel, eject) and a formatted volume is mounted
// where the user may write (udisksctl). With any other device root it is done on that
// root's disk model (diskmodel.h), and no real disk is ever touched.
// The letters are the drive-letter table's (drives.h) in both cases.
namespace rq::volumes {

enum class FileSystem { Fat32, Ntfs };

// The volume that the disk operations act on, as a script of the Windows disk tool selects
// it, and the disk that holds it. The operations that change the disk move it.
struct Selection
{
    QString disk;      // the kernel's name of the disk ("sdb")
    int partition = 0; // the partition's number; 0: the whole disk, which has no partition table
};

// The volume that holds the letter ("E", "E:" or "E:\").
Selection select(const QString &drive);

// Wipes the partition table and every file system of the selected volume's disk (its
// volumes are unmounted first). The disk is left as one blank volume without a partition
// table, which keeps the selected volume's letter; the disk's other volumes lose theirs.
void clean(Selection &selection);

// A primary partition of `sizeMb` MB (1 MB = 1,048,576 bytes), or of all the largest free
// extent when no size is given, aligned to 1 MB, on the selected volume's disk; a blank
// disk gets a partition table first, and its letter passes to the new partition. The
// selection moves to the new partition, which is not formatted.
void createPrimaryPartition(Selection &selection, std::optional<quint64> sizeMb = std::nullopt);

// A new, empty file system on the selected volume with that label, mounted where the user
// may write. `quick` skips writing every sector (NTFS).
void format(const Selection &selection, FileSystem fileSystem, const QString &label, bool quick = true);

// The selected volume takes `letter` ("P" or "P:") and keeps it across runs; refused when
// another present volume holds it. Giving a volume the letter it has is no change.
void assignLetter(const Selection &selection, const QString &letter);

// The selected partition becomes the disk's only active (boot) partition.
void markActive(const Selection &selection);

// The volume label of the file system at a drive root ("E:\"), as Windows' volume-label
// call sets it.
void setLabel(const QString &driveRoot, const QString &label);

// A volume opened to be taken off the machine, in the Windows way: lock, dismount, allow
// the removal, eject. Each step is one try; the caller repeats a lock that failed. The
// volume is closed (and an obtained lock given up) when the object goes.
class VolumeHandle
{
  public:
    // Opens the volume of a drive root ("P:\", "P:"); throws rq::Error when it cannot.
    explicit VolumeHandle(const QString &driveRoot);
    ~VolumeHandle();
    VolumeHandle(const VolumeHandle &) = delete;
    VolumeHandle &operator=(const VolumeHandle &) = delete;

    // True once this handle has the volume to itself; false while a program has a file
    // (or its working folder) open on it.
    bool lock();
    // The file system is taken off the volume, which stays on the disk. Needs the lock.
    void dismount();
    // Whether the medium may be taken out; prevented, the eject is refused.
    void preventRemoval(bool prevent);
    // The medium leaves: the disk shows no medium and every volume on it is gone.
    void eject();

    class Backend;

  private:
    std::unique_ptr<Backend> d;
};

} // namespace rq::volumes
