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

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

using regfile::Hive;
using regfile::isBelow;
using regfile::Key;
using regfile::samePath;
using regfile::Value;

const QString kSerialKey = u"hardware\\devicemap\\serialcomm"_s;

Hive readHive(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw RegistryError(u"The registry file %1 cannot be read: %2"_s.arg(fileName, file.errorString()));
    return Hive::parse(QString::fromUtf8(file.readAll()), fileName);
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
        return readHive(fileName);
    } catch (const regfile::DamagedHiveError &damage) {
        setAside(fileName, damage, clock);
        return {};
    }
}

Hive loadHive(Clock &clock)
{
    try {
        return readHive(Registry::currentUserHiveFile());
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
