#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

namespace rq::test {

// Sets environment variables for its lifetime and puts the old values back after.
class ScopedEnv
{
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void set(const char *name, const QString &value);
    void unset(const char *name);

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// A machine of the test's own in a temporary folder: the root through which the
// platform layer reads the machine (RQ_SYSROOT), the current user's folders and
// registry, the program folder and the Windows folder. Nothing a test does in it
// touches the real machine; it is removed with the object.
//
//   <world>/machine/            the root the platform layer reads (/proc, /sys, /etc, /run)
//   <world>/ProgramFiles/       "ProgramFiles"
//   <world>/temp/               "temp"
//   <world>/home/data/          local application data (special folder 28)
//   <world>/home/config/        the registry hive's home (XDG_CONFIG_HOME)
//   <world>/windows/system32/   the Windows folder (special folder 36) and its tools
class TestWorld
{
public:
    TestWorld();
    ~TestWorld();
    TestWorld(const TestWorld &) = delete;
    TestWorld &operator=(const TestWorld &) = delete;

    QString folder() const { return m_dir.path(); }
    QString machine() const { return m_dir.path() + QStringLiteral("/machine"); }
    QString programFiles() const { return m_dir.path() + QStringLiteral("/ProgramFiles"); }
    QString temp() const { return m_dir.path() + QStringLiteral("/temp"); }
    QString localAppData() const { return m_dir.path() + QStringLiteral("/home/data"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/home/config"); }
    QString windowsFolder() const { return m_dir.path() + QStringLiteral("/windows"); }

    // A file below the machine's root ("proc/meminfo"), with its folders.
    void writeMachineFile(const QString &relative, const QByteArray &content);
    void removeMachineFile(const QString &relative);
    // Any file of the world, by its full path.
    static void writeFile(const QString &path, const QByteArray &content);

    // A USB serial port appears as /dev/<tty> ("ttyACM0") and leaves again.
    void addSerialPort(const QString &tty);
    void removeSerialPort(const QString &tty);

    ScopedEnv &env() { return m_env; }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_env;
};

} // namespace rq::test
