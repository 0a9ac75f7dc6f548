#include "tests/support/testworld.h"

#include "platform/devicemodel.h"
#include "platform/environment.h"
#include "platform/processes.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {
namespace {

// A program that a test's world started and that still runs once the test has ended
// outlived it: nothing of the test ends it any more, it may go on working in a folder
// that is gone, and a later test or the user's machine meets it. The stand-ins end at
// their destructors only the runs in their records, so a run that started after the
// test's last look at them (a batch file that started its tool late) is only found
// here, by its world's marker, once the test and all its objects are gone.
//
// Some programs of a world end by themselves a moment after its test: the taskkill runs
// that a start or an end of the assistant leaves without waiting, a run just killed by
// a stand-in. They get a while to go; what still runs then is reported with the test's
// name and ended. They take some ten milliseconds here, but a loaded machine may hold
// one back for seconds, and a passing run never waits out the while, so it is long. A
// world that lives on past a test (one of a whole suite) is looked at when it ends, so
// a tool meant to run as long as its world is no leak.
constexpr int LeftoverGraceMs = 10000;

// The markers of the worlds that ended since the last look.
QStringList &endedWorlds()
{
    static QStringList markers;
    return markers;
}

// The running programs of the world with `marker`, but this process.
QList<ProcessInfo> programsOf(const QString &marker)
{
    ScopedEnv inWorld;
    inWorld.set(env::TestWorldVariable, marker);
    QList<ProcessInfo> found = processSnapshot();
    found.removeIf([](const ProcessInfo &info) { return info.pid == ::getpid(); });
    return found;
}

void endLeftovers(const std::string &who)
{
    for (const QString &marker : std::exchange(endedWorlds(), {})) {
        QDeadlineTimer grace(LeftoverGraceMs);
        QList<ProcessInfo> left = programsOf(marker);
        while (!left.isEmpty() && !grace.hasExpired()) {
            QThread::msleep(10);
            left = programsOf(marker);
        }
        if (left.isEmpty())
            continue;
        QStringList names;
        for (const ProcessInfo &info : std::as_const(left))
            names << u"%1 (pid %2)"_s.arg(info.exeName).arg(info.pid);
        ADD_FAILURE() << who << ": programs of its test world still ran " << LeftoverGraceMs / 1000
                      << " s after it ended, and are ended now: " << names.join(u", "_s).toStdString();
        // What they start meanwhile is of the same world, so it is found by the next look.
        QDeadlineTimer ending(LeftoverGraceMs);
        for (; !left.isEmpty() && !ending.hasExpired(); left = programsOf(marker)) {
            for (const ProcessInfo &info : std::as_const(left))
                ::kill(pid_t(info.pid), SIGKILL);
            QThread::msleep(10);
        }
    }
}

class LeftoverCheck : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        endLeftovers(std::string(test.test_suite_name()) + '.' + test.name());
    }
    void OnTestSuiteEnd(const ::testing::TestSuite &suite) override { endLeftovers(suite.name()); }
};

} // namespace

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
    // Looked at after every test, once its objects are gone: gtest owns the listener.
    [[maybe_unused]] static const bool checked =
        (::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverCheck), true);
    m_env.set(rq::env::TestWorldVariable, m_marker);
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

TestWorld::~TestWorld()
{
    endedWorlds().append(m_marker);
}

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
