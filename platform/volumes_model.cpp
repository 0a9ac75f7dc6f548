// The disk operations on the disk model of a root that is not the machine's own: each one
// rewrites the model the way the kernel and udev show the disk after it.
#include "platform/diskmodel.h"
#include "platform/errors.h"
#include "platform/processtable.h"
#include "platform/volumes_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace rq::volumes::detail {
namespace {

using diskmodel::Disk;
using diskmodel::DiskModel;

QString windowsName(FileSystem fileSystem)
{
    return fileSystem == FileSystem::Fat32 ? u"FAT32"_s : u"NTFS"_s;
}

// Whether the link `link` (relative to the folder `dir`) points at `root` or below it.
bool pointsBelow(int dir, const char *link, const std::string &root)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(dir, link, target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target)
        return false;
    const std::string_view path(target, size_t(n));
    return path.substr(0, root.size()) == root && (path.size() == root.size() || path[root.size()] == '/');
}

// Whether the process has its working folder or a file open at `root` or below it.
bool holdsBelow(long long pid, const std::string &root)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    if (pointsBelow(AT_FDCWD, (dir + "/cwd").c_str(), root))
        return true;
    DIR *fds = ::opendir((dir + "/fd").c_str());
    if (!fds)
        return false;
    bool held = false;
    while (const dirent *fd = held ? nullptr : ::readdir(fds))
        held = fd->d_name[0] != '.' && pointsBelow(::dirfd(fds), fd->d_name, root);
    ::closedir(fds);
    return held;
}

// A volume is in use while a process has a file or its working folder on it, which is
// what makes Windows refuse the lock. Processes are real ones, but only those of the
// model's world count (processes.h): a program of another test world, or of the machine,
// holds no file of this world's stick. Looking through every process's open files cost
// an eject more than the rest of it on a machine of a few hundred processes.
bool inUse(const QString &folder)
{
    const std::string root = QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString();
    if (root.empty())
        return false;
    const std::vector<long long> processes = proc::worldProcessIds();
    return std::any_of(processes.begin(), processes.end(),
                       [&](long long pid) { return holdsBelow(pid, root); });
}

class ModelVolume final : public VolumeHandle::Backend
{
  public:
    ModelVolume(const QString &root, const QString &diskName, int partition)
        : m_model(root)
        , m_disk(diskName)
        , m_partition(partition)
    {
        Disk disk = current();
        volume(disk); // it must be there now
    }

    bool lock() override
    {
        m_locked = !inUse(m_model.folder(DiskModel::deviceName(m_disk, m_partition)));
        return m_locked;
    }

    void dismount() override
    {
        if (!m_locked)
            throw Error(u"the volume must be locked before it is dismounted"_s);
        Disk disk = current();
        volume(disk).mounted = false;
        m_model.write(disk);
    }

    void preventRemoval(bool prevent) override { m_prevented = prevent; }

    void eject() override
    {
        if (m_prevented)
            throw Error(u"the removal of the medium is prevented"_s);
        Disk disk = current();
        // The file systems stay on the medium, in their folders; the machine sees none.
        disk.sectors = 0;
        disk.partitionTable = false;
        disk.volumes.clear();
        m_model.write(disk);
    }

  private:
    Disk current() const
    {
        std::optional<Disk> disk = m_model.disk(m_disk);
        if (!disk)
            throw Error(u"the disk %1 is no longer there"_s.arg(m_disk));
        return *disk;
    }

    diskmodel::Volume &volume(Disk &disk) const
    {
        const auto it = std::find_if(disk.volumes.begin(), disk.volumes.end(),
                                     [&](const diskmodel::Volume &v) { return v.number == m_partition; });
        if (it == disk.volumes.end())
            throw Error(
                u"the volume %1 is no longer there"_s.arg(DiskModel::deviceName(m_disk, m_partition)));
        return *it;
    }

    DiskModel m_model;
    QString m_disk;
    int m_partition = 0;
    bool m_locked = false;
    bool m_prevented = false;
};

class ModelBackend final : public DiskBackend
{
  public:
    explicit ModelBackend(const QString &root)
        : m_root(root)
        , m_model(root)
    {
    }

    void clean(const QString &name) override
    {
        Disk disk = withMedium(name);
        disk.partitionTable = false;
        disk.volumes.clear();
        m_model.write(disk);
        m_model.removeFolders(name);
    }

    int createPartition(const QString &name, std::optional<quint64> sizeMb) override
    {
        Disk disk = withMedium(name);
        if (!disk.partitionTable && !disk.volumes.isEmpty())
            throw Error(
                u"the disk %1 holds one file system on all of it and has no room for a partition"_s.arg(
                    name));
        if (disk.volumes.size() >= MaxPrimaryPartitions)
            throw Error(
                u"the disk %1 already has %2 primary partitions"_s.arg(name).arg(MaxPrimaryPartitions));
        QList<Extent> used;
        for (const diskmodel::Volume &volume : std::as_const(disk.volumes))
            used.append({volume.start, volume.sectors});
        const Extent place = placePartition(used, disk.sectors, sizeMb);
        diskmodel::Volume partition;
        partition.number = 1;
        while (std::any_of(disk.volumes.begin(), disk.volumes.end(),
                           [&](const diskmodel::Volume &v) { return v.number == partition.number; }))
            ++partition.number;
        partition.start = place.start;
        partition.sectors = place.sectors;
        disk.partitionTable = true;
        disk.volumes.append(partition);
        std::sort(disk.volumes.begin(), disk.volumes.end(),
                  [](const diskmodel::Volume &a, const diskmodel::Volume &b) { return a.number < b.number; });
        m_model.write(disk);
        return partition.number;
    }

    void format(const QString &name, int number, FileSystem fileSystem, const QString &label, bool) override
    {
        Disk disk = withMedium(name);
        if (number == 0 && !disk.partitionTable && disk.volumes.isEmpty())
            disk.volumes.append(diskmodel::Volume{0, 0, disk.sectors, false, {}, {}, false});
        diskmodel::Volume &volume = volumeOf(disk, number);
        volume.fileSystem = windowsName(fileSystem);
        volume.label = label;
        volume.mounted = true;
        m_model.emptyFolder(DiskModel::deviceName(name, number));
        m_model.write(disk);
    }

    void markActive(const QString &name, int number) override
    {
        Disk disk = withMedium(name);
        volumeOf(disk, number);
        for (diskmodel::Volume &volume : disk.volumes)
            volume.active = volume.number == number;
        m_model.write(disk);
    }

    void setLabel(const QString &name, int number, FileSystem, const QString &label) override
    {
        Disk disk = withMedium(name);
        volumeOf(disk, number).label = label;
        m_model.write(disk);
    }

    std::unique_ptr<VolumeHandle::Backend> open(const QString &name, int number) override
    {
        return std::make_unique<ModelVolume>(m_root, name, number);
    }

  private:
    Disk withMedium(const QString &name) const
    {
        std::optional<Disk> disk = m_model.disk(name);
        if (!disk)
            throw Error(u"the disk %1 is no longer there"_s.arg(name));
        if (disk->sectors == 0)
            throw Error(u"there is no medium in the disk %1"_s.arg(name));
        return *disk;
    }

    static diskmodel::Volume &volumeOf(Disk &disk, int number)
    {
        const auto it = std::find_if(disk.volumes.begin(), disk.volumes.end(),
                                     [&](const diskmodel::Volume &v) { return v.number == number; });
        if (it == disk.volumes.end())
            throw Error(u"the volume %1 is no longer there"_s.arg(DiskModel::deviceName(disk.name, number)));
        return *it;
    }

    QString m_root;
    DiskModel m_model;
};

} // namespace

std::unique_ptr<DiskBackend> modelBackend(const QString &root)
{
    return std::make_unique<ModelBackend>(root);
}

} // namespace rq::volumes::detail
