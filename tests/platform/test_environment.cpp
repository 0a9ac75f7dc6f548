/*
 * Checks how rq::env looks up variables with fallbacks, special folders, and paths below a root
 * that tests can move, as well as the time-zone setup done once. Each test sets or unsets
 * variables through ScopedEnv and compares what the functions return.
 */
#include "platform/environment.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
namespace env = rq::env;

TEST(Environment, VariablesAndTheirFallbacks)
{
    rq::test::ScopedEnv vars;
    vars.set("ProgramFiles", u"/srv/programs"_s);
    EXPECT_EQ(env::variable(u"ProgramFiles"_s), u"/srv/programs"_s);
    vars.unset("ProgramFiles");
    // Unset, ProgramFiles falls back to /opt.
    EXPECT_EQ(env::variable(u"ProgramFiles"_s), u"/opt"_s);

    // The temporary folder is the user's own, never the one that everybody shares.
    const QString own = u"rq-temp-"_s + QString::number(::geteuid());
    vars.unset("temp");
    vars.set("TMPDIR", u"/var/tmp/"_s);
    EXPECT_EQ(env::variable(u"temp"_s), u"/var/tmp/"_s + own);
    vars.unset("TMPDIR");
    EXPECT_EQ(env::variable(u"temp"_s), u"/tmp/"_s + own);
    vars.set("temp", u"/home/ana/tmp"_s);
    EXPECT_EQ(env::variable(u"temp"_s), u"/home/ana/tmp"_s);

    vars.unset("RQ_NO_SUCH_VARIABLE");
    // An unknown variable gives an empty string.
    EXPECT_EQ(env::variable(u"RQ_NO_SUCH_VARIABLE"_s), QString());
}

TEST(Environment, TheTimeZoneReadOnceIsTheMachinesAndOneTheUserSetStays)
{
    rq::test::ScopedEnv vars;
    vars.unset("TZ");
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    const std::time_t instant = 1739625900;
    std::tm before{};
    ::localtime_r(&instant, &before);

    // With TZ unset, TZ is set to the machine's zone file. The zone Qt reports, and the local hour
    // and UTC offset of one fixed instant, must not change.
    env::readTimeZoneOnce();
    EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), zone);
    std::tm after{};
    ::localtime_r(&instant, &after);
    EXPECT_EQ(after.tm_hour, before.tm_hour);
    EXPECT_EQ(after.tm_gmtoff, before.tm_gmtoff);

    vars.set("TZ", u"America/Sao_Paulo"_s);
    // A TZ that is already set is left as it is.
    env::readTimeZoneOnce();
    EXPECT_STREQ(std::getenv("TZ"), "America/Sao_Paulo");
}

TEST(Environment, SpecialFolders)
{
    rq::test::ScopedEnv vars;
    vars.set("XDG_DATA_HOME", u"/home/ana/.data/"_s);
    // The trailing slash of XDG_DATA_HOME is dropped; without that variable, the folder is built
    // from HOME.
    EXPECT_EQ(env::specialFolder(env::LocalAppData), u"/home/ana/.data"_s);
    vars.unset("XDG_DATA_HOME");
    vars.set("HOME", u"/home/ana"_s);
    EXPECT_EQ(env::specialFolder(env::LocalAppData), u"/home/ana/.local/share"_s);

    vars.set("windir", u"/opt/app/windows"_s);
    EXPECT_EQ(env::specialFolder(env::Windows), u"/opt/app/windows"_s);
    // A folder number that is not handled gives an empty string.
    EXPECT_EQ(env::specialFolder(5), QString());
}

TEST(Environment, PathsBelowTheRoot)
{
    rq::test::ScopedEnv vars;
    vars.unset("RQ_SYSROOT");
    EXPECT_EQ(env::sysPath(u"proc/meminfo"_s), u"/proc/meminfo"_s);
    vars.set("RQ_SYSROOT", u"/tmp/world/"_s);
    // sysPath puts RQ_SYSROOT before the path without doubling its trailing slash; unset, the path
    // starts at /.
    EXPECT_EQ(env::sysPath(u"proc/meminfo"_s), u"/tmp/world/proc/meminfo"_s);
    EXPECT_EQ(env::withTrailingDelim(u"/a/b"_s), u"/a/b/"_s);
    EXPECT_EQ(env::withTrailingDelim(u"/a/b//"_s), u"/a/b/"_s);
    EXPECT_EQ(env::withTrailingDelim(QString()), QString()); // never the machine's root
}

TEST(Environment, TheDevicesAreTheMachinesUnlessTheyHaveARootOfTheirOwn)
{
    rq::test::ScopedEnv vars;
    vars.unset("RQ_SYSROOT");
    vars.unset(env::DeviceRootVariable);
    // With neither variable set, devices come from / and are not simulated.
    EXPECT_EQ(env::deviceRoot(), u"/"_s);
    EXPECT_FALSE(env::simulatedDevices());

    vars.set("RQ_SYSROOT", u"/tmp/world"_s);
    EXPECT_EQ(env::deviceRoot(), u"/tmp/world"_s);
    EXPECT_TRUE(env::simulatedDevices());

    vars.set(env::DeviceRootVariable, u"/tmp/devices"_s);
    // DeviceRootVariable moves only the devices; sysPath still uses RQ_SYSROOT.
    EXPECT_EQ(env::deviceRoot(), u"/tmp/devices"_s);
    EXPECT_EQ(env::sysPath(u"proc/meminfo"_s), u"/tmp/world/proc/meminfo"_s);
    EXPECT_TRUE(env::simulatedDevices());

    // Whichever way it is written, the real machine's root is the real machine's devices.
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(u"/"_s, dir.filePath(u"root"_s)));
    // Each of these names the real root, by a doubled slash, by .. or by a link, so none counts as
    // simulated.
    for (const QString &root : {u"/"_s, u"//"_s, u"/tmp/.."_s, dir.filePath(u"root"_s)}) {
        vars.set(env::DeviceRootVariable, root);
        EXPECT_FALSE(env::simulatedDevices()) << root.toStdString();
    }
}
