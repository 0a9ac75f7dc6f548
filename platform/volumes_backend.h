#pragma once

// The two ways the volume layer does its work: on a real disk with the Debian tools, or on
// the disk model below a test world's root. For volumes_*.cpp and their tests only.
#include "platform/volumes.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace rq::volumes {

class VolumeHandle::Backend
{
  public:
    virtual ~Backend() = default;
    virtual bool lock() = 0;
    virtual void dismount() = 0;
    virtual void preventRemoval(bool prevent) = 0;
    virtual void eject() = 0;
};

namespace detail {

constexpr quint64 Alignment = 2048; // sectors: partitions start on 1 MB boundaries
constexpr int MaxPrimaryPartitions = 4;

// Works on a disk the caller has checked: a removable USB disk that does not hold the
// system. Partitions are numbered from 1; 0 stands for the whole disk of a disk without a
// partition table.
class DiskBackend
{
  public:
    virtual ~DiskBackend() = default;
    virtual void clean(const QString &disk) = 0;
    // Returns the new partition's number.
    virtual int createPartition(const QString &disk, std::optional<quint64> sizeMb) = 0;
    virtual void format(const QString &disk, int partition, FileSystem fileSystem, const QString &label,
                        bool quick) = 0;
    virtual void markActive(const QString &disk, int partition) = 0;
    virtual void setLabel(const QString &disk, int partition, FileSystem fileSystem,
                          const QString &label) = 0;
    virtual std::unique_ptr<VolumeHandle::Backend> open(const QString &disk, int partition) = 0;
};

std::unique_ptr<DiskBackend> toolsBackend();
std::unique_ptr<DiskBackend> modelBackend(const QString &root);

struct Extent
{
    quint64 start = 0; // sectors
    quint64 sectors = 0;
};

// Where a new partition goes among the disk's partitions: on the first 1 MB boundary of
// the first free extent that holds `sizeMb`, or of the largest one for all its room.
// Throws rq::Error when no free extent is large enough.
Extent placePartition(const QList<Extent> &partitions, quint64 diskSectors, std::optional<quint64> sizeMb);

// What `sfdisk --json` prints of a disk's partition table.
struct SfdiskPartition
{
    int number = 0;
    quint64 start = 0;
    quint64 sectors = 0;
    QString type; // "c", "7"
    bool bootable = false;
};
struct SfdiskTable
{
    QString label; // "dos"; empty when the disk has no partition table
    QList<SfdiskPartition> partitions;
};
// Throws rq::Error for output that is no partition table.
SfdiskTable parseSfdiskJson(const QByteArray &json);

} // namespace detail
} // namespace rq::volumes
