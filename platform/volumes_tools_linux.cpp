// The disk operations on the machine's own USB disk, through the Debian tools. Writing a
// disk needs the right to write its device (root, or the "disk" group); mounting goes
// through udisks where it runs, so that the desktop user may write the volume.
//
// Each tool is run on its own, and what it prints is read apart from running it.
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/volumes_backend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <scsi/scsi_ioctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace rq::volumes::detail {
namespace {

// exitCode is -1 when the process crashed or was killed instead of exiting, so such a run never
// reads as success.
struct ToolResult
{
    int exitCode = -1;
    QByteArray output; // standard output
    QString errors;    // standard error, for the message
};

QString findTool(const QString &name)
{
    // The system tools live in sbin, which a desktop user's PATH may lack.
    QString found = QStandardPaths::findExecutable(name);
    // Empty when neither search finds the tool; callers either throw or skip the step.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s});
    return found;
}

// Runs a tool to its end and returns what it printed, without judging its exit code. Only a
// missing or unstartable program throws.
ToolResult run(const QString &name, const QStringList &arguments, const QByteArray &input = {})
{
    const QString program = findTool(name);
    if (program.isEmpty())
        throw Error(u"%1 is not installed"_s.arg(name));
    QProcess process;
    // The messages are read, so they must not come translated.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"C"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw Error(u"%1 cannot be started: %2"_s.arg(name, process.errorString()));
    // Closing the write channel after the input lets sfdisk read its whole script and then see end
    // of input. With no input, the tool gets an empty standard input at once.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1); // formatting a large volume takes its time
    ToolResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return result;
}

// Any exit code other than 0 throws, with the command line and the tool's error text in the
// message.
ToolResult runChecked(const QString &name, const QStringList &arguments, const QByteArray &input = {})
{
    ToolResult result = run(name, arguments, input);
    if (result.exitCode != 0)
        throw Error(u"%1 %2 failed: %3"_s.arg(name, arguments.join(u' '), result.errors));
    return result;
}

void settle()
{
    // Waits for udev to finish handling the changes just made, so new partition device nodes exist
    // before the next step. The step is skipped without udevadm, and its exit code is ignored.
    if (!findTool(u"udevadm"_s).isEmpty())
        run(u"udevadm"_s, {u"settle"_s});
}

QString devicePath(const QString &disk, int partition)
{
    return u"/dev/"_s + (partition == 0 ? disk : disk + QString::number(partition));
}

SfdiskTable partitionTable(const QString &disk)
{
    const ToolResult result = run(u"sfdisk"_s, {u"--json"_s, devicePath(disk, 0)});
    // sfdisk fails on a disk without a table. That message is matched on the untranslated text
    // that LC_ALL=C in run ensures, and gives an empty SfdiskTable whose empty label tells
    // createPartition to write a new dos label.
    if (result.exitCode != 0 && result.errors.contains(u"does not contain a recognized partition table"_s))
        return {};
    if (result.exitCode != 0)
        throw Error(u"sfdisk cannot read %1: %2"_s.arg(devicePath(disk, 0), result.errors));
    return parseSfdiskJson(result.output);
}

quint64 diskSectors(const QString &disk)
{
    QFile size(u"/sys/block/%1/size"_s.arg(disk));
    // This is the disk's size in 512-byte sectors as sysfs counts them. It is 0 when the file
    // cannot be read, and then placePartition finds no free extent and throws.
    return size.open(QIODevice::ReadOnly) ? size.readAll().trimmed().toULongLong() : 0;
}

// "/dev/sdb1" as the first field of a line of the mount table.
bool isMounted(const QString &device)
{
    QFile mounts(u"/proc/mounts"_s);
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        // The trailing space keeps "/dev/sdb1" from matching a line for "/dev/sdb10". An
        // unreadable mount table counts as not mounted.
        if (line.startsWith(device.toUtf8() + ' '))
            return true;
    }
    return false;
}

void unmount(const QString &device)
{
    // A device that is not mounted is left alone. Otherwise udisksctl is used where present, and
    // umount where it is not; a failure of either throws.
    if (!isMounted(device))
        return;
    if (!findTool(u"udisksctl"_s).isEmpty())
        runChecked(u"udisksctl"_s, {u"unmount"_s, u"--no-user-interaction"_s, u"-b"_s, device});
    else
        runChecked(u"umount"_s, {device});
}

void mount(const QString &device)
{
    if (!findTool(u"udisksctl"_s).isEmpty()) {
        runChecked(u"udisksctl"_s, {u"mount"_s, u"--no-user-interaction"_s, u"-b"_s, device});
        return;
    }
    // Without udisks, the volume is mounted under /media/<user>/<device name>, such as
    // /media/root/sdb1 when USER is unset. The caller's uid and gid own the files, so that user
    // can write the volume.
    const QString user = qEnvironmentVariable("USER", u"root"_s);
    const QString point = u"/media/%1/%2"_s.arg(user, device.section(u'/', -1));
    if (!QDir().mkpath(point))
        throw Error(u"cannot make the mount point %1"_s.arg(point));
    runChecked(u"mount"_s, {u"-o"_s, u"uid=%1,gid=%2"_s.arg(::getuid()).arg(::getgid()), device, point});
}

class DeviceVolume final : public VolumeHandle::Backend
{
  public:
    DeviceVolume(const QString &disk, int partition)
        : m_disk(disk)
        , m_device(devicePath(disk, partition))
    {
        // The device is opened at construction, so a missing or unopenable device fails when the
        // handle is made. m_fd stays open until the destructor.
        m_fd = ::open(QFile::encodeName(m_device).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0)
            throw Error(u"cannot open %1: %2"_s.arg(m_device, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ~DeviceVolume() override
    {
        // The exclusive descriptor exists only after a successful lock.
        if (m_exclusive >= 0)
            ::close(m_exclusive);
        ::close(m_fd);
    }
    DeviceVolume(const DeviceVolume &) = delete;
    DeviceVolume &operator=(const DeviceVolume &) = delete;

    // Linux keeps a mounted file system for itself, so the volume is had alone only once
    // it is unmounted, which fails while a program uses it, as Windows' lock does.
    bool lock() override
    {
        // A second lock after a successful one returns true without unmounting again.
        if (m_exclusive >= 0)
            return true;
        try {
            unmount(m_device);
        } catch (const Error &) {
            return false;
        }
        // O_EXCL on a block device fails while the kernel or another program has claimed it. So a
        // busy volume gives false rather than an exception.
        m_exclusive = ::open(QFile::encodeName(m_device).constData(), O_RDONLY | O_CLOEXEC | O_EXCL);
        return m_exclusive >= 0;
    }

    void dismount() override
    {
        if (m_exclusive < 0)
            throw Error(u"the volume must be locked before it is dismounted"_s);
        // Nothing is unmounted here, because lock has already done that. dismount only checks that
        // the volume was not mounted again in between.
        if (isMounted(m_device))
            throw Error(u"%1 is mounted again"_s.arg(m_device));
    }

    void preventRemoval(bool prevent) override
    {
        // The door lock goes to the whole disk, not the partition. errno is saved before close can
        // change it.
        const int disk =
            ::open(QFile::encodeName(devicePath(m_disk, 0)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        const int done =
            disk < 0 ? -1 : ::ioctl(disk, prevent ? SCSI_IOCTL_DOORLOCK : SCSI_IOCTL_DOORUNLOCK, 0);
        const int error = errno;
        if (disk >= 0)
            ::close(disk);
        if (done != 0)
            throw Error(u"cannot %1 the removal of %2: %3"_s.arg(
                prevent ? u"prevent"_s : u"allow"_s, devicePath(m_disk, 0),
                QString::fromLocal8Bit(std::strerror(error))));
    }

    // Ejects the whole disk, whichever partition the handle was opened on.
    void eject() override { runChecked(u"eject"_s, {devicePath(m_disk, 0)}); }

  private:
    QString m_disk;
    QString m_device;
    int m_fd = -1;
    int m_exclusive = -1;
};

class ToolsBackend final : public DiskBackend
{
  public:
    void clean(const QString &disk) override
    {
        // The table is read before anything is wiped, because afterwards the partition numbers to
        // unmount and wipe are gone.
        const SfdiskTable table = partitionTable(disk);
        unmount(devicePath(disk, 0));
        for (const SfdiskPartition &partition : table.partitions)
            unmount(devicePath(disk, partition.number));
        // The partitions' own signatures go too, so that a new partition at the same
        // place shows no old file system.
        for (const SfdiskPartition &partition : table.partitions)
            runChecked(u"wipefs"_s, {u"--all"_s, u"--force"_s, devicePath(disk, partition.number)});
        // Wiping the disk itself last removes the partition table's signatures, leaving a disk
        // that partitionTable then reads as empty.
        runChecked(u"wipefs"_s, {u"--all"_s, u"--force"_s, devicePath(disk, 0)});
        settle();
    }

    int createPartition(const QString &disk, std::optional<quint64> sizeMb) override
    {
        const SfdiskTable before = partitionTable(disk);
        // The four-partition limit is counted from sfdisk's table, which is empty on a disk
        // without one.
        if (before.partitions.size() >= MaxPrimaryPartitions)
            throw Error(
                u"the disk %1 already has %2 primary partitions"_s.arg(disk).arg(MaxPrimaryPartitions));
        QList<Extent> used;
        for (const SfdiskPartition &partition : before.partitions)
            used.append({partition.start, partition.sectors});
        const Extent place = placePartition(used, diskSectors(disk), sizeMb);
        // Each new partition is created with type 7. format later sets c for a FAT32 volume.
        QByteArray script = u"start=%1, size=%2, type=7\n"_s.arg(place.start).arg(place.sectors).toUtf8();
        QStringList arguments{devicePath(disk, 0)};
        // A disk without a label gets a new dos table holding just this partition. Otherwise
        // --append keeps the partitions that are there.
        if (before.label.isEmpty())
            script.prepend("label: dos\n");
        else
            arguments.prepend(u"--append"_s);
        runChecked(u"sfdisk"_s, arguments, script);
        settle();
        // The new partition is found by its start sector, the one value this code chose, so
        // sfdisk's numbering decides the number returned.
        for (const SfdiskPartition &partition : partitionTable(disk).partitions) {
            if (partition.start == place.start)
                return partition.number;
        }
        throw Error(u"sfdisk shows no new partition on %1"_s.arg(devicePath(disk, 0)));
    }

    void format(const QString &disk, int partition, FileSystem fileSystem, const QString &label,
                bool quick) override
    {
        const QString device = devicePath(disk, partition);
        unmount(device);
        QStringList arguments;
        if (fileSystem == FileSystem::Fat32) {
            arguments << u"-F"_s << u"32"_s;
            // -I lets mkfs.vfat write to a whole disk without a partition table, as --force does
            // for mkfs.ntfs below.
            if (partition == 0)
                arguments << u"-I"_s;
            if (!label.isEmpty())
                arguments << u"-n"_s << label;
            runChecked(u"mkfs.vfat"_s, arguments << device);
        } else {
            if (quick)
                arguments << u"--quick"_s;
            if (partition == 0)
                arguments << u"--force"_s;
            if (!label.isEmpty())
                arguments << u"--label"_s << label;
            runChecked(u"mkfs.ntfs"_s, arguments << device);
        }
        // Only a real partition has a type in the table; a whole-disk volume has none to set.
        if (partition != 0) {
            const QString type = fileSystem == FileSystem::Fat32 ? u"c"_s : u"7"_s;
            runChecked(u"sfdisk"_s,
                       {u"--part-type"_s, devicePath(disk, 0), QString::number(partition), type});
        }
        settle();
        // The device was unmounted at the start, so it is mounted again once udev has settled.
        mount(device);
    }

    void markActive(const QString &disk, int partition) override
    {
        runChecked(u"sfdisk"_s, {u"--activate"_s, devicePath(disk, 0), QString::number(partition)});
        settle();
    }

    void setLabel(const QString &disk, int partition, FileSystem fileSystem, const QString &label) override
    {
        const QString device = devicePath(disk, partition);
        // An empty FAT label is reset rather than written. NTFS passes the label as given.
        if (fileSystem == FileSystem::Fat32 && label.isEmpty())
            runChecked(u"fatlabel"_s, {u"--reset"_s, device});
        else if (fileSystem == FileSystem::Fat32)
            runChecked(u"fatlabel"_s, {device, label});
        else
            runChecked(u"ntfslabel"_s, {u"--force"_s, device, label});
        settle();
    }

    std::unique_ptr<VolumeHandle::Backend> open(const QString &disk, int partition) override
    {
        return std::make_unique<DeviceVolume>(disk, partition);
    }
};

} // namespace

std::unique_ptr<DiskBackend> toolsBackend()
{
    // The tools act on the real disk of a kernel name; with simulated devices that name is
    // a model's, and the real disk that has it is none of the run's business.
    if (env::simulatedDevices())
        throw Error(u"the disk tools never run on simulated devices (%1)"_s.arg(env::deviceRoot()));
    return std::make_unique<ToolsBackend>();
}

} // namespace rq::volumes::detail
