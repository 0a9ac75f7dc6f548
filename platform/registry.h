#pragma once

#include "platform/clock.h"
#include "platform/errors.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace rq {

class RegistryError : public Error
{
  public:
    using Error::Error;
};

// The system's registry, in the terms it uses it: keys below a root, opened (and
// created when asked) one after the other, with typed values in the open key.
//
// The current user's hive is a text file in the format of exported registry files,
// read again at an access only when the file changed since this process last read it,
// and rewritten whole, atomically, under a file lock, from the file as it is then, so
// that the assistant and the self-updater never lose each other's values. Only the
// user may read it (mode 0600): it holds the client's identification data. A hive
// file that cannot be parsed, holds bytes that are not UTF-8 or is far larger than a
// hive grows is moved aside under a dated name beside it, the user is told once (the
// system's message box), and both programs go on with a new hive.
//
// Key paths are normalised (doubled backslashes count once); the root itself holds no
// values, and a key or value name with a line break or another control character is
// refused with a RegistryError, so nothing written can damage the file.
//
// The local machine's root holds only "hardware\devicemap\serialcomm", read-only: one
// value per USB serial port of the machine, the port's device path as its data.
class Registry
{
  public:
    enum class Root { CurrentUser, LocalMachine };
    enum class Access { Full, Read };

    // The clock dates a damaged hive that is set aside, and tells how long ago the
    // hive file last changed: one changed moments ago is read again at every access.
    explicit Registry(Root root = Root::CurrentUser, Access access = Access::Full,
                      Clock &clock = Clock::system());

    // Opens `key` (relative to the open key, or to the root when it starts with a
    // backslash or no key is open). Creates the missing keys when `canCreate`; returns
    // false when the key does not exist or cannot be created.
    bool openKey(const QString &key, bool canCreate);
    void closeKey();
    bool keyExists(const QString &key) const;
    QString currentPath() const { return m_current; }

    bool valueExists(const QString &name) const;
    QStringList valueNames() const;

    // A missing value reads as an empty text; a value of another type raises.
    QString readString(const QString &name) const;
    // A missing value or a value of another type raises.
    qint32 readInteger(const QString &name) const;
    bool readBool(const QString &name) const;

    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, qint32 value);
    void writeBool(const QString &name, bool value);
    bool deleteValue(const QString &name);

    // Where the current user's hive is kept: $XDG_CONFIG_HOME (or ~/.config) /winreg.
    static QString currentUserHiveFile();

  private:
    QString resolve(const QString &key) const;
    void requireOpenKey() const;
    void requireWritable() const;

    Root m_root;
    Access m_access;
    Clock *m_clock;
    QString m_current; // path of the open key, without a leading backslash
    bool m_open = false;
};

} // namespace rq
