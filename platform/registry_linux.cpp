#include "platform/registry.h"

#include "platform/environment.h"
#include "platform/messagebox.h"
#include "platform/regfile.h"
#include "platform/wholefile.h"
#include "platform/wmimachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

using regfile::Hive;
using regfile::isBelow;
using regfile::Key;
using regfile::samePath;
using regfile::Value;

const QString kSerialKey = u"hardware\\devicemap\\serialcomm"_s;

// What tells one state of the hive file from another. Every writer puts a new file in
// its place, a new inode; an editor that rewrites it in place changes its times, which
// nobody can set back for the change time, and their nanoseconds tell two writes within
// one second apart.
struct FileState
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit FileState(const struct stat &st)
        : device(st.st_dev)
        , inode(st.st_ino)
        , size(st.st_size)
        , modified(st.st_mtim)
        , changed(st.st_ctim)
    {
    }
    bool operator==(const FileState &other) const
    {
        const auto same = [](const timespec &a, const timespec &b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
};

// The hive as this process last read it, with the state of its file then: every access of both programs looks
// at the hive, and reading and parsing the file each time cost a large hive its whole length at every look.
struct KeptHive
{
    std::mutex mutex;
    QString fileName;
    std::optional<FileState> state;
    Hive hive;

    void keep(const QString &name, const FileState &now, const Hive &read)
    {
        const std::lock_guard lock(mutex);
        fileName = name;
        state = now;
        hive = read;
    }
};

KeptHive &keptHive()
{
    static KeptHive kept;
    return kept;
}

[[noreturn]] void unreadable(const QString &fileName, int error)
{
    throw RegistryError(u"The registry file %1 cannot be read: %2"_s.arg(fileName, qt_error_string(error)));
}

// Reads at most one block more than a hive may hold: a file far larger than a hive is
// not read to its end to be found damaged.
QByteArray readBounded(int fd, const QString &fileName)
{
    QByteArray bytes;
    char buffer[64 * 1024];
    while (bytes.size() <= regfile::MaxFileBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            unreadable(fileName, errno);
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// The hive in the file; with `Fresh`, read from the file whatever this process kept of it.
enum class Reading { Kept, Fresh };

// Whether the file's times are far enough behind the clock that a change made since
// would show in them. A file system's times move in steps (a clock tick, two seconds on
// FAT): two writes within one step, of the same size, on an inode that was freed and
// given again, leave the same state, and the hive read between them is not kept.
bool settled(const struct stat &st, Clock &clock)
{
    constexpr qint64 TimeStepMs = 2500;
    const auto ms = [](const timespec &t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    return clock.now().toMSecsSinceEpoch() - qMax(ms(st.st_mtim), ms(st.st_ctim)) > TimeStepMs;
}

Hive readHive(const QString &fileName, Clock &clock, Reading reading = Reading::Kept)
{
    const QByteArray name = QFile::encodeName(fileName);
    KeptHive &kept = keptHive();
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        unreadable(fileName, errno);
    }
    if (reading == Reading::Kept) {
        const std::lock_guard lock(kept.mutex);
        if (kept.state && kept.fileName == fileName && *kept.state == FileState(st))
            return kept.hive;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        unreadable(fileName, errno);
    }
    // The state of the file that is read, which may be newer than the one looked at.
    const int statError = ::fstat(fd, &st) == 0 ? 0 : errno;
    QByteArray bytes;
    try {
        if (statError != 0)
            unreadable(fileName, statError);
        bytes = readBounded(fd, fileName);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    Hive hive = Hive::read(bytes, fileName);
    if (settled(st, clock))
        kept.keep(fileName, FileState(st), hive);
    return hive;
}

// Holds the hive's lock file for one read-modify-write; a lock left by a process that
// died is released by the kernel with the process.
class HiveLock
{
  public:
    HiveLock()
    {
        const QString fileName = Registry::currentUserHiveFile() + u".lock"_s;
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        m_fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
            throw RegistryError(u"The registry file %1 cannot be locked."_s.arg(fileName));
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    HiveLock(const HiveLock &) = delete;
    HiveLock &operator=(const HiveLock &) = delete;

  private:
    int m_fd = -1;
};

// A damaged hive would make every later access of both programs fail for good. It is
// kept, under a dated name beside it, for whoever wants what it held, and the programs
// go on with a new hive; the user is told once, by whichever program found it.
void setAside(const QString &fileName, const regfile::DamagedHiveError &damage, Clock &clock)
{
    const QFileInfo info(fileName);
    const QString stem = info.absolutePath() + u'/' + info.completeBaseName() + u".damaged-"_s +
                         clock.now().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = stem + u".reg"_s;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + u'-' + QString::number(n) + u".reg"_s;
    if (::rename(QFile::encodeName(fileName).constData(), QFile::encodeName(aside).constData()) != 0)
        throw damage; // nothing may be lost: it stays, and so does the failure
    // It holds the client's identification, as the hive does.
    ::chmod(QFile::encodeName(aside).constData(), 0600);
    showMessageBox(u"Registro"_s,
                   u"O arquivo de registro %1 estava danificado e foi guardado como %2. O programa "
                   u"continua com um registro novo. (%3)"_s.arg(fileName, aside, damage.message()),
                   MessageIcon::Warning);
}

// The hive, under the lock.
Hive loadLockedHive(Clock &clock)
{
    const QString fileName = Registry::currentUserHiveFile();
    try {
        // Under the lock the file itself is the truth: a hive kept from before could be
        // taken for the file when another program replaced it twice within a clock tick
        // by one of the same size on the same inode, and a change made on it would undo
        // the other program's.
        return readHive(fileName, clock, Reading::Fresh);
    } catch (const regfile::DamagedHiveError &damage) {
        setAside(fileName, damage, clock);
        return {};
    }
}

Hive loadHive(Clock &clock)
{
    try {
        return readHive(Registry::currentUserHiveFile(), clock);
    } catch (const regfile::DamagedHiveError &) {
        // Looked at again under the lock: the other program may have set it aside, or
        // written a new one, since.
        HiveLock lock;
        return loadLockedHive(clock);
    }
}

template<typename Change> void modifyHive(Clock &clock, Change change)
{
    HiveLock lock;
    Hive hive = loadLockedHive(clock);
    change(hive);
    const QByteArray text = hive.serialize().toUtf8();
    const QString fileName = Registry::currentUserHiveFile();
    // Only the user may read it: it holds the client's identification data. A hive that
    // cannot be written whole is not written at all: the values stored before stay.
    try {
        files::writeWhole(fileName, text, files::Durability::Synced, files::Readers::OwnerOnly);
    } catch (const files::WriteError &error) {
        throw RegistryError(
            u"O registro não pôde ser gravado; os valores guardados antes continuam. (%1)"_s.arg(
                error.message()));
    }
}

// The local machine's serial-port key, made from the USB serial ttys below the device
// root. Each port's data is the name of its /dev node, as the port's uevent gives it.
QList<Value> serialPorts()
{
    QList<Value> ports;
    const machine::Tree devices = machine::devices();
    const QString folder = devices.path(u"sys/class/tty"_s);
    if (folder.isEmpty())
        return ports;
    const QStringList names = QDir(folder).entryList(
        {u"ttyACM*"_s, u"ttyUSB*"_s}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &tty : names) {
        QString node = devices.keyValues(u"sys/class/tty/%1/uevent"_s.arg(tty)).value(u"DEVNAME"_s);
        if (node.isEmpty() || node.contains(u"/"_s))
            node = tty;
        ports.append(Value{u"\\Device\\"_s + tty, Value::Type::String, u"/dev/"_s + node, 0});
    }
    return ports;
}

} // namespace

Registry::Registry(Root root, Access access, Clock &clock)
    : m_root(root)
    , m_access(root == Root::LocalMachine ? Access::Read : access)
    , m_clock(&clock)
{
}

QString Registry::currentUserHiveFile()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/winreg/HKEY_CURRENT_USER.reg"_s;
}

QString Registry::resolve(const QString &key) const
{
    QString path = key;
    const bool absolute = path.startsWith(u'\\');
    path = QStringList(path.split(u'\\', Qt::SkipEmptyParts)).join(u'\\');
    if (!absolute && m_open && !m_current.isEmpty())
        return path.isEmpty() ? m_current : m_current + u'\\' + path;
    return path;
}

bool Registry::keyExists(const QString &key) const
{
    const QString path = resolve(key);
    if (m_root == Root::LocalMachine)
        return (isBelow(kSerialKey, path) || samePath(kSerialKey, path)) && !serialPorts().isEmpty();
    return loadHive(*m_clock).exists(path);
}

bool Registry::openKey(const QString &key, bool canCreate)
{
    const QString path = resolve(key);
    if (keyExists(path.isEmpty() ? QString() : u"\\"_s + path)) {
        m_current = path;
        m_open = true;
        return true;
    }
    if (!canCreate || m_access != Access::Full)
        return false;
    modifyHive(*m_clock, [&](Hive &hive) { hive.create(path); });
    m_current = path;
    m_open = true;
    return true;
}

void Registry::closeKey()
{
    m_current.clear();
    m_open = false;
}

void Registry::requireOpenKey() const
{
    if (!m_open)
        throw RegistryError(u"No registry key is open."_s);
}

void Registry::requireWritable() const
{
    requireOpenKey();
    if (m_access != Access::Full)
        throw RegistryError(u"The registry key %1 is open for reading only."_s.arg(m_current));
}

namespace {

// A snapshot of the open key's values, read when asked.
struct KeyValues
{
    QList<Value> values;
    const Value *find(const QString &name) const
    {
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const Value &v) { return samePath(v.name, name); });
        return it == values.end() ? nullptr : &*it;
    }
};

KeyValues readKey(Registry::Root root, const QString &path, Clock &clock)
{
    if (root == Registry::Root::LocalMachine)
        return {samePath(path, kSerialKey) ? serialPorts() : QList<Value>{}};
    Hive hive = loadHive(clock);
    const Key *key = hive.find(path);
    return {key ? key->values : QList<Value>{}};
}

[[noreturn]] void wrongType(const QString &name)
{
    throw RegistryError(u"Invalid data type for '%1'"_s.arg(name));
}

} // namespace

bool Registry::valueExists(const QString &name) const
{
    requireOpenKey();
    return readKey(m_root, m_current, *m_clock).find(name) != nullptr;
}

QStringList Registry::valueNames() const
{
    requireOpenKey();
    QStringList names;
    for (const Value &v : readKey(m_root, m_current, *m_clock).values)
        names << v.name;
    return names;
}

QString Registry::readString(const QString &name) const
{
    requireOpenKey();
    const KeyValues key = readKey(m_root, m_current, *m_clock);
    const Value *value = key.find(name);
    if (!value)
        return {};
    if (value->type != Value::Type::String)
        wrongType(name);
    return value->text;
}

qint32 Registry::readInteger(const QString &name) const
{
    requireOpenKey();
    const KeyValues key = readKey(m_root, m_current, *m_clock);
    const Value *value = key.find(name);
    if (!value)
        throw RegistryError(u"Failed to get data for '%1'"_s.arg(name));
    if (value->type != Value::Type::Dword)
        wrongType(name);
    return qint32(value->dword);
}

bool Registry::readBool(const QString &name) const
{
    return readInteger(name) != 0;
}

namespace {

void storeValue(Hive &hive, const QString &path, Value value)
{
    Key &key = hive.create(path);
    auto it = std::find_if(key.values.begin(), key.values.end(),
                           [&](const Value &v) { return samePath(v.name, value.name); });
    if (it != key.values.end()) {
        value.name = it->name; // keep the name as first written
        *it = value;
    } else {
        key.values.append(value);
    }
}

} // namespace

void Registry::writeString(const QString &name, const QString &value)
{
    requireWritable();
    modifyHive(*m_clock, [&](Hive &hive) {
        storeValue(hive, m_current, Value{name, Value::Type::String, value, 0});
    });
}

void Registry::writeInteger(const QString &name, qint32 value)
{
    requireWritable();
    modifyHive(*m_clock, [&](Hive &hive) {
        storeValue(hive, m_current, Value{name, Value::Type::Dword, {}, quint32(value)});
    });
}

void Registry::writeBool(const QString &name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

bool Registry::deleteValue(const QString &name)
{
    requireWritable();
    bool removed = false;
    modifyHive(*m_clock, [&](Hive &hive) {
        if (Key *key = hive.find(m_current))
            removed = key->values.removeIf([&](const Value &v) { return samePath(v.name, name); }) > 0;
    });
    return removed;
}

} // namespace rq
