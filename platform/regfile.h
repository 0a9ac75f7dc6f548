#pragma once

#include "platform/registry.h"

#include <QList>
#include <QString>

// The current user's hive as text in the format of exported registry files: a header
// line "Windows Registry Editor Version 5.00", then one "[HKEY_CURRENT_USER\...]" line
// per key followed by its values. Texts stand between quotes (with backslash escapes),
// or as hex(1) when they hold control characters; numbers are dword:<8 hex digits>;
// any other hex value is kept as it stands. Portable: reading and writing only, the
// file, its lock and the other roots are the registry layer's.
namespace rq::regfile {

// The text of a hive file is not in the format.
class DamagedHiveError : public RegistryError
{
  public:
    using RegistryError::RegistryError;
};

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

// Key and value names compare without regard to letter case.
bool samePath(const QString &a, const QString &b);
// Whether `path` names a key that can stand in the file: one or more names separated
// by single backslashes, none of them holding a line break or another control
// character. The root itself is no such key: it holds no values of ours.
bool isKeyPath(const QString &path);
// Whether `name` can stand in the file as a value's name: no control characters.
bool isValueName(const QString &name);
// Whether `path` lies below `ancestor` (every path lies below the empty one).
bool isBelow(const QString &path, const QString &ancestor);

// The largest hive file that is read: ours hold a few KiB, and a file far beyond that
// (a line of hundreds of MB) is taken for damaged rather than read at length.
constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

class Hive
{
  public:
    QList<Key> keys;

    Key *find(const QString &path);
    bool exists(const QString &path) const;
    // The key at `path`, made with its missing parents; a RegistryError when `path` is
    // no key path (see isKeyPath).
    Key &create(const QString &path);

    // Reads the text of a hive file. A text that is not in the format (no header, a key
    // outside HKEY_CURRENT_USER or without a proper name, a line that is neither a key
    // nor a value, an unknown value type) raises a DamagedHiveError that names
    // `fileName` and the line. A value that stands twice in a key takes the later data.
    static Hive parse(const QString &text, const QString &fileName);
    // Reads the bytes of a hive file as `parse` reads its text. Bytes that are not UTF-8
    // make it damaged too, as does a file of more than MaxFileBytes: decoded anyway, they
    // would be written back as U+FFFD at the next change, and what they were lost.
    static Hive read(const QByteArray &bytes, const QString &fileName);
    // The text of the file; a RegistryError when a key or value name cannot stand in it,
    // so that nothing damaged is ever written.
    QString serialize() const;
};

} // namespace rq::regfile
