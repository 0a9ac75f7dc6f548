#include "platform/registry.h"

#include "platform/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

const QString kCurrentUserRoot = u"HKEY_CURRENT_USER"_s;
const QString kHeader = u"Windows Registry Editor Version 5.00"_s;
const QString kSerialKey = u"hardware\\devicemap\\serialcomm"_s;

struct Value
{
    enum class Type { String, Dword, Raw };
    QString name; // empty for the default value
    Type type = Type::String;
    QString text;      // String: the data; Raw: everything after '='
    quint32 dword = 0; // Dword
};

struct Key
{
    QString path; // below the root, without a leading backslash
    QList<Value> values;
};

bool samePath(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBelow(const QString &path, const QString &ancestor)
{
    return ancestor.isEmpty() ||
           (path.size() > ancestor.size() && path.startsWith(ancestor, Qt::CaseInsensitive) &&
            path.at(ancestor.size()) == u'\\');
}

// The current user's hive as it stands in its file, or as it will be written.
class Hive
{
  public:
    QList<Key> keys;

    Key *find(const QString &path)
    {
        auto it =
            std::find_if(keys.begin(), keys.end(), [&](const Key &k) { return samePath(k.path, path); });
        return it == keys.end() ? nullptr : &*it;
    }

    bool exists(const QString &path) const
    {
        return path.isEmpty() || std::any_of(keys.begin(), keys.end(), [&](const Key &k) {
                   return samePath(k.path, path) || isBelow(k.path, path);
               });
    }

    Key &create(const QString &path)
    {
        const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
        QString partial;
        for (const QString &part : parts) {
            partial = partial.isEmpty() ? part : partial + u'\\' + part;
            if (!find(partial))
                keys.append(Key{partial, {}});
        }
        return *find(path);
    }

    static Hive parse(const QString &text, const QString &fileName);
    QString serialize() const;
};

[[noreturn]] void damaged(const QString &fileName, int line, const QString &what)
{
    throw RegistryError(
        u"The registry file %1 is damaged at line %2 (%3); it was left as it is."_s.arg(fileName)
            .arg(line)
            .arg(what));
}

// Reads a quoted text starting at `pos` (at the opening quote); returns the position
// after the closing quote, or -1 when the text does not close.
qsizetype readQuoted(const QString &line, qsizetype pos, QString &out)
{
    out.clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'\\' && i + 1 < line.size()) {
            out += line.at(++i);
        } else if (c == u'"') {
            return i + 1;
        } else {
            out += c;
        }
    }
    return -1;
}

QString quoted(const QString &text)
{
    QString out = u"\""_s;
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

bool needsHex(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 32; });
}

// REG_SZ written as hex(1): UTF-16LE bytes with their terminating zero, the form the
// exported files use for texts that cannot stand between quotes.
QString hexString(const QString &text)
{
    QStringList bytes;
    for (QChar c : text + QChar(0)) {
        bytes << u"%1"_s.arg(c.unicode() & 0xff, 2, 16, QLatin1Char('0'))
              << u"%1"_s.arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
    }
    return u"hex(1):"_s + bytes.join(u',');
}

std::optional<QString> parseHexString(const QString &data)
{
    const QString body = data.mid(7);
    const QStringList bytes = body.split(u',', Qt::SkipEmptyParts);
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        bool ok1 = false, ok2 = false;
        const ushort unit =
            ushort(bytes[i].trimmed().toUShort(&ok1, 16) | (bytes[i + 1].trimmed().toUShort(&ok2, 16) << 8));
        if (!ok1 || !ok2)
            return std::nullopt;
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

Hive Hive::parse(const QString &content, const QString &fileName)
{
    Hive hive;
    QStringList lines = content.split(u'\n');
    Key *current = nullptr;
    bool sawHeader = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (n == 0 && line.startsWith(QChar(0xfeff)))
            line.remove(0, 1);
        // A value may continue on the next lines after a trailing backslash.
        while (line.endsWith(u'\\') && !line.startsWith(u'"') && n + 1 < lines.size())
            line = line.chopped(1) + lines[++n].trimmed();
        const int lineNo = int(n) + 1;
        if (line.trimmed().isEmpty() || line.startsWith(u';'))
            continue;
        if (!sawHeader) {
            if (line.trimmed() != kHeader)
                damaged(fileName, lineNo, u"no header"_s);
            sawHeader = true;
            continue;
        }
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                damaged(fileName, lineNo, u"unclosed key name"_s);
            QString path = line.mid(1, line.size() - 2);
            if (!path.startsWith(kCurrentUserRoot, Qt::CaseInsensitive))
                damaged(fileName, lineNo, u"key outside HKEY_CURRENT_USER"_s);
            path = path.mid(kCurrentUserRoot.size());
            if (path.startsWith(u'\\'))
                path.remove(0, 1);
            current = &hive.create(path);
            continue;
        }
        if (!current)
            damaged(fileName, lineNo, u"value outside a key"_s);
        Value value;
        qsizetype pos = 0;
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (line.startsWith(u'"')) {
            pos = readQuoted(line, 0, value.name);
            if (pos < 0)
                damaged(fileName, lineNo, u"unclosed value name"_s);
        } else {
            damaged(fileName, lineNo, u"unreadable line"_s);
        }
        if (pos >= line.size() || line.at(pos) != u'=')
            damaged(fileName, lineNo, u"missing '='"_s);
        const QString data = line.mid(pos + 1);
        if (data.startsWith(u'"')) {
            value.type = Value::Type::String;
            const qsizetype end = readQuoted(data, 0, value.text);
            if (end != data.size())
                damaged(fileName, lineNo, u"unclosed text"_s);
        } else if (data.startsWith(u"dword:"_s, Qt::CaseInsensitive)) {
            bool ok = false;
            value.type = Value::Type::Dword;
            value.dword = data.mid(6).toUInt(&ok, 16);
            if (!ok || data.size() != 14)
                damaged(fileName, lineNo, u"bad dword"_s);
        } else if (data.startsWith(u"hex(1):"_s, Qt::CaseInsensitive)) {
            const auto text = parseHexString(data);
            if (!text)
                damaged(fileName, lineNo, u"bad hex(1) text"_s);
            value.type = Value::Type::String;
            value.text = *text;
        } else if (data.startsWith(u"hex"_s, Qt::CaseInsensitive)) {
            value.type = Value::Type::Raw;
            value.text = data;
        } else {
            damaged(fileName, lineNo, u"unknown value type"_s);
        }
        auto existing = std::find_if(current->values.begin(), current->values.end(),
                                     [&](const Value &v) { return samePath(v.name, value.name); });
        if (existing != current->values.end())
            *existing = value;
        else
            current->values.append(value);
    }
    if (!sawHeader && !content.trimmed().isEmpty())
        damaged(fileName, 1, u"no header"_s);
    return hive;
}

QString Hive::serialize() const
{
    QString out = kHeader + u"\n"_s;
    for (const Key &key : keys) {
        out += u"\n["_s + kCurrentUserRoot + (key.path.isEmpty() ? QString() : u"\\"_s + key.path) + u"]\n"_s;
        for (const Value &v : key.values) {
            out += v.name.isEmpty() ? u"@"_s : quoted(v.name);
            out += u'=';
            switch (v.type) {
            case Value::Type::String:
                out += needsHex(v.text) ? hexString(v.text) : quoted(v.text);
                break;
            case Value::Type::Dword:
                out += u"dword:%1"_s.arg(v.dword, 8, 16, QLatin1Char('0'));
                break;
            case Value::Type::Raw:
                out += v.text;
                break;
            }
            out += u'\n';
        }
    }
    return out;
}

Hive loadHive()
{
    const QString fileName = Registry::currentUserHiveFile();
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

template<typename Change> void modifyHive(Change change)
{
    HiveLock lock;
    Hive hive = loadHive();
    change(hive);
    const QString fileName = Registry::currentUserHiveFile();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(hive.serialize().toUtf8()) < 0 || !file.commit())
        throw RegistryError(
            u"The registry file %1 cannot be written: %2"_s.arg(fileName, file.errorString()));
}

// The local machine's serial-port key, made from the machine's USB serial ttys.
QList<Value> serialPorts()
{
    QList<Value> ports;
    const QDir ttys(env::sysPath(u"sys/class/tty"_s));
    const QStringList names = ttys.entryList({u"ttyACM*"_s, u"ttyUSB*"_s},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &tty : names)
        ports.append(Value{u"\\Device\\"_s + tty, Value::Type::String, u"/dev/"_s + tty, 0});
    return ports;
}

} // namespace

Registry::Registry(Root root, Access access)
    : m_root(root)
    , m_access(root == Root::LocalMachine ? Access::Read : access)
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
    return loadHive().exists(path);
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
    modifyHive([&](Hive &hive) { hive.create(path); });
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

KeyValues readKey(Registry::Root root, const QString &path)
{
    if (root == Registry::Root::LocalMachine)
        return {samePath(path, kSerialKey) ? serialPorts() : QList<Value>{}};
    Hive hive = loadHive();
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
    return readKey(m_root, m_current).find(name) != nullptr;
}

QStringList Registry::valueNames() const
{
    requireOpenKey();
    QStringList names;
    for (const Value &v : readKey(m_root, m_current).values)
        names << v.name;
    return names;
}

QString Registry::readString(const QString &name) const
{
    requireOpenKey();
    const KeyValues key = readKey(m_root, m_current);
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
    const KeyValues key = readKey(m_root, m_current);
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
    modifyHive([&](Hive &hive) { storeValue(hive, m_current, Value{name, Value::Type::String, value, 0}); });
}

void Registry::writeInteger(const QString &name, qint32 value)
{
    requireWritable();
    modifyHive([&](Hive &hive) {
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
    modifyHive([&](Hive &hive) {
        if (Key *key = hive.find(m_current))
            removed = key->values.removeIf([&](const Value &v) { return samePath(v.name, name); }) > 0;
    });
    return removed;
}

} // namespace rq
