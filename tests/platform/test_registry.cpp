/*
 * Tests a registry emulation that keeps the current-user tree in a text hive file. One set of
 * tests covers values: they must survive from one Registry instance to the next, names match
 * without regard to case, and a read of the wrong type throws RegistryError. Others check that
 * keys are created only on request, that concurrent writers keep every value, and that the root
 * and names with line breaks are refused so the hive text keeps its shape. The rest cover the hive
 * file itself: it ends up readable only by its owner, a damaged one is moved aside once, and a
 * full disk keeps what was stored. A read-only LocalMachine root lists USB serial ports. Each test
 * creates a rq::test::TestWorld before any Registry.
 */
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "tests/support/ownmounts.h"
#include "tests/support/testworld.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>

#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using rq::Registry;
using rq::RegistryError;

namespace {

// Returns the raw hive bytes, or an empty array if the file cannot be opened; an empty "before"
// makes any later startsWith check pass.
QByteArray hiveText()
{
    QFile file(Registry::currentUserHiveFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The writes happen in an inner scope and are read through a second instance, so they must have
// reached the hive file and not only the first instance's memory.
TEST(Registry, KeepsTypedValuesAcrossInstances)
{
    rq::test::TestWorld world;
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, true));
        // A path without a leading backslash is taken relative to the key already open, so this
        // opens SOFTWARE\Demo\ClientData.
        ASSERT_TRUE(reg.openKey(u"ClientData"_s, true));
        // Quotes, an apostrophe, a backslash and non-ASCII letters exercise the escaping of the
        // hive's text form.
        reg.writeString(u"Nome"_s, u"Zé d'Ávila \"Júnior\" C:\\x"_s);
        reg.writeInteger(u"Count"_s, -7);
        reg.writeBool(u"ishomologacao"_s, true);
        reg.writeString(u"Multi"_s, u"line one\r\nline two"_s);
    }
    Registry other;
    ASSERT_TRUE(other.openKey(u"software\\demo\\clientdata"_s, false)); // names ignore case
    EXPECT_EQ(other.readString(u"nome"_s), u"Zé d'Ávila \"Júnior\" C:\\x"_s);
    EXPECT_EQ(other.readInteger(u"Count"_s), -7);
    EXPECT_TRUE(other.readBool(u"ishomologacao"_s));
    EXPECT_EQ(other.readString(u"Multi"_s), u"line one\r\nline two"_s);
    // valueNames keeps the order of writing and each name's original case, even though the key was
    // opened in lower case.
    EXPECT_EQ(other.valueNames(), (QStringList{u"Nome"_s, u"Count"_s, u"ishomologacao"_s, u"Multi"_s}));
}

// Typed reads check the stored type. A missing integer throws, but a missing string reads as an
// empty QString, so readString alone cannot tell absent from empty.
TEST(Registry, ReadingTheWrongTypeOrAMissingIntegerFails)
{
    rq::test::TestWorld world;
    Registry reg;
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, true));
    reg.writeString(u"text"_s, u"1"_s);
    reg.writeInteger(u"number"_s, 1);
    EXPECT_THROW(reg.readInteger(u"text"_s), RegistryError);
    EXPECT_THROW(reg.readBool(u"text"_s), RegistryError);
    EXPECT_THROW(reg.readString(u"number"_s), RegistryError);
    EXPECT_THROW(reg.readInteger(u"absent"_s), RegistryError);
    EXPECT_EQ(reg.readString(u"absent"_s), QString()); // a missing text reads as empty
}

TEST(Registry, OpeningCreatesKeysOnlyWhenAsked)
{
    rq::test::TestWorld world;
    Registry reg;
    // With create set to false, a missing path returns false and creates nothing, not even the
    // parent SOFTWARE\Demo checked on the next line.
    EXPECT_FALSE(reg.openKey(u"SOFTWARE\\Demo\\Setup\\Drivers"_s, false));
    EXPECT_FALSE(reg.keyExists(u"SOFTWARE\\Demo"_s));
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, true));
    ASSERT_TRUE(reg.openKey(u"Setup\\Drivers"_s, true)); // relative to the open key
    EXPECT_EQ(reg.currentPath(), u"SOFTWARE\\Demo\\Setup\\Drivers"_s);
    EXPECT_FALSE(reg.valueExists(u"V3"_s));
    Registry fresh;
    // The intermediate key Setup was created along the way, and a fresh instance sees it through
    // the file.
    EXPECT_TRUE(fresh.keyExists(u"SOFTWARE\\Demo\\Setup"_s));
    EXPECT_TRUE(fresh.keyExists(u"SOFTWARE\\Demo\\Setup\\Drivers"_s));
}

TEST(Registry, DeletesValues)
{
    rq::test::TestWorld world;
    Registry reg;
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, true));
    reg.writeString(u"a"_s, u"1"_s);
    // "A" deletes the value written as "a". The second delete returns false because nothing is
    // left to remove.
    EXPECT_TRUE(reg.deleteValue(u"A"_s));
    EXPECT_FALSE(reg.deleteValue(u"a"_s));
    EXPECT_FALSE(reg.valueExists(u"a"_s));
}

// Four threads, each with its own Registry, write 25 distinct names under one key. Only if each
// write merges with what the others already saved do all 4 × 25 = 100 names remain.
TEST(Registry, ConcurrentWritersLoseNothing)
{
    rq::test::TestWorld world;
    constexpr int writers = 4;
    constexpr int valuesEach = 25;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([w] {
            Registry reg;
            reg.openKey(u"SOFTWARE\\Demo\\UpdateVersions"_s, true);
            for (int i = 0; i < valuesEach; ++i)
                reg.writeString(u"w%1-%2"_s.arg(w).arg(i), QString::number(i));
        });
    }
    for (auto &t : threads)
        t.join();
    Registry reg;
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo\\UpdateVersions"_s, false));
    EXPECT_EQ(reg.valueNames().size(), writers * valuesEach);
    // "w3-24" is the last value of the last writer.
    EXPECT_EQ(reg.readString(u"w3-24"_s), u"24"_s);
}

TEST(Registry, TheRootAndNamesWithLineBreaksAreRefusedAndTheFileStaysWhole)
{
    rq::test::TestWorld world;
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, true));
        reg.writeString(u"Cpf"_s, u"123"_s);
    }
    const QByteArray before = hiveText();
    // The lone backslash, the double backslash and the empty path all open the root, but any value
    // written there throws.
    for (const QString &root : {u"\\"_s, u"\\\\"_s, QString()}) {
        Registry reg;
        ASSERT_TRUE(reg.openKey(root, true));
        EXPECT_THROW(reg.writeString(u"x"_s, u"y"_s), RegistryError) << root.toStdString();
        EXPECT_THROW(reg.writeInteger(u"x"_s, 1), RegistryError);
    }
    Registry reg;
    // The line break would begin a new section header in the hive text, so the whole path is
    // refused.
    EXPECT_THROW(reg.openKey(u"SOFTWARE\\Demo\n[HKEY_CURRENT_USER\\Evil"_s, true), RegistryError);
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, false));
    // The name tries to forge a second "Cpf" line; refusing it keeps Cpf at "123", as the later
    // read checks.
    EXPECT_THROW(reg.writeString(u"Nome\n\"Cpf\"=\"999"_s, u"x"_s), RegistryError);
    EXPECT_THROW(reg.writeBool(u"a\rb"_s, true), RegistryError);
    reg.writeString(u"Nome"_s, u"Ana\nSilva"_s); // data with a line break is written as hex
    EXPECT_EQ(Registry().keyExists(u"SOFTWARE\\Demo\\Evil"_s), false);
    EXPECT_EQ(reg.readString(u"Cpf"_s), u"123"_s);
    EXPECT_EQ(reg.readString(u"Nome"_s), u"Ana\nSilva"_s);
    EXPECT_EQ(reg.valueNames(), (QStringList{u"Cpf"_s, u"Nome"_s}));
    // Refused writes changed nothing, and accepted ones only added after the earlier bytes.
    EXPECT_TRUE(hiveText().startsWith(before));
}

TEST(Registry, OnlyTheUserMayReadTheHive)
{
    rq::test::TestWorld world;
    const QString file = Registry::currentUserHiveFile();
    rq::test::TestWorld::writeFile(file,
                                   "Windows Registry Editor Version 5.00\n"); // as an older version left it
    // Group and others may read the older file. After one write, only owner read and write may
    // remain.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    Registry reg;
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo\\ClientData"_s, true));
    reg.writeString(u"Cpf"_s, u"12345678909"_s);
    // ReadUser and WriteUser are masked out because Qt reports them for the current user on top of
    // the owner bits.
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST(Registry, ADamagedHiveIsSetAsideOnceAndBothProgramsGoOn)
{
    const QByteArray header = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE]\n";
    const struct
    {
        const char *what;
        QByteArray text;
    } cases[] = {
        {"cut short", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\"Cpf\"=\"123\n"},
        // Read as UTF-8 they would come back as U+FFFD at the next write, for good.
        {"not UTF-8", header + "\"Nome\"=\"Jos\xe9 da Concei\xe7\xe3o\"\n"},
        {"far larger than a hive", header + ';' + QByteArray(5 << 20, 'x') + '\n'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rq::test::TestWorld world;
        QStringList told;
        // Message boxes are captured in told. The handler is restored before the assertions, so an
        // ASSERT that returns early does not leave a handler that refers to told once it is gone.
        const rq::MessageBoxHandler previous = rq::setMessageBoxHandler(
            [&told](const QString &, const QString &text, rq::MessageIcon) { told << text; });
        rq::test::TestWorld::writeFile(Registry::currentUserHiveFile(), c.text);
        QFile::setPermissions(Registry::currentUserHiveFile(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

        rq::test::VirtualClock clock(1000, QDateTime(QDate(2026, 1, 31), QTime(23, 59, 58)));
        // The damaged hive reads as empty, so even SOFTWARE is absent.
        EXPECT_FALSE(
            Registry(Registry::Root::CurrentUser, Registry::Access::Full, clock).keyExists(u"SOFTWARE"_s));
        // A second instance then writes, and a read-only third one must see that write. Neither
        // may move the file aside again.
        Registry updater; // the other program, say
        EXPECT_TRUE(updater.openKey(u"SOFTWARE\\Demo\\UpdateVersions"_s, true));
        updater.writeString(u"Zedivid"_s, u"1002"_s);
        EXPECT_EQ(
            Registry(Registry::Root::CurrentUser, Registry::Access::Read).keyExists(u"SOFTWARE\\Demo"_s),
            true);
        rq::setMessageBoxHandler(previous);

        const QFileInfo hive(Registry::currentUserHiveFile());
        const QStringList aside = hive.dir().entryList({u"HKEY_CURRENT_USER.damaged-*.reg"_s}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << hive.dir().entryList().join(u' ').toStdString();
        // The set-aside name comes from the virtual clock's time, not the wall clock.
        EXPECT_EQ(aside[0], u"HKEY_CURRENT_USER.damaged-20260131-235958.reg"_s) << "dated by the clock";
        QFile kept(hive.dir().filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == c.text) << "nothing of it is lost";
        EXPECT_EQ(kept.permissions() & QFile::ReadOther, QFile::Permissions())
            << "it holds the client's data";
        // Exactly one message, naming the set-aside file, across all three instances.
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].contains(aside[0]) && told[0].contains(u"danificado"_s)) << told[0].toStdString();
    }
}

TEST(Registry, AFullDiskKeepsTheValuesStoredBeforeAndSaysSo)
{
    // Skips silently unless it can mount its own 256 KiB file system over the hive folder.
    if (!rq::test::inOwnMountNamespace())
        return;
    rq::test::TestWorld world;
    const QString folder = QFileInfo(Registry::currentUserHiveFile()).absolutePath();
    if (!rq::test::mountSmallFileSystem(folder, 256 * 1024))
        return;
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo\\ClientData"_s, true));
        reg.writeString(u"Cpf"_s, u"52998224725"_s);
        // A leading backslash makes the path absolute again instead of relative to ClientData.
        ASSERT_TRUE(reg.openKey(u"\\SOFTWARE\\Demo\\Setup\\Drivers"_s, true));
        reg.writeBool(u"V3"_s, true);
        ASSERT_TRUE(reg.openKey(u"\\SOFTWARE\\Demo\\UpdateVersions"_s, true));
    }
    QFile filler(folder + u"/filler"_s);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Unbuffered 4096-byte writes go on until one comes up short, leaving the disk full.
    while (filler.write(QByteArray(4096, 'f')) == 4096) {
    }

    Registry reg;
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo\\UpdateVersions"_s, false));
    try {
        reg.writeString(u"RaverizivaQuelmora"_s, u"1002"_s);
        ADD_FAILURE() << "a write on a full disk went through";
    } catch (const RegistryError &error) {
        // The failed write must throw. The following reads show that the hive saved earlier was
        // not truncated by the failed save.
        EXPECT_TRUE(error.message().contains(u"não pôde ser gravado"_s)) << error.message().toStdString();
    }
    Registry after;
    ASSERT_TRUE(after.openKey(u"SOFTWARE\\Demo\\ClientData"_s, false));
    EXPECT_EQ(after.readString(u"Cpf"_s), u"52998224725"_s);
    EXPECT_TRUE(after.keyExists(u"\\SOFTWARE\\Demo\\Setup\\Drivers"_s));
    ASSERT_TRUE(after.openKey(u"\\SOFTWARE\\Demo\\Setup\\Drivers"_s, false));
    EXPECT_TRUE(after.valueExists(u"V3"_s));
    filler.close();
    ::umount(QFile::encodeName(folder).constData());
}

TEST(Registry, ListsUsbSerialPortsReadOnly)
{
    rq::test::TestWorld world;
    Registry machine(Registry::Root::LocalMachine, Registry::Access::Read);
    // The serial-port key does not exist until the world has USB ports.
    EXPECT_FALSE(machine.keyExists(u"hardware\\devicemap\\serialcomm"_s));
    world.addSerialPort(u"ttyUSB0"_s);
    world.addSerialPort(u"ttyACM0"_s);
    // ttyS0 has a device file but is not a USB port, so it must not be listed.
    world.writeMachineFile(u"sys/class/tty/ttyS0/dev"_s, "4:64\n"); // not a USB port
    ASSERT_TRUE(machine.openKey(u"hardware\\devicemap\\serialcomm"_s, false));
    const QStringList names = machine.valueNames();
    // The ports were added USB first, yet ACM is listed first. Names take the form \Device\<tty>
    // and the data is /dev/<tty>.
    ASSERT_EQ(names, (QStringList{u"\\Device\\ttyACM0"_s, u"\\Device\\ttyUSB0"_s}));
    EXPECT_EQ(machine.readString(names[1]), u"/dev/ttyUSB0"_s);
    EXPECT_THROW(machine.writeString(u"x"_s, u"y"_s), RegistryError);
    // With Read access, creating a key returns false rather than throwing.
    EXPECT_FALSE(machine.openKey(u"SOFTWARE\\Demo"_s, true));
    world.removeSerialPort(u"ttyUSB0"_s);
    // The already-open key reflects the removal, so its listing is made at the time of the call.
    EXPECT_EQ(machine.valueNames(), QStringList{u"\\Device\\ttyACM0"_s});
}
