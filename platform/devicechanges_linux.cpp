/*
 * Tells Monitor objects that a block device or a whole USB device came, went or changed. On the
 * machine's own root, each Monitor's Source binds a netlink socket to the kernel's uevent group
 * and filters the messages through isDeviceChange. Below any other device root, it watches an
 * announcement file that announce appends to, so a simulated change made by one process reaches
 * monitors in others. Each Monitor enters a process-wide registry under a mutex when built and
 * leaves it when destroyed. simulateChange uses that registry to signal every live monitor on its
 * own thread.
 */
#include "platform/devicechanges.h"

#include "platform/environment.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace rq::devicechanges {
namespace {

// The kernel's own multicast group of device events (udev's processed ones are group 2).
constexpr unsigned KernelEvents = 1;

QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<Monitor *> &registry()
{
    static QList<Monitor *> monitors;
    return monitors;
}

} // namespace

// Both announce and followAnnouncements derive the path here, so writer and follower agree: root
// "/tmp/r" gives "/tmp/r/run/rq/devicechanges".
QString announcementFile(const QString &deviceRoot)
{
    return QDir(deviceRoot).filePath(u"run/rq/devicechanges"_s);
}

void announce(const QString &deviceRoot)
{
    // On the machine's root, real changes come from the kernel socket, and an empty root has no
    // file to write, so both return without writing.
    if (deviceRoot.isEmpty() || env::isMachineRoot(deviceRoot))
        return;
    const QString path = announcementFile(deviceRoot);
    // A fresh root may lack the folder; if mkpath cannot make it, the open below fails and the
    // call throws.
    QDir().mkpath(QFileInfo(path).path());
    // One appended line is one change for whoever follows the file; appending never
    // replaces the file, so a follower keeps hold of it.
    QFile file(path);
    // Seven is the byte length of "change\n"; a short write fails the call just as a failed open
    // does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write("change\n") != 7)
        throw Error(u"The device change cannot be announced in %1: %2"_s.arg(path, file.errorString()));
}

bool isDeviceChange(const QByteArray &message)
{
    // Messages starting with "libudev" are udev's own format, not the kernel's, and never count.
    if (message.startsWith("libudev"))
        return false;
    QByteArray action, subsystem, devtype;
    // A uevent is a header followed by NUL-separated KEY=value fields; the header matches no
    // prefix and is skipped. For example, "add@/devices/...\0ACTION=add\0SUBSYSTEM=block\0" yields
    // action "add" and subsystem "block".
    for (const QByteArray &field : message.split('\0')) {
        if (field.startsWith("ACTION="))
            action = field.mid(7);
        else if (field.startsWith("SUBSYSTEM="))
            subsystem = field.mid(10);
        else if (field.startsWith("DEVTYPE="))
            devtype = field.mid(8);
    }
    if (subsystem == "block")
        return action == "add" || action == "remove" || action == "change";
    // For USB, only whole devices count, not their interfaces, and only arrival and departure: a
    // "change" on a usb_device yields false.
    if (subsystem == "usb" && devtype == "usb_device")
        return action == "add" || action == "remove";
    return false;
}

class Monitor::Source
{
  public:
    // The source is chosen once, from the device root at construction.
    explicit Source(Monitor *owner)
        : m_owner(owner)
    {
        const QString root = env::deviceRoot();
        if (env::isMachineRoot(root))
            listenToKernel();
        else
            followAnnouncements(root);
    }

    ~Source()
    {
        // The notifier is deleted before the socket is closed, so it never watches a closed
        // descriptor.
        delete m_notifier;
        if (m_socket >= 0)
            ::close(m_socket);
    }

    // False when the socket could not be made or bound, or when the watcher holds no file.
    bool listening() const { return m_notifier || (m_watcher && !m_watcher->files().isEmpty()); }

  private:
    void listenToKernel()
    {
        // Non-blocking, so readKernel can drain every queued message and stop at EAGAIN.
        m_socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
        if (m_socket < 0)
            return;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = KernelEvents;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_socket);
            m_socket = -1;
            return;
        }
        m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, m_owner);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_owner, [this] { readKernel(); });
    }

    void readKernel()
    {
        // At most one changed signal per wakeup, however many messages arrived, and none when all
        // of them were filtered out.
        bool any = false;
        char buffer[8192];
        for (;;) {
            sockaddr_nl sender{};
            socklen_t length = sizeof sender;
            const ssize_t n = ::recvfrom(m_socket, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr *>(&sender), &length);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break; // EAGAIN: read to the end; ENOBUFS: events were lost, the next ones tell
            }
            // Only the kernel speaks on this group; anything else is not a device event.
            if (sender.nl_pid != 0)
                continue;
            any = isDeviceChange(QByteArray(buffer, int(n))) || any;
        }
        if (any)
            emit m_owner->changed();
    }

    void followAnnouncements(const QString &root)
    {
        const QString path = announcementFile(root);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A missing file is created empty, so the watcher below has a file to watch.
        if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.close();
        m_watcher = new QFileSystemWatcher(m_owner);
        m_watcher->addPath(path);
        // The path is captured by value because the lambda runs long after this call returns.
        QObject::connect(m_watcher, &QFileSystemWatcher::fileChanged, m_owner, [this, path] {
            // A follower loses a file that was replaced or removed; it takes up the new one.
            if (!m_watcher->files().contains(path) && QFile::exists(path))
                m_watcher->addPath(path);
            // Every change of the file counts as a notification, whatever line was appended.
            emit m_owner->changed();
        });
    }

    Monitor *m_owner;
    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
};

// The Source is built before the Monitor enters the registry, so simulateChange never signals a
// monitor that lacks one.
Monitor::Monitor(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Source>(this))
{
    QMutexLocker lock(&registryMutex());
    registry().append(this);
}

Monitor::~Monitor()
{
    QMutexLocker lock(&registryMutex());
    registry().removeAll(this);
}

bool Monitor::listening() const
{
    return d->listening();
}

void Monitor::simulateChange()
{
    // Copying the registry into QPointers lets the loop below notice a Monitor destroyed by an
    // earlier listener.
    QList<QPointer<Monitor>> monitors;
    {
        QMutexLocker lock(&registryMutex());
        for (Monitor *monitor : std::as_const(registry()))
            monitors.append(monitor);
    }
    // A listener may make or end Monitors as it hears of the change: none of it under the lock.
    for (const QPointer<Monitor> &monitor : std::as_const(monitors)) {
        if (!monitor)
            continue;
        // A monitor on another thread is reached through its event loop, so its listeners run
        // there. The queued call uses the monitor as its context, so it is dropped if the monitor
        // is destroyed first.
        if (monitor->thread() == QThread::currentThread())
            emit monitor->changed();
        else
            QMetaObject::invokeMethod(
                monitor, [monitor] { emit monitor->changed(); }, Qt::QueuedConnection);
    }
}

} // namespace rq::devicechanges
