#include "tests/support/testworld.h"

#include "platform/devicemodel.h"
#include "platform/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {

ScopedEnv::~ScopedEnv()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->constData(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void ScopedEnv::set(const char *name, const QString &value)
{
    if (!m_saved.count(name)) {
        const char *old = std::getenv(name);
        m_saved[name] = old ? std::optional<QByteArray>(QByteArray(old)) : std::nullopt;
    }
    ::setenv(name, value.toLocal8Bit().constData(), 1);
}

void ScopedEnv::unset(const char *name)
{
    if (!m_saved.count(name)) {
        const char *old = std::getenv(name);
        m_saved[name] = old ? std::optional<QByteArray>(QByteArray(old)) : std::nullopt;
    }
    ::unsetenv(name);
}

TestWorld::TestWorld()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create the test world's folder");
    m_env.set(rq::env::TestWorldVariable, QUuid::createUuid().toString(QUuid::WithoutBraces));
    for (const QString &sub :
         {machine(), programFiles(), temp(), localAppData(), configHome(), windowsFolder() + u"/system32"_s})
        QDir().mkpath(sub);
    m_env.set("RQ_SYSROOT", machine());
    m_env.unset(rq::env::DeviceRootVariable); // the devices are the machine's, as by default
    m_devices = machine();
    m_env.set("ProgramFiles", programFiles());
    m_env.set("temp", temp());
    m_env.set("XDG_DATA_HOME", localAppData());
    m_env.set("XDG_CONFIG_HOME", configHome());
    m_env.set("windir", windowsFolder());
    seedMachine();
}

TestWorld::~TestWorld() = default;

void TestWorld::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error((u"cannot write "_s + path).toStdString());
}

bool TestWorld::giveToAnotherUser(const QString &path)
{
    constexpr uid_t other = 4242; // nobody's uid on a test machine, and never this process's
    return ::geteuid() != other && ::lchown(QFile::encodeName(path).constData(), other, other) == 0;
}

void TestWorld::writeMachineFile(const QString &relative, const QByteArray &content)
{
    writeFile(machine() + u'/' + relative, content);
}

void TestWorld::removeMachineFile(const QString &relative)
{
    const QString path = machine() + u'/' + relative;
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

void TestWorld::separateDevices()
{
    m_devices = folder() + u"/devices"_s;
    QDir().mkpath(m_devices);
    m_env.set(rq::env::DeviceRootVariable, m_devices);
}

void TestWorld::addSerialPort(const QString &tty)
{
    devicemodel::DeviceModel(m_devices).addSerialPort(tty);
}

void TestWorld::removeSerialPort(const QString &tty)
{
    devicemodel::DeviceModel(m_devices).removeSerialPort(tty);
}

} // namespace rq::test
